/*
 * Turns the production loop's callbacks into lines for an operator and, when `json` is set, into
 * one compact JSON object per line for a line controller. Each ProductionEvents override writes
 * its human lines to `err`, or to `progress` for the per-unit line and the final summary, in the
 * chosen language. It then hands a field object to event(), which writes only when a JSON stream
 * exists. State carried between calls is small: `registry`, which registryChosen replaces and
 * finished prints, and `lastMade`, which unitDone sets and alreadyProgrammed reads. HeldText,
 * processText and processJson format registry rows the same way wherever they are shown.
 */
#include "tools/cli/productiontext.h"

#include "station/recordfields.h"
#include "tools/cli/clitext.h"
#include "tools/cli/input.h"
#include "tools/cli/interrupt.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Fields common to every unit event. `port` is always present, while `mmsi` and `vendorSerial`
// appear only when known, so a unit whose identity was never read carries no zero MMSI or empty
// serial. Numbers go into JSON as doubles, which hold a nine-digit MMSI exactly.
QJsonObject unitFields(const UnitReport &unit)
{
    QJsonObject fields{{QStringLiteral("port"), unit.port}};
    if (unit.mmsi != 0)
        fields.insert(QStringLiteral("mmsi"), double(unit.mmsi));
    if (!unit.vendorSerial.isEmpty())
        fields.insert(QStringLiteral("vendorSerial"), unit.vendorSerial);
    return fields;
}

// Times appear in UTC ISO 8601 both in text and in JSON, so a bench in any time zone prints the
// same instant the same way.
QString utc(const QDateTime &time)
{
    return time.toUTC().toString(Qt::ISODate);
}

} // namespace

// Any state other than Alive or Gone reads as unknown, including any state added later.
QString processText(ProcessState state, Language language)
{
    switch (state) {
    case ProcessState::Alive:
        return CliText::ProcessAlive.in(language);
    case ProcessState::Gone:
        return CliText::ProcessGone.in(language);
    default:
        return CliText::ProcessUnknown.in(language);
    }
}

QString processJson(ProcessState state)
{
    switch (state) {
    case ProcessState::Alive:
        return QStringLiteral("alive");
    case ProcessState::Gone:
        return QStringLiteral("gone");
    default:
        return QStringLiteral("unknown");
    }
}

// The MMSI is filled by its own arg() call. The four strings then fill %2 to %5 in one
// multi-argument call, which does not rescan the inserted text, so a '%' inside a detail is not
// taken for a placeholder.
QString HeldText::row(const UnitRow &unit, Language language)
{
    return Row.in(language).arg(unit.mmsi).arg(unit.benchHost, unit.port, utc(unit.finished), unit.detail);
}

QJsonObject HeldText::json(const UnitRow &unit)
{
    return {{QStringLiteral("mmsi"), double(unit.mmsi)},      {QStringLiteral("host"), unit.benchHost},
            {QStringLiteral("bench"), unit.benchName},        {QStringLiteral("port"), unit.port},
            {QStringLiteral("finished"), utc(unit.finished)}, {QStringLiteral("detail"), unit.detail}};
}

// With `json`, progress lines move to `err` so that standard output carries nothing but JSON
// lines. `json` points at `out` in that case and is null otherwise. An empty port is shown as
// "auto".
ProductionText::ProductionText(const Production::Settings &settings, QTextStream &out, QTextStream &err, Input &input,
                               bool json)
    : count(settings.count), registry(settings.registry.display()),
      portLabel(settings.port.isEmpty() ? QStringLiteral("auto") : settings.port), reprogram(settings.job.reprogram),
      language(settings.language), progress(json ? err : out), err(err), json(json ? &out : nullptr), input(input)
{
}

// Without a JSON stream, every event call is a no-op. The fields arrive by value, so adding
// "event" never touches the caller's object, and a caller's own "event" key is overwritten.
// Qt::endl flushes each line, so a reader on a pipe sees each event as it happens.
void ProductionText::event(const QString &name, QJsonObject fields)
{
    if (!json)
        return;
    fields.insert(QStringLiteral("event"), name);
    *json << QString::fromUtf8(QJsonDocument(fields).toJson(QJsonDocument::Compact)) << Qt::endl;
}

QString ProductionText::reason(const LinkError &error) const
{
    return language == Language::Chinese ? error.chineseText() : error.englishText();
}

// The new display replaces the one from the settings, so finished() names the registry actually
// used.
void ProductionText::registryChosen(const QString &display)
{
    registry = display;
    err << text(CliText::RegistryIs).arg(display) << Qt::endl;
}

