#include "tools/cli/production.h"

#include "serial/serial.h"
#include "tools/cli/clitext.h"
#include "tools/cli/exitcodes.h"
#include "tools/cli/interrupt.h"
#include "tools/cli/recordcheck.h"

#include <QThread>

#include <cerrno>
#include <optional>
#include <unistd.h>

namespace {

constexpr qint64 LargestMmsi = 999999999;
constexpr int NameCharacters = 20;
constexpr int IdlePollMs = 50; // how often a pause between password checks looks for Ctrl+C

QString vendorSerial(const ConfigRecord &record)
{
    return record.vendorId + QLatin1Char('-') + record.modelCode + QLatin1Char('-') + record.serialNumber;
}

// One line from standard input; nothing at its end or when Ctrl+C interrupts the wait.
std::optional<QString> readLine()
{
    QByteArray line;
    char c = 0;
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, &c, 1);
        if (got < 0 && errno == EINTR && !Interrupt::requested())
            continue;
        if (got <= 0)
            return line.isEmpty() ? std::nullopt : std::optional<QString>(QString::fromLocal8Bit(line));
        if (c == '\n')
            return QString::fromLocal8Bit(line);
        line += c;
    }
}

void pause(int ms)
{
    for (int waited = 0; waited < ms && !Interrupt::requested(); waited += IdlePollMs)
        QThread::msleep(IdlePollMs);
}

} // namespace

Production::Production(const Settings &settings, QTextStream &out, QTextStream &err)
    : settings(settings), out(out), err(err), nextMmsi(settings.firstMmsi)
{
}

int Production::run()
{
    if (!prepare())
        return ExitUsage;

    while (settings.count == 0 || verified < settings.count) {
        const qint64 mmsi = nextMmsi;
        if (!mayWrite(mmsi))
            return finish(ExitUsage);

        Serial serial;
        Locator::Answer answer = Locator::Answer::NotFound;
        if (!waitForLocator(serial, &answer))
            return finish(ExitInterrupted);
        const Unit unit = answer == Locator::Answer::Refused ? refusedUnit(serial) : programUnit(serial, mmsi);
        if (unit.result.isEmpty()) // Ctrl+C before anything was written
            return finish(ExitInterrupted);

        ++handled;
        if (!logUnit(unit, mmsi))
            return finish(ExitFailed);
        if (unit.exitCode == ExitOk) {
            ++verified;
            lastVerified = mmsi;
            ++nextMmsi; // only a verified unit uses up its MMSI
        } else {
            lastFailure = unit.exitCode;
        }
        report(unit, mmsi);

        if (Interrupt::requested())
            return finish(ExitInterrupted);
        if (unit.exitCode != ExitOk && !settings.ask)
            return finish(unit.exitCode);
        if (settings.count != 0 && verified >= settings.count)
            break;
        if (settings.ask && !askForNext())
            return finish(Interrupt::requested() ? ExitInterrupted : lastFailure);
    }
    return finish(lastFailure);
}

bool Production::prepare()
{
    // With --count the whole run is known: refuse it before the first unit rather than halfway.
    const qint64 last = settings.firstMmsi + qMax(settings.count, 1) - 1;
    if (last > LargestMmsi) {
        err << text(CliText::MmsiTooLarge).arg(last) << Qt::endl;
        return false;
    }
    QString error;
    if (!log.open(settings.logPath, &error)) {
        err << error << Qt::endl;
        return false;
    }
    const qint64 written = log.firstWritten(settings.firstMmsi, last);
    if (written >= 0) {
        err << text(CliText::AlreadyWritten).arg(settings.logPath).arg(written).arg(log.largestWritten() + 1)
            << Qt::endl;
        return false;
    }
    return true;
}

bool Production::mayWrite(qint64 mmsi)
{
    // Asked again for every unit: without --count the run may reach an MMSI of an older run.
    if (mmsi > LargestMmsi) {
        err << text(CliText::MmsiTooLarge).arg(mmsi) << Qt::endl;
        return false;
    }
    if (log.isWritten(mmsi)) {
        err << text(CliText::AlreadyWritten).arg(settings.logPath).arg(mmsi).arg(log.largestWritten() + 1) << Qt::endl;
        return false;
    }
    if (!hasNineDigits(QString::number(mmsi)) && !warnedDigits) {
        err << text(CliText::NotNineDigits).arg(mmsi) << Qt::endl;
        warnedDigits = true;
    }
    return true;
}

bool Production::logUnit(const Unit &unit, qint64 mmsi)
{
    ProductionLog::Row row;
    row.time = QDateTime::currentDateTimeUtc();
    row.mmsi = mmsi;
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
    err << text(CliText::LogFailed).arg(mmsi).arg(error) << Qt::endl;
    return false;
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
            err << text(CliText::Waiting).arg(settings.portLabel) << Qt::endl;
        pause(settings.pollIntervalMs);
    }
}

Production::Unit Production::refusedUnit(const Serial &serial)
{
    Unit unit;
    unit.result = QStringLiteral("wrong-password");
    unit.exitCode = ExitWrongPassword;
    unit.port = answeringPort(serial);
    return unit;
}

