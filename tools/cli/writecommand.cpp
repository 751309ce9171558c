/*
 * Implements the write command. The record comes from a JSON file or standard input, with field
 * options laid over it, and is checked in full before any byte is sent. Then the link is opened,
 * the password proved, and the record written and read back. recordToWrite gathers the input, and
 * execute runs the checks and the device steps in that order. Each failure ends with its own exit
 * code, and a mismatch is reported field by field through mismatchReport.
 */
#include "tools/cli/writecommand.h"

#include "serial/link.h"
#include "station/recordcheck.h"
#include "tools/cli/clitext.h"
#include "tools/cli/exitcodes.h"
#include "tools/cli/recordinput.h"
#include "tools/cli/verifiedwrite.h"

namespace {

// Builds one option per field from allFields, so every field can be set on the command line; the
// interval's help gives its allowed range instead of the field's label.
QList<QCommandLineOption> fieldOptions()
{
    QList<QCommandLineOption> options;
    for (Field field : allFields()) {
        const QString what = field == Field::Interval ? QStringLiteral("in seconds, 30 to 600 in steps of 30")
                                                      : fieldLabel(field).in(Language::English);
        options.append(QCommandLineOption(fieldOption(field), QStringLiteral("Set %1 (%2).").arg(fieldKey(field), what),
                                          QStringLiteral("VALUE")));
    }
    return options;
}

// The record: the JSON (a file, or - for standard input), then each field option over it.
// Not readable when there is nothing to check; its errors say why.
ParsedRecord recordToWrite(const Invocation &run)
{
    ParsedRecord parsed;
    const QStringList positional = run.parser.positionalArguments();
    // More than one positional argument is refused at once, before any file is read.
    if (positional.size() > 1) {
        parsed.readable = false;
        parsed.errors << QStringLiteral("give one JSON file (or - for standard input)");
        return parsed;
    }
    if (!positional.isEmpty()) {
        parsed = readRecordFile(positional.first(), run.input, run.language);
        if (!parsed.readable)
            return parsed;
    }
    // Field options are applied after the file, so each one replaces the JSON's value for that
    // field; given is kept free of duplicates so that missingFields sees each field once.
    for (Field field : allFields()) {
        if (!run.parser.isSet(fieldOption(field)))
            continue;
        QString error;
        if (!setFieldText(parsed.record, field, run.parser.value(fieldOption(field)), run.language, &error))
            parsed.errors << error;
        if (!parsed.given.contains(field))
            parsed.given.append(field);
    }
    // With neither a file nor any field option there is nothing to write, so the record is marked
    // unreadable.
    if (positional.isEmpty() && parsed.given.isEmpty()) {
        parsed.readable = false;
        parsed.errors << QStringLiteral("give the configuration as a JSON file, - for standard input, or field "
                                        "options; see tidemark-cli write --help");
    }
    return parsed;
}

} // namespace

QString WriteCommand::summary() const
{
    return QStringLiteral("Write a configuration, then read it back to verify it");
}

QString WriteCommand::description() const
{
    return QStringLiteral("Takes the configuration as JSON (as read prints it) from FILE, or from standard input "
                          "with -, and/or as field options, which replace the JSON's values. Every field must be "
                          "given. Each is checked before anything is sent; then the password is proved, the record "
                          "written and read back, and every field compared.");
}

QList<QCommandLineOption> WriteCommand::options() const
{
    return QList<QCommandLineOption>{CliOptions::password()} + fieldOptions();
}

QList<Command::Positional> WriteCommand::positionalArguments() const
{
    return {{QStringLiteral("FILE"), QStringLiteral("The configuration as JSON, or - for standard input."),
             QStringLiteral("[FILE|-]")}};
}

int WriteCommand::execute(const Invocation &run) const
{
    ParsedRecord parsed = recordToWrite(run);
    if (!parsed.readable)
        return run.refuse(parsed.errors);
    // Every field is written: one left out would take a default and overwrite the locator's value.
    parsed.errors << missingFields(parsed.given, allFields(), run.language);
    parsed.errors << fieldErrors(parsed.record, run.language);
    if (!parsed.errors.isEmpty())
        return run.refuse(parsed.errors);
    // An MMSI without nine digits only prints a warning: the write still goes ahead.
    if (!hasNineDigits(parsed.record.mmsi))
        run.err << run.text(CliText::NotNineDigits).arg(parsed.record.mmsi) << Qt::endl;

    std::unique_ptr<Link> link;
    // The link is opened only after every check has passed, so a refused record sends nothing to
    // the device.
    if (const int code = run.openLink(&link); code != ExitOk)
        return code;
    if (const int code = run.provePassword(*link); code != ExitOk)
        return code;
    const WriteOutcome outcome = writeAndVerify(*link, run.password, parsed.record);
    switch (outcome.result) {
    case WriteOutcome::WriteFailed:
        run.fail(Messages::WriteFailed, ExitFailed);
        run.explain(*link);
        return ExitFailed;
    case WriteOutcome::ReadFailed:
        run.err << run.text(CliText::ReadBackFailed) << Qt::endl;
        run.explain(*link);
        return ExitFailed;
    // A mismatch prints every differing field and any change of port, then exits with a code
    // distinct from a plain failure.
    case WriteOutcome::Mismatch:
        for (const QString &line : mismatchReport(outcome, run.language))
            run.err << line << Qt::endl;
        return ExitMismatch;
    case WriteOutcome::Verified:
        break;
    }
    run.err << messageLine(Messages::WriteDone, run.language) << Qt::endl;
    return ExitOk;
}
