#include "station/bay.h"

#include "protocol/messages.h"
#include "serial/portlink.h"

#include <QSet>

#include <chrono>

namespace {

// Who a unit is, as far as its record tells: the MMSI it holds and its vendor serial.
QString identity(const ConfigRecord &record)
{
    return record.mmsi + QLatin1Char('/') + UnitProgrammer::vendorSerial(record);
}

// The identities the unit that was just in the bay may show now: what it read back after a
// write, or, where the write's fate is unknown, what it held before and what was sent to it.
QSet<QString> identitiesOf(const UnitReport &unit)
{
    QSet<QString> known;
    if (unit.result == UnitResult::Verified || unit.result == UnitResult::Mismatch) {
        known.insert(identity(unit.readBack));
        return known;
    }
    if (!unit.found.mmsi.isEmpty())
        known.insert(identity(unit.found));
    if (unit.frameSent)
        known.insert(identity(unit.expected));
    return known;
}

} // namespace

QString BayReason::text(Language language) const
{
    static constexpr LocalizedText AlreadyProgrammed{"已编程为 MMSI %1：请换下一台", "already programmed as MMSI %1: "
                                                                                     "connect the next unit"};
    static constexpr LocalizedText CountReached{"已达到数量，等待进行中的定位器",
                                                "count reached; waiting for the units in progress"};
    QStringList parts;
    if (link.isError())
        parts << (language == Language::Chinese ? link.chineseText() : link.englishText());
    if (!registry.isEmpty())
        parts << registry;
    if (programmedAs > 0)
        parts << AlreadyProgrammed.in(language).arg(programmedAs);
    if (countReached)
        parts << CountReached.in(language);
    if (heldMmsi > 0)
        parts << UnitGoneHeld.in(language).arg(heldMmsi);
    return parts.join(QStringLiteral("; "));
}

QString bayStateWord(BayState state)
{
    switch (state) {
    case BayState::Starting:
        return QStringLiteral("starting");
    case BayState::PortGone:
        return QStringLiteral("port-gone");
    case BayState::Waiting:
        return QStringLiteral("waiting");
    case BayState::Present:
        return QStringLiteral("present");
    case BayState::Programming:
        return QStringLiteral("programming");
    case BayState::Verified:
        return QStringLiteral("verified");
    case BayState::Failed:
        return QStringLiteral("failed");
    case BayState::Remove:
        return QStringLiteral("remove");
    case BayState::Stopped:
        return QStringLiteral("stopped");
    }
    return QString();
}

bool UnitQuota::take()
{
    std::lock_guard<std::mutex> lock(mutex);
    if (count > 0 && verified + inFlight >= count)
        return false;
    ++inFlight;
    return true;
}

void UnitQuota::giveBack(bool unitVerified)
{
    std::lock_guard<std::mutex> lock(mutex);
    --inFlight;
    if (unitVerified)
        ++verified;
}

int UnitQuota::verifiedUnits() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return verified;
}

bool UnitQuota::reached() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return count > 0 && verified >= count;
}

Bay::Bay(const QString &port, const BaySettings &settings, UnitQuota &quota)
    : portName(port), settings(settings), quota(quota)
{
    status.port = port;
    status.since = QDateTime::currentDateTimeUtc();
}

Bay::~Bay() = default;

void Bay::stop()
{
    {
        std::lock_guard<std::mutex> lock(pauseMutex);
        stopRequested = true;
    }
    pauseWake.notify_all();
}

bool Bay::pause()
{
    std::unique_lock<std::mutex> lock(pauseMutex);
    return !pauseWake.wait_for(lock, std::chrono::milliseconds(settings.pollMs), [this] { return stopping(); });
}

void Bay::enter(BayState state, const BayReason &why)
{
    const QString detail = why.text(Language::English);
    if (status.state == state && status.detail == detail && state != BayState::Programming)
        return;
    status.state = state;
    status.why = why;
    status.detail = detail;
    status.since = QDateTime::currentDateTimeUtc();
    emit changed(status);
}

void Bay::stepReached(UnitStep step, const UnitReport &unit)
{
    if (step == UnitStep::Writing)
        frameOut = true;
    if (step != UnitStep::Recording)
        workStep = step;
    status.step = step;
    status.mmsi = unit.mmsi;
    status.vendorSerial = unit.vendorSerial;
    enter(BayState::Programming);
}

Bay::Look Bay::look(PortLink &link, Locator::Answer *answer)
{
    if (!PortLink::present(portName)) {
        link.close();
        return Look::Gone;
    }
    // One send: a silent port costs one second per look, not three.
    const QString reply = link.exchange(Command::passwordCheck(settings.job.password), 1, ReplyPrefix::Password);
    const LinkError error = link.error();
    if (error.reason == PortError::Cancelled)
        return Look::Stop;
    if (error.isError()) {
        // A port that is not there, or cannot be used, holds no unit: the bay looks again later.
        if (isPortFault(error.reason)) {
            link.close();
            return Look::Gone;
        }
        return Look::Silent;
    }
    switch (passwordStatus(reply)) {
    case PasswordStatus::Accepted:
        *answer = Locator::Answer::Accepted;
        break;
    case PasswordStatus::Refused:
        *answer = Locator::Answer::Refused;
        break;
    case PasswordStatus::Other:
        *answer = Locator::Answer::Other;
        break;
    }
    return Look::Unit;
}

