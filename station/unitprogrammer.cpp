#include "station/unitprogrammer.h"

#include "station/recordcheck.h"
#include "station/recordjson.h"
#include "station/verifiedwrite.h"

#include <iterator>

namespace {

constexpr int NameCharacters = 20;
constexpr qint64 LargestMmsi = 999999999;

struct StepName
{
    UnitStep step;
    const char *word;
};

constexpr StepName StepNames[] = {
    {UnitStep::CheckingPassword, "checking-password"},
    {UnitStep::ReadingUnit, "reading-unit"},
    {UnitStep::Reserving, "reserving"},
    {UnitStep::Writing, "writing"},
    {UnitStep::ReadingBack, "reading-back"},
    {UnitStep::Recording, "recording"},
};

constexpr bool stepsInEnumOrder()
{
    for (int i = 0; i < int(std::size(StepNames)); ++i) {
        if (int(StepNames[i].step) != i)
            return false;
    }
    return int(std::size(StepNames)) == int(UnitStep::Recording) + 1;
}
static_assert(stepsInEnumOrder(), "one word per step, in the enum's order");

// Reasons that stop an exchange before its first byte: the port could not be opened, or there
// was none. Any other failure of the write may come after the frame went out.
bool failedBeforeSending(PortError reason)
{
    switch (reason) {
    case PortError::NoSuchFile:
    case PortError::PermissionDenied:
    case PortError::Busy:
    case PortError::NotATerminal:
    case PortError::OpenFailed:
    case PortError::NoPorts:
        return true;
    default:
        return false;
    }
}

// The unit's own port is no longer there: it went away under an open port, or it vanished
// before a reopening. Once the frame is out, the unit it served may carry the MMSI.
bool portWentAway(PortError reason)
{
    return reason == PortError::WentAway || reason == PortError::NoSuchFile || reason == PortError::NoPorts;
}

} // namespace

QString unitStepWord(UnitStep step)
{
    return QLatin1String(StepNames[int(step)].word);
}

std::optional<UnitStep> unitStepFromWord(const QString &word)
{
    for (const StepName &name : StepNames) {
        if (word == QLatin1String(name.word))
            return name.step;
    }
    return std::nullopt;
}

QStringList UnitReport::mismatchedKeys() const
{
    QStringList keys;
    for (Field field : mismatched)
        keys << fieldKey(field);
    if (portChanged)
        keys << QStringLiteral("port");
    return keys;
}

QString UnitReport::detail() const
{
    const UnitResultRow &row = unitResultRow(result);
    QString text = row.state == UnitState::NotSent ? unitResultWord(result) : QString();
    if (linkError.isError()) {
        if (!text.isEmpty())
            text += QStringLiteral(": ");
        text += linkError.englishText();
    }
    return text;
}

UnitProgrammer::UnitProgrammer(Link &link, Registry &registry, const UnitJob &job)
    : link(link), registry(registry), job(job)
{
    // Before the frame, a cancellation ends a waiting exchange at once; from the frame on, the
    // unit's exchanges run to their end, so that what the unit holds is known and recorded.
    link.setCancelled([this] { return cancelled() && !frameStarted; });
}

UnitProgrammer::~UnitProgrammer()
{
    link.setCancelled({});
}

QString UnitProgrammer::vendorSerial(const ConfigRecord &record)
{
    return record.vendorId + QLatin1Char('-') + record.modelCode + QLatin1Char('-') + record.serialNumber;
}

Locator::Answer UnitProgrammer::probe()
{
    frameStarted = false;
    return Locator::checkPassword(link, job.password);
}

void UnitProgrammer::reach(UnitStep step, UnitReport &unit)
{
    unit.reached = step;
    if (listener)
        listener->stepReached(step, unit);
}