void ProductionText::refused(const QStringList &reasons)
{
    for (const QString &line : reasons)
        err << line << Qt::endl;
    err << text(CliText::NothingSent) << Qt::endl;
    // The JSON event carries the same reasons as the text lines, in the order given.
    event(QStringLiteral("refused"), {{QStringLiteral("reasons"), QJsonArray::fromStringList(reasons)}});
}

// Stale writing rows and gone rows each get their own header, and the hint is printed once if
// either list is non-empty. The "start" event always carries both arrays, which are empty when
// there is nothing to report.
void ProductionText::started(const ProductionStart &start)
{
    QJsonArray stale;
    if (!start.stale.isEmpty()) {
        err << text(CliText::StaleHeader) << Qt::endl;
        for (const WritingRow &row : start.stale) {
            err << text(CliText::StaleRow)
                       .arg(row.unit.mmsi)
                       .arg(row.unit.benchHost)
                       .arg(row.unit.pid)
                       .arg(processText(row.process, language))
                       .arg(row.unit.port, utc(row.unit.started))
                << Qt::endl;
            stale.append(QJsonObject{{QStringLiteral("mmsi"), double(row.unit.mmsi)},
                                     {QStringLiteral("host"), row.unit.benchHost},
                                     {QStringLiteral("pid"), double(row.unit.pid)},
                                     {QStringLiteral("process"), processJson(row.process)},
                                     {QStringLiteral("port"), row.unit.port},
                                     {QStringLiteral("started"), utc(row.unit.started)}});
        }
    }
    QJsonArray gone;
    if (!start.gone.isEmpty()) {
        err << text(HeldText::Header) << Qt::endl;
        for (const UnitRow &row : start.gone) {
            err << HeldText::row(row, language) << Qt::endl;
            gone.append(HeldText::json(row));
        }
    }
    if (!start.stale.isEmpty() || !start.gone.isEmpty())
        err << text(CliText::StaleHint) << Qt::endl;
    event(QStringLiteral("start"), {{QStringLiteral("registry"), start.registry},
                                    {QStringLiteral("port"), portLabel},
                                    {QStringLiteral("count"), count},
                                    {QStringLiteral("nextFree"), double(start.nextFree)},
                                    {QStringLiteral("stale"), stale},
                                    {QStringLiteral("gone"), gone}});
}

void ProductionText::unusualMmsi(qint64 mmsi)
{
    const QString warning = text(CliText::NotNineDigits).arg(mmsi);
    err << warning << Qt::endl;
    event(QStringLiteral("warning"), {{QStringLiteral("message"), warning}, {QStringLiteral("mmsi"), double(mmsi)}});
}

void ProductionText::waiting(const LinkError &why)
{
    err << text(CliText::Waiting).arg(portLabel) << Qt::endl;
    // Silence is what waiting means; a port that is not there (a unit's own USB adapter not yet
    // plugged in) is worth saying.
    const bool worthSaying = why.isError() && why.reason != PortError::NoAnswer && why.reason != PortError::NotFound &&
                             why.reason != PortError::Cancelled;
    // Only errors other than no answer, not found and cancelled get a reason line. The JSON reason
    // is always the English text, whatever the language.
    if (worthSaying)
        err << "  " << reason(why) << Qt::endl;
    QJsonObject fields{{QStringLiteral("port"), portLabel}};
    if (worthSaying)
        fields.insert(QStringLiteral("reason"), why.englishText());
    event(QStringLiteral("waiting"), fields);
}

// Reserving produces "unit-start", and Writing, ReadingBack and Recording produce "step"; every
// other step prints and emits nothing. The reprogramming line appears only when reprogramming is
// enabled and the unit has an earlier registry row.
void ProductionText::stepReached(UnitStep step, const UnitReport &unit)
{
    if (step == UnitStep::Reserving) {
        if (reprogram && unit.programmedBefore)
            err << text(CliText::Reprogramming).arg(unit.programmedBefore->mmsi).arg(unit.programmedBefore->id)
                << Qt::endl;
        QJsonObject fields = unitFields(unit);
        fields.insert(QStringLiteral("holds"), unit.found.mmsi);
        if (unit.programmedBefore)
            fields.insert(QStringLiteral("replaces"), double(unit.programmedBefore->id));
        event(QStringLiteral("unit-start"), fields);
        return;
    }
    if (step == UnitStep::Writing || step == UnitStep::ReadingBack || step == UnitStep::Recording) {
        QJsonObject fields = unitFields(unit);
        fields.insert(QStringLiteral("step"), unitStepWord(step));
        event(QStringLiteral("step"), fields);
    }
}

