#include "tools/cli/productiontext.h"

#include "tools/cli/clitext.h"
#include "tools/cli/input.h"
#include "tools/cli/interrupt.h"

ProductionText::ProductionText(const Production::Settings &settings, Language language, QTextStream &out,
                               QTextStream &err, Input &input)
    : count(settings.count), logPath(settings.logPath), portLabel(settings.portLabel), language(language), out(out),
      err(err), input(input)
{
}

void ProductionText::refused(const ProductionRefusal &refusal)
{
    switch (refusal.reason) {
    case ProductionRefusal::MmsiOutOfRange:
        err << text(CliText::MmsiTooLarge).arg(refusal.mmsi) << Qt::endl;
        break;
    case ProductionRefusal::MmsiWritten:
        err << text(CliText::AlreadyWritten).arg(logPath).arg(refusal.mmsi).arg(refusal.nextUnused) << Qt::endl;
        break;
    case ProductionRefusal::LogUnusable:
        err << refusal.detail << Qt::endl;
        break;
    }
}

void ProductionText::unusualMmsi(qint64 mmsi)
{
    err << text(CliText::NotNineDigits).arg(mmsi) << Qt::endl;
}

void ProductionText::waiting()
{
    err << text(CliText::Waiting).arg(portLabel) << Qt::endl;
}

void ProductionText::unitDone(const ProductionUnit &unit, const ProductionTally &tally)
{
    QString result = text(unitResultRow(unit.result).caption);
    if (!unit.vendorSerial.isEmpty())
        result += QStringLiteral("  ") + unit.vendorSerial;
    if (!unit.port.isEmpty())
        result += QStringLiteral("  ") + unit.port;
    const QString of = count ? QStringLiteral("/%1").arg(count) : QString();
    out << text(CliText::Progress).arg(tally.handled).arg(tally.verified).arg(of).arg(unit.mmsi).arg(result)
        << Qt::endl;

    switch (unit.result) {
    case UnitResult::Verified:
        return;
    case UnitResult::Mismatch:
        for (const QString &line : mismatchReport(unit.outcome, language))
            err << line << Qt::endl;
        break;
    case UnitResult::WrongPassword:
        err << messageLine(Messages::WrongPassword, language) << Qt::endl;
        break;
    case UnitResult::NoIdentity:
        err << text(CliText::NoIdentity) << Qt::endl;
        break;
    case UnitResult::WriteFailed:
    case UnitResult::ReadFailed:
        break;
    }
    // Whatever reached the unit may include the MMSI: it must not go to sea unless rewritten.
    if (unit.writeSent)
        err << text(CliText::SetAside).arg(unit.mmsi) << Qt::endl;
}

void ProductionText::logFailed(const ProductionUnit &unit, const QString &error)
{
    err << text(CliText::LogFailed).arg(unit.mmsi).arg(error) << Qt::endl;
}

bool ProductionText::nextUnitReady()
{
    err << text(CliText::NextUnit) << Qt::flush;
    const std::optional<QString> answer = input.readLine();
    // A terminal echoes the operator's Enter; an answer from a pipe needs its own line end.
    if (answer && !input.isTerminal())
        err << Qt::endl;
    if (!answer || Interrupt::requested()) {
        err << Qt::endl;
        return false;
    }
    return answer->trimmed().compare(QLatin1String("q"), Qt::CaseInsensitive) != 0;
}

void ProductionText::finished(const ProductionTally &tally, bool complete)
{
    const QString last = tally.lastVerified >= 0 ? QString::number(tally.lastVerified) : QStringLiteral("-");
    const LocalizedText &summary = complete ? CliText::Done : CliText::Stopped;
    out << text(summary).arg(tally.verified).arg(last).arg(logPath) << Qt::endl;
}