UnitReport UnitProgrammer::program(bool passwordChecked)
{
    frameStarted = false;
    UnitReport unit;
    unit.port = link.portName();
    if (!passwordChecked) {
        reach(UnitStep::CheckingPassword, unit);
        if (cancelled()) {
            unit.result = UnitResult::Interrupted;
            return unit;
        }
        const Locator::Answer answer = Locator::checkPassword(link, job.password);
        unit.port = link.portName();
        if (answer == Locator::Answer::NotFound) {
            unit.linkError = link.error();
            unit.result =
                unit.linkError.reason == PortError::Cancelled ? UnitResult::Interrupted : UnitResult::NoLocator;
            return unit;
        }
        if (answer == Locator::Answer::Refused) {
            recordNotSent(unit, UnitResult::WrongPassword);
            return unit;
        }
    }
    if (!readUnit(unit) || !guard(unit))
        return unit;
    // Only the vendor fields come from the unit; the rest passed before the run.
    if (job.keepVendorSerial && !fieldErrors(recordFor(unit, job.firstMmsi), Language::English).isEmpty()) {
        recordNotSent(unit, UnitResult::NoIdentity);
        return unit;
    }
    qint64 mmsi = 0;
    if (!reserve(unit, &mmsi))
        return unit;

    reach(UnitStep::Writing, unit);
    if (cancelled()) {
        // The claim is made but nothing went out: the MMSI goes back.
        unit.result = UnitResult::Interrupted;
        finishRow(unit);
        return unit;
    }
    writeAndReadBack(unit);
    finishRow(unit);
    return unit;
}

bool UnitProgrammer::readUnit(UnitReport &unit)
{
    reach(UnitStep::ReadingUnit, unit);
    if (cancelled()) {
        unit.result = UnitResult::Interrupted;
        return false;
    }
    const std::optional<ConfigRecord> found = Locator::readRecord(link);
    if (!found) {
        unit.linkError = link.error();
        if (unit.linkError.reason == PortError::Cancelled) {
            unit.result = UnitResult::Interrupted;
            return false;
        }
        recordNotSent(unit, (isPortFault(unit.linkError.reason) || unit.linkError.reason == PortError::NoPorts)
                                ? UnitResult::PortGone
                                : UnitResult::IdentityUnreadable);
        return false;
    }
    unit.found = *found;
    unit.port = link.portName();
    if (!found->vendorId.isEmpty())
        unit.vendorSerial = vendorSerial(*found);
    unit.record = recordFor(unit, job.firstMmsi);
    return true;
}

bool UnitProgrammer::guard(UnitReport &unit)
{
    QString error;
    std::optional<UnitRow> verified;
    const qint64 held = decimalValue(unit.found.mmsi);
    if (held >= 1 && held <= LargestMmsi && !registry.verifiedByMmsi(held, &verified, &error)) {
        unit.result = UnitResult::RegistryFailed;
        unit.registryError = error;
        return false;
    }
    // With vendor fields from the profile every programmed unit carries the same vendor serial:
    // it names no unit then, and the MMSI the unit holds is what tells a programmed one.
    const bool serialNamesUnit =
        !unit.vendorSerial.isEmpty() && (job.keepVendorSerial || unit.vendorSerial != vendorSerial(job.profile));
    if (!verified && serialNamesUnit && !registry.verifiedByVendorSerial(unit.vendorSerial, &verified, &error)) {
        unit.result = UnitResult::RegistryFailed;
        unit.registryError = error;
        return false;
    }
    if (!verified)
        return true;
    unit.programmedBefore = verified;
    if (job.reprogram)
        return true;
    unit.result = UnitResult::AlreadyProgrammed;
    return false;
}

ConfigRecord UnitProgrammer::recordFor(const UnitReport &unit, qint64 mmsi) const
{
    ConfigRecord record = job.profile;
    if (job.keepVendorSerial) {
        record.vendorId = unit.found.vendorId;
        record.modelCode = unit.found.modelCode;
        record.serialNumber = unit.found.serialNumber;
    }
    record.mmsi = QString::number(mmsi);
    // As the window's production mode: the name is the MMSI's text, cut to the name's 20 characters.
    record.name = record.mmsi.left(NameCharacters);
    return record;
}