bool Bay::awaitUnit(PortLink &link, Locator::Answer *answer)
{
    while (!stopping()) {
        switch (look(link, answer)) {
        case Look::Unit:
            return true;
        case Look::Stop:
            return false;
        case Look::Gone:
            // A port that is there but cannot be opened says why; one that is not there waits.
            if (PortLink::present(portName))
                enter(BayState::Waiting, BayReason{link.error(), {}, 0, false, 0});
            else
                enter(BayState::PortGone);
            break;
        case Look::Silent:
            enter(BayState::Waiting);
            break;
        }
        if (!pause())
            return false;
    }
    return false;
}

bool Bay::awaitRemoval(PortLink &link, const UnitReport &unit, Locator::Answer before, Locator::Answer *answer)
{
    const QSet<QString> known = identitiesOf(unit);
    int silent = 0;
    while (pause()) {
        switch (look(link, answer)) {
        case Look::Stop:
            return false;
        case Look::Gone:
            return false;
        case Look::Silent:
            if (++silent >= settings.silentPollsForRemoval)
                return false;
            continue;
        case Look::Unit:
            break;
        }
        silent = 0;
        // Something answers: the same unit still in the bay, or the next one already in its place
        // (a bench on a fixed cable, swapped between two looks).
        if (*answer != before)
            return true;
        if (known.isEmpty())
            continue; // nothing to tell them apart by: only the unit's going shows
        const std::optional<ConfigRecord> record = Locator::readRecord(link);
        if (record && !known.contains(identity(*record)))
            return true;
    }
    return false;
}

void Bay::finishUnit(const UnitReport &report)
{
    status.mmsi = report.mmsi;
    status.vendorSerial = report.vendorSerial;
    status.result = report.result;
    status.reached = report.reached == UnitStep::Recording ? workStep : report.reached;
    status.frameSent = report.frameSent;
    status.recorded = report.recorded;
    status.mismatched = report.mismatchedKeys();
    BayReason why;
    if (report.linkError.isError() && report.linkError.reason != PortError::Cancelled)
        why.link = report.linkError;
    why.registry = report.registryError;
    if (report.result == UnitResult::AlreadyProgrammed && report.programmedBefore)
        why.programmedAs = report.programmedBefore->mmsi;
    if (report.result == UnitResult::UnitGone && report.recorded)
        why.heldMmsi = report.mmsi;
    if (report.result == UnitResult::Verified) {
        ++status.verified;
        enter(BayState::Verified, why);
    } else {
        ++status.failed;
        enter(BayState::Failed, why);
    }
}

void Bay::run()
{
    Registry registry(settings.language);
    QString error;
    if (!registry.open(settings.registry, &error)) {
        BayReason why;
        why.registry = error;
        enter(BayState::Stopped, why);
        emit registryFailed(portName, error);
        return;
    }
    PortLink link(portName);
    UnitProgrammer programmer(link, registry, settings.job);
    programmer.setListener(this);
    programmer.setCancelled([this] { return stopping(); });
    // The bay's own looks share the line with the programmer: one hook for both. A stop ends any
    // wait at once, except from the unit's write on, which is read back and recorded first (the
    // programmer asks the same predicate between its steps).
    link.setCancelled([this] { return stopping() && !frameOut; });

    Locator::Answer answer = Locator::Answer::NotFound;
    bool unitWaiting = false; // a unit answered the last look
    while (!stopping()) {
        if (!unitWaiting && !awaitUnit(link, &answer))
            break;
        unitWaiting = false;
        if (!quota.take()) {
            // The count is made, or will be by the units in flight: leave this unit alone. Should
            // one of those fail, the next look takes this unit after all.
            BayReason why;
            why.countReached = true;
            enter(BayState::Waiting, why);
            if (!pause())
                break;
            continue;
        }
        status.result.reset();
        status.mmsi = 0;
        status.vendorSerial.clear();
        status.mismatched.clear();
        enter(BayState::Present);
        workStep = UnitStep::CheckingPassword;
        const Locator::Answer unitAnswer = answer; // how this unit answers a look
        const UnitReport report = programmer.program(answer == Locator::Answer::Accepted);
        frameOut = false;
        quota.giveBack(report.result == UnitResult::Verified);

        if (report.result == UnitResult::NoLocator)
            continue; // gone before it was programmed: nothing happened to it
        if (report.result == UnitResult::Interrupted) {
            if (report.recorded)
                finishUnit(report); // its claim was made: the registry holds it as not sent
            break;
        }
        finishUnit(report);
        if (report.result == UnitResult::RegistryFailed || !report.registryError.isEmpty()) {
            emit registryFailed(portName, report.registryError);
            break;
        }
        enter(BayState::Remove, status.why);
        unitWaiting = awaitRemoval(link, report, unitAnswer, &answer);
    }
    link.close();
    enter(BayState::Stopped);
}
