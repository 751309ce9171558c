#include "tools/cli/production.h"

#include "serial/serial.h"
#include "tools/cli/interrupt.h"
#include "tools/cli/recordcheck.h"

#include <QEventLoop>
#include <QTimer>

namespace {

constexpr qint64 LargestMmsi = 999999999;
constexpr int NameCharacters = 20;
constexpr int IdlePollMs = 50; // how often a pause between password checks looks for Ctrl+C

QString vendorSerial(const ConfigRecord &record)
{
    return record.vendorId + QLatin1Char('-') + record.modelCode + QLatin1Char('-') + record.serialNumber;
}

// Waits in the event loop, so that whatever else lives in the thread (a simulated locator, the
// other bays of a station) goes on meanwhile.
void pause(int ms)
{
    for (int waited = 0; waited < ms && !Interrupt::requested(); waited += IdlePollMs) {
        QEventLoop loop;
        QTimer::singleShot(IdlePollMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

} // namespace

Production::Production(const Settings &settings, ProductionEvents &events)
    : settings(settings), events(events), nextMmsi(settings.firstMmsi)
{
}

int Production::run()
{
    if (!prepare())
        return ExitUsage;

    while (settings.count == 0 || tally.verified < settings.count) {
        const qint64 mmsi = nextMmsi;
        if (!mayWrite(mmsi))
            return finish(ExitUsage);

        Serial serial;
        Locator::Answer answer = Locator::Answer::NotFound;
        if (!waitForLocator(serial, &answer))
            return finish(ExitInterrupted);
        std::optional<ProductionUnit> unit;
        if (answer == Locator::Answer::Refused) {
            unit = newUnit(serial, mmsi);
            unit->result = UnitResult::WrongPassword;
        } else {
            unit = programUnit(serial, mmsi);
        }
        if (!unit) // Ctrl+C before anything was written
            return finish(ExitInterrupted);

        ++tally.handled;
        if (!record(*unit))
            return finish(ExitFailed);
        const int code = unitResultRow(unit->result).exitCode;
        if (code == ExitOk) {
            ++tally.verified;
            tally.lastVerified = mmsi;
            ++nextMmsi; // only a verified unit uses up its MMSI
        } else {
            lastFailure = code;
        }
        events.unitDone(*unit, tally);

        if (Interrupt::requested())
            return finish(ExitInterrupted);
        if (code != ExitOk && !settings.ask)
            return finish(code);
        if (settings.count != 0 && tally.verified >= settings.count)
            break;
        if (settings.ask && !events.nextUnitReady())
            return finish(Interrupt::requested() ? ExitInterrupted : lastFailure);
    }
    return finish(lastFailure);
}

void Production::refuse(ProductionRefusal::Reason reason, qint64 mmsi, const QString &detail)
{
    ProductionRefusal refusal;
    refusal.reason = reason;
    refusal.mmsi = mmsi;
    refusal.nextUnused = log.largestWritten() + 1;
    refusal.detail = detail;
    events.refused(refusal);
}

bool Production::prepare()
{
    // With --count the whole run is known: refuse it before the first unit rather than halfway.
    const qint64 last = settings.firstMmsi + qMax(settings.count, 1) - 1;
    if (last > LargestMmsi) {
        refuse(ProductionRefusal::MmsiOutOfRange, last);
        return false;
    }
    QString error;
    if (!log.open(settings.logPath, &error)) {
        refuse(ProductionRefusal::LogUnusable, 0, error);
        return false;
    }
    const qint64 written = log.firstWritten(settings.firstMmsi, last);
    if (written >= 0) {
        refuse(ProductionRefusal::MmsiWritten, written);
        return false;
    }
    return true;
}

bool Production::mayWrite(qint64 mmsi)
{
    // Asked again for every unit: without --count the run may reach an MMSI of an older run.
    if (mmsi > LargestMmsi) {
        refuse(ProductionRefusal::MmsiOutOfRange, mmsi);
        return false;
    }
    if (log.isWritten(mmsi)) {
        refuse(ProductionRefusal::MmsiWritten, mmsi);
        return false;
    }
    if (!hasNineDigits(QString::number(mmsi)) && !warnedDigits) {
        events.unusualMmsi(mmsi);
        warnedDigits = true;
    }
    return true;
}

bool Production::waitForLocator(Serial &serial, Locator::Answer *answer)
{
    for (bool first = true;; first = false) {
        if (Interrupt::requested())
            return false;
        *answer = Locator::checkPassword(serial, settings.password);
        if (*answer != Locator::Answer::NotFound)
            return !Interrupt::requested();
        // Said once, when the locator is not there at the first try.
        if (first)
            events.waiting();
        pause(settings.pollIntervalMs);
    }
}

ProductionUnit Production::newUnit(const Serial &serial, qint64 mmsi) const
{
    ProductionUnit unit;
    unit.mmsi = mmsi;
    unit.record = settings.profile;
    unit.record.mmsi = QString::number(mmsi);
    // As the window's production mode: the name is the MMSI's text, cut to the name's 20 characters.
    unit.record.name = unit.record.mmsi.left(NameCharacters);
    unit.port = answeringPort(serial);
    return unit;
}

bool Production::readIdentity(Serial &serial, ProductionUnit &unit)
{
    const std::optional<ConfigRecord> current = Locator::readRecord(serial);
    if (!current) {
        unit.result = UnitResult::ReadFailed;
        return false;
    }
    unit.record.vendorId = current->vendorId;
    unit.record.modelCode = current->modelCode;
    unit.record.serialNumber = current->serialNumber;
    unit.vendorSerial = vendorSerial(unit.record);
    // Only the vendor fields come from the unit; the rest passed before the run.
    if (!fieldErrors(unit.record, Language::English).isEmpty()) {
        unit.result = UnitResult::NoIdentity;
        return false;
    }
    return true;
}

void Production::writeAndReadBack(Serial &serial, ProductionUnit &unit)
{
    unit.writeSent = true;
    unit.outcome = writeAndVerify(serial, settings.password, unit.record);
    if (!unit.outcome.writePort.isEmpty())
        unit.port = unit.outcome.writePort;
    switch (unit.outcome.result) {
    case WriteOutcome::Verified:
        unit.result = UnitResult::Verified;
        unit.vendorSerial = vendorSerial(unit.outcome.readBack);
        break;
    case WriteOutcome::Mismatch:
        unit.result = UnitResult::Mismatch;
        unit.vendorSerial = vendorSerial(unit.outcome.readBack);
        break;
    case WriteOutcome::WriteFailed:
        unit.result = UnitResult::WriteFailed;
        break;
    case WriteOutcome::ReadFailed:
        unit.result = UnitResult::ReadFailed;
        break;
    }
}

std::optional<ProductionUnit> Production::programUnit(Serial &serial, qint64 mmsi)
{
    ProductionUnit unit = newUnit(serial, mmsi);
    if (settings.keepVendorSerial && !readIdentity(serial, unit))
        return unit;
    if (Interrupt::requested())
        return std::nullopt; // nothing written yet: the unit is left as it came
    writeAndReadBack(serial, unit);
    return unit;
}

bool Production::record(const ProductionUnit &unit)
{
    ProductionLog::Row row;
    row.time = QDateTime::currentDateTimeUtc();
    row.mmsi = unit.mmsi;
    row.vendorSerial = unit.vendorSerial;
    row.port = unit.port.isEmpty() ? settings.portLabel : unit.port;
    row.result = unit.result;
    for (Field field : unit.outcome.mismatched)
        row.mismatchedFields << fieldKey(field);
    if (unit.outcome.portChanged())
        row.mismatchedFields << QStringLiteral("port");
    QString error;
    if (log.append(row, &error))
        return true;
    events.logFailed(unit, error);
    return false;
}

int Production::finish(int code)
{
    const bool complete = settings.count != 0 && tally.verified >= settings.count;
    events.finished(tally, complete);
    return code;
}