// This dereferences `programmedBefore`, so it must only be called for a unit that has one. In
// JSON, `mmsi` is overwritten with the earlier row's MMSI, and `unitId` is that row's id.
void ProductionText::alreadyProgrammed(const UnitReport &unit)
{
    const UnitRow &before = *unit.programmedBefore;
    err << text(CliText::AlreadyProgrammed).arg(before.mmsi) << Qt::endl;
    // The unit this run has just made, still on the bench: the first line says all.
    if (before.id != lastMade) {
        err << text(CliText::AlreadyProgrammedWhere)
                   .arg(before.id)
                   .arg(utc(before.finished), unit.vendorSerial.isEmpty() ? QStringLiteral("-") : unit.vendorSerial)
            << Qt::endl;
        err << text(CliText::ReprogramHint) << Qt::endl;
    }
    QJsonObject fields = unitFields(unit);
    fields.insert(QStringLiteral("mmsi"), double(before.mmsi));
    fields.insert(QStringLiteral("unitId"), double(before.id));
    event(QStringLiteral("already-programmed"), fields);
}

// First comes one line listing every mismatched key, then one line per field giving the expected
// value and the value read back, and finally a line if the port was read back under another name.
void ProductionText::mismatchLines(const UnitReport &unit)
{
    QStringList keys;
    for (Field field : unit.mismatched)
        keys << fieldKey(field);
    if (!keys.isEmpty())
        err << text(CliText::Mismatch).arg(keys.join(QStringLiteral(", "))) << Qt::endl;
    for (Field field : unit.mismatched)
        err << text(CliText::MismatchDetail)
                   .arg(fieldKey(field), fieldDisplay(unit.expected, field, language),
                        fieldDisplay(unit.readBack, field, language))
            << Qt::endl;
    if (unit.portChanged)
        err << text(CliText::PortChanged).arg(unit.port, unit.readBackPort) << Qt::endl;
}

void ProductionText::unitDone(const UnitReport &unit, const ProductionTally &tally)
{
    QString result = text(unitResultRow(unit.result).caption);
    if (!unit.vendorSerial.isEmpty())
        result += QStringLiteral("  ") + unit.vendorSerial;
    if (!unit.port.isEmpty())
        result += QStringLiteral("  ") + unit.port;
    // With a count of 10 this gives "/10"; with a count of 0 it is empty, so the progress line
    // shows no total.
    const QString of = count ? QStringLiteral("/%1").arg(count) : QString();
    progress << text(CliText::Progress).arg(tally.handled).arg(tally.verified).arg(of).arg(unit.mmsi).arg(result)
             << Qt::endl;

    // This is set before any lines are printed. If the same unit, still on the bench, is then
    // found already programmed, alreadyProgrammed prints only its first line.
    if (unit.result == UnitResult::Verified)
        lastMade = unit.unitId;
    switch (unit.result) {
    case UnitResult::Mismatch:
        mismatchLines(unit);
        break;
    case UnitResult::WrongPassword:
        err << messageLine(Messages::WrongPassword, language) << Qt::endl;
        break;
    case UnitResult::NoIdentity:
        err << text(CliText::NoIdentity) << Qt::endl;
        break;
    case UnitResult::IdentityUnreadable:
        err << text(CliText::UnitUnreadable) << Qt::endl;
        break;
    case UnitResult::PortGone:
        err << text(CliText::PortGone) << Qt::endl;
        break;
    case UnitResult::WriteFailed:
        err << messageLine(Messages::WriteFailed, language) << Qt::endl;
        break;
    case UnitResult::ReadFailed:
        err << text(CliText::ReadBackFailed) << Qt::endl;
        break;
    case UnitResult::UnitGone:
        if (unit.recorded)
            err << text(UnitGoneHeld).arg(unit.mmsi) << Qt::endl;
        break;
    default:
        break;
    }
    // Every failure also gets the link's reason, except a cancelled link.
    if (unit.result != UnitResult::Verified && unit.linkError.isError() &&
        unit.linkError.reason != PortError::Cancelled)
        err << "  " << reason(unit.linkError) << Qt::endl;
    if (unit.result != UnitResult::Verified) {
        // Whatever reached the unit may include the MMSI: it must not go to sea unless rewritten.
        if (unit.frameSent && unit.result != UnitResult::UnitGone)
            err << text(CliText::SetAside).arg(unit.mmsi) << Qt::endl;
        else if (unit.result != UnitResult::Interrupted)
            err << text(CliText::NothingSentToUnit) << Qt::endl;
    }

    // The "result" event also repeats the tally, so a controller can follow the counts without
    // keeping its own.
    QJsonObject fields = unitFields(unit);
    fields.insert(QStringLiteral("result"), unitResultWord(unit.result));
    fields.insert(QStringLiteral("state"), unitStateWord(unitResultRow(unit.result).state));
    fields.insert(QStringLiteral("recorded"), unit.recorded);
    fields.insert(QStringLiteral("frameSent"), unit.frameSent);
    fields.insert(QStringLiteral("mismatched"), QJsonArray::fromStringList(unit.mismatchedKeys()));
    if (!unit.detail().isEmpty())
        fields.insert(QStringLiteral("detail"), unit.detail());
    if (unit.unitId != 0)
        fields.insert(QStringLiteral("unitId"), double(unit.unitId));
    if (unit.programmedBefore)
        fields.insert(QStringLiteral("replaces"), double(unit.programmedBefore->id));
    fields.insert(QStringLiteral("handled"), tally.handled);
    fields.insert(QStringLiteral("verified"), tally.verified);
    event(QStringLiteral("result"), fields);
}