bool UnitProgrammer::reserve(UnitReport &unit, qint64 *mmsi)
{
    reach(UnitStep::Reserving, unit);
    if (cancelled()) {
        unit.result = UnitResult::Interrupted;
        return false;
    }
    ReserveRequest request;
    request.first = job.firstMmsi;
    request.last = job.lastMmsi;
    request.port = unit.port;
    request.benchName = job.benchName;
    request.recordFor = [this, &unit](qint64 taken) { return recordToJsonLine(recordFor(unit, taken)); };
    if (job.reprogram && unit.programmedBefore)
        request.replaces = unit.programmedBefore->id;
    QString error;
    const std::optional<Reservation> reservation = registry.reserve(request, &error);
    if (!reservation) {
        unit.result = UnitResult::RegistryFailed;
        unit.registryError = error;
        return false;
    }
    *mmsi = reservation->mmsi;
    unit.mmsi = reservation->mmsi;
    unit.unitId = reservation->unitId;
    unit.record = recordFor(unit, reservation->mmsi);
    return true;
}

void UnitProgrammer::writeAndReadBack(UnitReport &unit)
{
    frameStarted = true;
    unit.frameSent = true;
    const WriteOutcome outcome =
        writeAndVerify(link, job.password, unit.record, [&] { reach(UnitStep::ReadingBack, unit); });
    unit.expected = outcome.expected;
    if (!outcome.writePort.isEmpty())
        unit.port = outcome.writePort;
    switch (outcome.result) {
    case WriteOutcome::Verified:
    case WriteOutcome::Mismatch:
        unit.result = outcome.result == WriteOutcome::Verified ? UnitResult::Verified : UnitResult::Mismatch;
        unit.readBack = outcome.readBack;
        unit.mismatched = outcome.mismatched;
        unit.portChanged = outcome.portChanged();
        unit.readBackPort = outcome.readPort;
        unit.vendorSerial = vendorSerial(outcome.readBack);
        return;
    case WriteOutcome::WriteFailed:
        unit.linkError = link.error();
        if (failedBeforeSending(unit.linkError.reason)) {
            unit.frameSent = false;
            unit.result = UnitResult::PortGone;
            return;
        }
        unit.result = portWentAway(unit.linkError.reason) ? UnitResult::UnitGone : UnitResult::WriteFailed;
        return;
    case WriteOutcome::ReadFailed:
        unit.linkError = link.error();
        unit.result = portWentAway(unit.linkError.reason) ? UnitResult::UnitGone : UnitResult::ReadFailed;
        return;
    }
}

void UnitProgrammer::finishRow(UnitReport &unit)
{
    // A unit that went away is not in hand to tell: the row says where it went, e.g. "...: the
    // device went away (at reading-back)".
    const QString detail = unit.result == UnitResult::UnitGone
                               ? unit.detail() + QStringLiteral(" (at %1)").arg(unitStepWord(unit.reached))
                               : unit.detail();
    reach(UnitStep::Recording, unit);
    const UnitResultRow &row = unitResultRow(unit.result);
    QString error;
    if (registry.finish(unit.unitId, row.state, unit.vendorSerial, unit.mismatchedKeys(), detail, &error))
        unit.recorded = true;
    else
        unit.registryError = error;
}

void UnitProgrammer::recordNotSent(UnitReport &unit, UnitResult result)
{
    // A claim made and ended at once: the attempt stays in the registry, its MMSI goes back.
    unit.result = result;
    ReserveRequest request;
    request.first = job.firstMmsi;
    request.last = job.lastMmsi;
    request.port = unit.port;
    request.benchName = job.benchName;
    request.recordFor = [this, &unit](qint64 taken) { return recordToJsonLine(recordFor(unit, taken)); };
    QString error;
    const std::optional<Reservation> reservation = registry.reserve(request, &error);
    if (!reservation) {
        unit.registryError = error;
        return;
    }
    unit.mmsi = reservation->mmsi;
    unit.unitId = reservation->unitId;
    unit.record = recordFor(unit, reservation->mmsi);
    // The row says where the unit stopped, e.g. "port-gone: ...: the device went away (at reading-unit)".
    const QString detail = unit.detail() + QStringLiteral(" (at %1)").arg(unitStepWord(unit.reached));
    if (registry.finish(unit.unitId, UnitState::NotSent, unit.vendorSerial, {}, detail, &error))
        unit.recorded = true;
    else
        unit.registryError = error;
}
