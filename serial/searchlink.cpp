#include "serial/searchlink.h"

#include "protocol/messages.h"
#include "serial/portline.h"
#include "serial/serial.h"

#include <vector>

SearchLink::SearchLink() = default;

SearchLink::SearchLink(const QStringList &ports) : fixedPorts(ports) {}

SearchLink::~SearchLink() = default;

QString SearchLink::portName() const
{
    return kept ? kept->portName() : QString();
}

void SearchLink::release()
{
    kept.reset();
}

QStringList SearchLink::listPorts() const
{
    if (fixedPorts)
        return *fixedPorts;
    // The same list the window's search takes, through the same seam.
    return Serial::listedPorts();
}

QString SearchLink::exchange(const QString &commandHex, quint8 attempts, const QString &replyPrefix)
{
    lastError = LinkError();
    if (cancelRequested())
        return fail(PortError::Cancelled);
    const QByteArray command = LinkWait::commandBytes(commandHex);
    qCDebug(lcLink).noquote() << "command" << maskedForLog(commandHex);

    if (kept) {
        if (!LinkWait::converse(*kept, command, attempts, cancelFunction()))
            return fail(PortError::Cancelled, kept->portName());
        if (kept->answered(replyPrefix)) {
            qCDebug(lcLink).noquote() << "reply on" << kept->portName() << kept->replyHex();
            return kept->replyHex();
        }
        qCDebug(lcLink).noquote() << kept->outcome(replyPrefix).englishText() << "- searching again";
        kept.reset();
    }
    return search(command, attempts, replyPrefix);
}

QString SearchLink::search(const QByteArray &command, quint8 attempts, const QString &replyPrefix)
{
    portOutcomes.clear();
    const QStringList names = listPorts();
    qCDebug(lcLink).noquote() << "searching" << names.join(QLatin1Char(' '));
    if (names.isEmpty())
        return fail(PortError::NoPorts);

    // One entry per listed port; a port that cannot be opened is over before it starts.
    struct Candidate
    {
        std::unique_ptr<PortLine> line;
        bool opened = false;
        bool over = false;
        int sends = 0;
    };
    std::vector<Candidate> candidates;
    candidates.reserve(size_t(names.size()));
    for (const QString &name : names) {
        Candidate candidate;
        candidate.line = std::make_unique<PortLine>(name);
        candidate.opened = candidate.line->open();
        candidate.over = !candidate.opened;
        candidates.push_back(std::move(candidate));
    }

    const int most = qMax<int>(attempts, 1);
    Candidate *winner = nullptr;
    // Looks at every port whose wait has ended: an answer wins, a silent port is sent the
    // command again while it has sends left, anything else is no answer. True once a port has
    // answered or every port is over.
    auto step = [&] {
        bool allOver = true;
        for (Candidate &candidate : candidates) {
            PortLine &line = *candidate.line;
            while (!candidate.over && !line.waiting()) {
                line.closeIfFailed();
                if (candidate.sends > 0 && line.answered(replyPrefix)) {
                    winner = &candidate;
                    return true;
                }
                const bool silent = candidate.sends == 0 || line.wait() == PortLine::Wait::Silent;
                if (silent && line.isOpen() && candidate.sends < most) {
                    line.send(command);
                    ++candidate.sends;
                    continue;
                }
                candidate.over = true;
            }
            allOver = allOver && candidate.over;
        }
        return allOver;
    };

    const bool finished = LinkWait::until(step, cancelFunction());
    for (const Candidate &candidate : candidates)
        portOutcomes.append(candidate.opened ? candidate.line->outcome(replyPrefix) : candidate.line->error());
    if (!finished) {
        qCDebug(lcLink).noquote() << "cancelled";
        return fail(PortError::Cancelled);
    }
    if (!winner) {
        qCDebug(lcLink).noquote() << "no port answered";
        return fail(PortError::NotFound);
    }
    // The other ports close as their candidates go.
    kept = std::move(winner->line);
    qCDebug(lcLink).noquote() << "reply on" << kept->portName() << kept->replyHex();
    return kept->replyHex();
}