Production::Unit Production::programUnit(Serial &serial, qint64 mmsi)
{
    Unit unit;
    unit.record = settings.profile;
    unit.record.mmsi = QString::number(mmsi);
    // As the window's production mode: the name is the MMSI's text, cut to the name's 20 characters.
    unit.record.name = unit.record.mmsi.left(NameCharacters);
    unit.port = answeringPort(serial);

    if (settings.keepVendorSerial) {
        const std::optional<ConfigRecord> current = Locator::readRecord(serial);
        if (!current) {
            unit.result = QStringLiteral("read-failed");
            unit.exitCode = ExitFailed;
            return unit;
        }
        unit.record.vendorId = current->vendorId;
        unit.record.modelCode = current->modelCode;
        unit.record.serialNumber = current->serialNumber;
        unit.vendorSerial = vendorSerial(unit.record);
        if (!fieldErrors(unit.record, settings.language).isEmpty()) {
            // Only the vendor fields come from the unit; the rest passed before the run.
            unit.result = QStringLiteral("no-identity");
            unit.exitCode = ExitFailed;
            return unit;
        }
    }
    if (Interrupt::requested())
        return Unit{}; // nothing written yet: the unit is left as it came

    unit.writeSent = true;
    unit.outcome = writeAndVerify(serial, settings.password, unit.record);
    if (!unit.outcome.writePort.isEmpty())
        unit.port = unit.outcome.writePort;
    switch (unit.outcome.result) {
    case WriteOutcome::Verified:
        unit.result = QLatin1String(ProductionLog::VerifiedResult);
        unit.exitCode = ExitOk;
        unit.vendorSerial = vendorSerial(unit.outcome.readBack);
        break;
    case WriteOutcome::Mismatch:
        unit.result = QStringLiteral("mismatch");
        unit.exitCode = ExitMismatch;
        unit.vendorSerial = vendorSerial(unit.outcome.readBack);
        break;
    case WriteOutcome::WriteFailed:
        unit.result = QStringLiteral("write-failed");
        unit.exitCode = ExitFailed;
        break;
    case WriteOutcome::ReadFailed:
        unit.result = QStringLiteral("read-failed");
        unit.exitCode = ExitFailed;
        break;
    }
    return unit;
}

void Production::report(const Unit &unit, qint64 mmsi)
{
    QString result;
    switch (unit.exitCode) {
    case ExitOk:
        result = text(CliText::Verified);
        break;
    case ExitWrongPassword:
        result = text(CliText::WrongPasswordResult);
        break;
    case ExitMismatch:
        result = text(CliText::Mismatched);
        break;
    default:
        result = unit.result == QLatin1String("write-failed")  ? text(CliText::WriteFailedResult)
                 : unit.result == QLatin1String("no-identity") ? text(CliText::NoIdentityResult)
                                                               : text(CliText::ReadFailedResult);
        break;
    }
    if (!unit.vendorSerial.isEmpty())
        result += QStringLiteral("  ") + unit.vendorSerial;
    if (!unit.port.isEmpty())
        result += QStringLiteral("  ") + unit.port;
    const QString of = settings.count ? QStringLiteral("/%1").arg(settings.count) : QString();
    out << text(CliText::Progress).arg(handled).arg(verified).arg(of).arg(mmsi).arg(result) << Qt::endl;

    if (unit.exitCode == ExitOk)
        return;
    if (unit.exitCode == ExitMismatch) {
        QStringList keys;
        for (Field field : unit.outcome.mismatched)
            keys << fieldKey(field);
        if (!keys.isEmpty())
            err << text(CliText::Mismatch).arg(keys.join(QStringLiteral(", "))) << Qt::endl;
        for (Field field : unit.outcome.mismatched)
            err << text(CliText::MismatchDetail)
                       .arg(fieldKey(field), fieldDisplay(unit.outcome.expected, field, settings.language),
                            fieldDisplay(unit.outcome.readBack, field, settings.language))
                << Qt::endl;
        if (unit.outcome.portChanged())
            err << text(CliText::PortChanged).arg(unit.outcome.writePort, unit.outcome.readPort) << Qt::endl;
    }
    if (unit.exitCode == ExitWrongPassword)
        err << messageLine(Messages::WrongPassword, settings.language) << Qt::endl;
    if (unit.result == QLatin1String("no-identity"))
        err << text(CliText::NoIdentity) << Qt::endl;
    // Whatever reached the unit may include the MMSI: it must not go to sea unless rewritten.
    if (unit.writeSent)
        err << text(CliText::SetAside).arg(mmsi) << Qt::endl;
}

bool Production::askForNext()
{
    err << text(CliText::NextUnit) << Qt::flush;
    const std::optional<QString> answer = readLine();
    // A terminal echoes the operator's Enter; an answer from a pipe needs its own line end.
    if (answer && !::isatty(STDIN_FILENO))
        err << Qt::endl;
    if (!answer || Interrupt::requested()) {
        err << Qt::endl;
        return false;
    }
    return answer->trimmed().compare(QLatin1String("q"), Qt::CaseInsensitive) != 0;
}

int Production::finish(int code)
{
    const QString last = lastVerified >= 0 ? QString::number(lastVerified) : QStringLiteral("-");
    const bool complete = settings.count != 0 && verified >= settings.count;
    const LocalizedText &summary = complete ? CliText::Done : CliText::Stopped;
    out << text(summary).arg(verified).arg(last).arg(settings.logPath) << Qt::endl;
    return code;
}
