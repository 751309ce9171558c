/*
 * Wraps one PortLine for a fixed port. Each exchange opens the port if it is not open, which also
 * reopens it once its device has gone, since a failed line no longer counts as open. It then runs
 * the command through LinkWait::converse and turns the line's outcome into this link's error,
 * returning "FALSE" on any error.
 */
#include "serial/portlink.h"

#include "protocol/messages.h"
#include "serial/portline.h"

PortLink::PortLink(const QString &portName) : line(std::make_unique<PortLine>(portName)) {}

PortLink::~PortLink() = default;

bool PortLink::open()
{
    lastError = LinkError();
    if (line->open())
        return true;
    lastError = line->error();
    return false;
}

void PortLink::close()
{
    line->close();
}

bool PortLink::isOpen() const
{
    return line->isOpen();
}

QString PortLink::portName() const
{
    return line->portName();
}

bool PortLink::present(const QString &portName)
{
    return PortLine::present(portName);
}

QString PortLink::exchange(const QString &commandHex, quint8 attempts, const QString &replyPrefix)
{
    lastError = LinkError();
    if (cancelRequested())
        return fail(PortError::Cancelled, line->portName());
    // open() has copied the line's error; fail records it again as the exchange's reason and
    // returns "FALSE".
    if (!open())
        return fail(lastError.reason, lastError.port, lastError.detail);

    qCDebug(lcLink).noquote() << "port" << line->portName() << "command" << maskedForLog(commandHex);
    // False only on cancellation; converse has already stopped the wait, and the port stays open.
    if (!LinkWait::converse(*line, LinkWait::commandBytes(commandHex), attempts, cancelFunction())) {
        qCDebug(lcLink).noquote() << "cancelled";
        return fail(PortError::Cancelled, line->portName());
    }
    qCDebug(lcLink).noquote() << "reply" << line->replyHex();
    // None when the reply begins with replyPrefix, even one cut short by the device leaving;
    // otherwise WrongReply, NoAnswer, Babbling or WentAway.
    lastError = line->outcome(replyPrefix);
    if (lastError.isError())
        return fail(lastError.reason, lastError.port, lastError.detail);
    return line->replyHex();
}