// When the frame already went out, the unit may carry an MMSI the registry does not record, so the
// operator is told it is not recorded. Otherwise the registry error stops the run and the unit was
// left untouched.
void ProductionText::registryFailed(const UnitReport &unit)
{
    if (unit.frameSent) {
        err << unit.registryError << Qt::endl;
        err << text(CliText::NotRecorded).arg(unit.mmsi) << Qt::endl;
    } else {
        err << text(CliText::RegistryStops).arg(unit.registryError) << Qt::endl;
        err << text(CliText::NothingSentToUnit) << Qt::endl;
    }
    QJsonObject fields = unitFields(unit);
    fields.insert(QStringLiteral("message"), unit.registryError);
    fields.insert(QStringLiteral("frameSent"), unit.frameSent);
    fields.insert(QStringLiteral("result"), unitResultWord(unit.result));
    event(QStringLiteral("registry-error"), fields);
}

void ProductionText::interrupted(bool finishingUnit)
{
    err << text(finishingUnit ? CliText::Finishing : CliText::Stopping) << Qt::endl;
    event(QStringLiteral("interrupted"), {{QStringLiteral("finishingUnit"), finishingUnit}});
}

// The prompt is repeated until the operator gives an empty line (go on, true) or a stop word
// (false). End of input or an interrupt also returns false. Answers are trimmed and lowercased, so
// " Q " stops, and any other word prompts again.
bool ProductionText::nextUnitReady()
{
    static const QStringList stop = {QStringLiteral("q"), QStringLiteral("quit"), QStringLiteral("n"),
                                     QStringLiteral("no"), QStringLiteral("stop")};
    for (;;) {
        err << text(CliText::NextUnit) << Qt::flush;
        const std::optional<QString> answer = input.readLine();
        // A terminal echoes the operator's Enter; an answer from a pipe needs its own line end.
        if (answer && !input.isTerminal())
            err << Qt::endl;
        // The extra line end stops later output from starting on the prompt's line.
        if (!answer || Interrupt::requested()) {
            err << Qt::endl;
            return false;
        }
        const QString word = answer->trimmed().toLower();
        if (word.isEmpty())
            return true;
        if (stop.contains(word))
            return false;
        err << text(CliText::EnterOrStop) << Qt::endl;
    }
}

// With nothing verified, the summary shows "-" for the last MMSI and the JSON "stop" event leaves
// lastMmsi out.
void ProductionText::finished(const ProductionTally &tally, bool complete, int exitCode)
{
    const QString last = tally.lastVerified >= 0 ? QString::number(tally.lastVerified) : QStringLiteral("-");
    const LocalizedText &summary = complete ? CliText::Done : CliText::Stopped;
    progress << text(summary).arg(tally.verified).arg(last).arg(registry) << Qt::endl;
    QJsonObject fields{{QStringLiteral("verified"), tally.verified},
                       {QStringLiteral("handled"), tally.handled},
                       {QStringLiteral("complete"), complete},
                       {QStringLiteral("exitCode"), exitCode}};
    if (tally.lastVerified >= 0)
        fields.insert(QStringLiteral("lastMmsi"), double(tally.lastVerified));
    event(QStringLiteral("stop"), fields);
}
