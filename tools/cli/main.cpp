// tidemark-cli: the locator's configuration from a shell, and a production loop that
// programs many locators in a row, reads every one back and logs it. The same search, the
// same exchanges and the same messages as the window.

#include "operations/locator.h"
#include "serial/serial.h"
#include "tools/cli/clitext.h"
#include "tools/cli/exitcodes.h"
#include "tools/cli/interrupt.h"
#include "tools/cli/production.h"
#include "tools/cli/recordcheck.h"
#include "tools/cli/recordjson.h"
#include "tools/cli/verifiedwrite.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QLoggingCategory>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>

namespace {

struct Run
{
    QCommandLineParser &parser;
    Language language;
    QString password;
    QTextStream &out;
    QTextStream &err;

    QString text(const LocalizedText &t) const { return t.in(language); }
    int fail(const Message &message, int code) const
    {
        err << messageLine(message, language) << Qt::endl;
        return code;
    }
};

const QCommandLineOption PortOption(QStringLiteral("port"),
                                    QStringLiteral("Use this serial port only (e.g. /dev/ttyUSB0). Without it, every "
                                                   "port of the machine is searched, as the window does."),
                                    QStringLiteral("PATH"));
const QCommandLineOption PasswordOption(QStringLiteral("password"),
                                        QStringLiteral("The read/write password, up to 6 digits (default: empty, "
                                                       "sent as 000000)."),
                                        QStringLiteral("DIGITS"));
const QCommandLineOption OldPasswordOption(QStringLiteral("password"),
                                           QStringLiteral("The old password, up to 6 digits (default: empty)."),
                                           QStringLiteral("DIGITS"));
const QCommandLineOption LangOption(QStringLiteral("lang"), QStringLiteral("Messages in zh or en (default en)."),
                                    QStringLiteral("zh|en"), QStringLiteral("en"));
const QCommandLineOption HelpOption(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                    QStringLiteral("Show this help."));
const QCommandLineOption TextOption(QStringLiteral("text"), QStringLiteral("Print aligned text instead of JSON."));
const QCommandLineOption NewPasswordOption(QStringLiteral("new-password"),
                                           QStringLiteral("The new password, up to 6 digits."),
                                           QStringLiteral("DIGITS"));
const QCommandLineOption ProfileOption(QStringLiteral("profile"),
                                       QStringLiteral("The configuration to write, JSON as read prints it; its mmsi "
                                                      "and name are not used. Without vendorId, modelCode and "
                                                      "serialNumber each unit keeps its own."),
                                       QStringLiteral("FILE"));
const QCommandLineOption FirstMmsiOption(QStringLiteral("first-mmsi"), QStringLiteral("The MMSI of the first unit."),
                                         QStringLiteral("N"));
const QCommandLineOption CountOption(QStringLiteral("count"),
                                     QStringLiteral("Stop after K verified units (default: until q or Ctrl+C)."),
                                     QStringLiteral("K"));
const QCommandLineOption LogOption(QStringLiteral("log"),
                                   QStringLiteral("The production log (CSV), created or appended to. MMSIs it records "
                                                  "as written are refused."),
                                   QStringLiteral("FILE.csv"));
const QCommandLineOption YesOption(QStringLiteral("yes"),
                                   QStringLiteral("Go on to the next unit without asking; stop at the first unit "
                                                  "that fails."));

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

// ---------------------------------------------------------------------------------------------
// The four device operations.

// The password check that opens read and write; ExitOk when the operation may go on.
int provePassword(const Run &run, Serial &serial)
{
    switch (Locator::checkPassword(serial, run.password)) {
    case Locator::Answer::NotFound:
        return run.fail(Messages::LocatorNotFound, ExitNoLocator);
    case Locator::Answer::Refused:
        return run.fail(Messages::WrongPassword, ExitWrongPassword);
    case Locator::Answer::Accepted:
    case Locator::Answer::Other: // as the window: neither status still goes on
        break;
    }
    return ExitOk;
}

int readCommand(const Run &run)
{
    Serial serial;
    if (const int code = provePassword(run, serial); code != ExitOk)
        return code;
    const std::optional<ConfigRecord> record = Locator::readRecord(serial);
    if (!record)
        return run.fail(Messages::ReadFailed, ExitFailed);

    if (run.parser.isSet(TextOption))
        run.out << recordToText(*record, run.language);
    else
        run.out << QString::fromUtf8(recordToJson(*record));
    run.out.flush();
    run.err << messageLine(Messages::ReadDone, run.language) << Qt::endl;
    return ExitOk;
}

bool readInput(const QString &path, QByteArray *content, QString *error)
{
    QFile file(path);
    const bool opened =
        path == QLatin1String("-") ? file.open(stdin, QIODevice::ReadOnly) : file.open(QIODevice::ReadOnly);
    if (!opened) {
        *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    *content = file.readAll();
    return true;
}

int refuse(const Run &run, const QStringList &errors)
{
    for (const QString &error : errors)
        run.err << error << Qt::endl;
    run.err << run.text(CliText::NothingSent) << Qt::endl;
    return ExitUsage;
}

QStringList missingFields(const QVector<Field> &given, const QVector<Field> &required, Language language)
{
    QStringList missing;
    for (Field field : required) {
        if (!given.contains(field))
            missing << fieldKey(field);
    }
    if (missing.isEmpty())
        return {};
    return {CliText::MissingFields.in(language).arg(missing.join(QStringLiteral(", ")))};
}

void reportMismatch(const Run &run, const WriteOutcome &outcome)
{
    QStringList keys;
    for (Field field : outcome.mismatched)
        keys << fieldKey(field);
    if (!keys.isEmpty())
        run.err << run.text(CliText::Mismatch).arg(keys.join(QStringLiteral(", "))) << Qt::endl;
    for (Field field : outcome.mismatched)
        run.err << run.text(CliText::MismatchDetail)
                       .arg(fieldKey(field), fieldDisplay(outcome.expected, field, run.language),
                            fieldDisplay(outcome.readBack, field, run.language))
                << Qt::endl;
    if (outcome.portChanged())
        run.err << run.text(CliText::PortChanged).arg(outcome.writePort, outcome.readPort) << Qt::endl;
}

int writeCommand(const Run &run)
{
    // The record: the JSON (a file, or - for standard input), then each field option over it.
    ParsedRecord parsed;
    const QStringList positional = run.parser.positionalArguments();
    if (positional.size() > 1)
        return refuse(run, {QStringLiteral("give one JSON file (or - for standard input)")});
    if (!positional.isEmpty()) {
        QByteArray json;
        QString error;
        if (!readInput(positional.first(), &json, &error))
            return refuse(run, {error});
        parsed = parseRecordJson(json, run.language);
        if (!parsed.readable)
            return refuse(run, parsed.errors);
    }
    for (Field field : allFields()) {
        if (!run.parser.isSet(fieldOption(field)))
            continue;
        QString error;
        if (!setFieldText(parsed.record, field, run.parser.value(fieldOption(field)), run.language, &error))
            parsed.errors << error;
        if (!parsed.given.contains(field))
            parsed.given.append(field);
    }
    if (positional.isEmpty() && parsed.given.isEmpty())
        return refuse(run, {QStringLiteral("give the configuration as a JSON file, - for standard input, or field "
                                           "options; see tidemark-cli write --help")});
    // Every field is written: one left out would take a default and overwrite the locator's value.
    parsed.errors << missingFields(parsed.given, allFields(), run.language);
    parsed.errors << fieldErrors(parsed.record, run.language);
    if (!parsed.errors.isEmpty())
        return refuse(run, parsed.errors);
    if (!hasNineDigits(parsed.record.mmsi))
        run.err << run.text(CliText::NotNineDigits).arg(parsed.record.mmsi) << Qt::endl;

    Serial serial;
    if (const int code = provePassword(run, serial); code != ExitOk)
        return code;
    const WriteOutcome outcome = writeAndVerify(serial, run.password, parsed.record);
    switch (outcome.result) {
    case WriteOutcome::WriteFailed:
        return run.fail(Messages::WriteFailed, ExitFailed);
    case WriteOutcome::ReadFailed:
        run.err << run.text(CliText::ReadBackFailed) << Qt::endl;
        return ExitFailed;
    case WriteOutcome::Mismatch:
        reportMismatch(run, outcome);
        return ExitMismatch;
    case WriteOutcome::Verified:
        break;
    }
    run.err << messageLine(Messages::WriteDone, run.language) << Qt::endl;
    return ExitOk;
}

int passwordOutcome(const Run &run, Locator::Answer answer, const Message &success)
{
    switch (answer) {
    case Locator::Answer::NotFound:
        return run.fail(Messages::LocatorNotFound, ExitNoLocator);
    case Locator::Answer::Refused:
        return run.fail(Messages::WrongOldPassword, ExitWrongPassword);
    case Locator::Answer::Accepted:
        run.err << messageLine(success, run.language) << Qt::endl;
        return ExitOk;
    case Locator::Answer::Other:
        break;
    }
    // The window shows nothing here; a script must not take it for success.
    run.err << run.text(CliText::NoStatus) << Qt::endl;
    return ExitFailed;
}

int setPasswordCommand(const Run &run)
{
    if (!run.parser.isSet(NewPasswordOption))
        return refuse(run, {QStringLiteral("set-password needs --new-password")});
    const QString newPassword = run.parser.value(NewPasswordOption);
    if (!isPassword(newPassword))
        return refuse(run, {run.text(CliText::BadPassword).arg(QStringLiteral("--new-password"))});
    Serial serial;
    return passwordOutcome(run, Locator::setPassword(serial, run.password, newPassword), Messages::PasswordSet);
}

int clearPasswordCommand(const Run &run)
{
    Serial serial;
    return passwordOutcome(run, Locator::clearPassword(serial, run.password), Messages::PasswordCleared);
}

// ---------------------------------------------------------------------------------------------
// The production loop.

bool wholeNumber(const QString &text, qint64 *value)
{
    bool ok = false;
    *value = text.toLongLong(&ok);
    return ok && !text.isEmpty() && text.at(0).isDigit() && *value >= 0;
}

int produceCommand(const Run &run)
{
    for (const QCommandLineOption &required : {ProfileOption, FirstMmsiOption, LogOption}) {
        if (!run.parser.isSet(required))
            return refuse(run, {QStringLiteral("produce needs --%1").arg(required.names().first())});
    }
    Production::Settings settings;
    qint64 count = 0;
    if (!wholeNumber(run.parser.value(FirstMmsiOption), &settings.firstMmsi))
        return refuse(run, {run.text(CliText::NotWholeNumber).arg(QStringLiteral("--first-mmsi"))});
    if (run.parser.isSet(CountOption) && (!wholeNumber(run.parser.value(CountOption), &count) || count < 1))
        return refuse(run, {QStringLiteral("--count: give a number of units, 1 or more")});

    QByteArray json;
    QString error;
    if (!readInput(run.parser.value(ProfileOption), &json, &error))
        return refuse(run, {error});
    ParsedRecord profile = parseRecordJson(json, run.language);
    if (!profile.readable)
        return refuse(run, profile.errors);
    const QVector<Field> vendorFields = {Field::VendorId, Field::ModelCode, Field::SerialNumber};
    const int vendorGiven = int(
        std::count_if(vendorFields.begin(), vendorFields.end(), [&](Field f) { return profile.given.contains(f); }));
    if (vendorGiven != 0 && vendorGiven != vendorFields.size())
        profile.errors << QStringLiteral("give vendorId, modelCode and serialNumber together, or none of them (each "
                                         "unit then keeps its own)");
    QVector<Field> required = {Field::Interval,   Field::ShipType,   Field::CallSign,  Field::ReferenceA,
                               Field::ReferenceB, Field::ReferenceC, Field::ReferenceD};
    if (vendorGiven != 0)
        required << vendorFields;
    profile.errors << missingFields(profile.given, required, run.language);

    // The profile is checked with the first unit's MMSI and name, as every unit will carry them.
    profile.record.mmsi = QString::number(settings.firstMmsi);
    profile.record.name = profile.record.mmsi.left(20);
    if (vendorGiven == 0) {
        profile.record.vendorId.clear();
        profile.record.modelCode = QStringLiteral("0");
        profile.record.serialNumber = QStringLiteral("0");
    }
    profile.errors << fieldErrors(profile.record, run.language);
    if (!profile.errors.isEmpty())
        return refuse(run, profile.errors);
    if (profile.given.contains(Field::Mmsi) || profile.given.contains(Field::Name))
        run.err << run.text(CliText::ProfileReplaces) << Qt::endl;

    const QString port = run.parser.value(PortOption);
    settings.profile = profile.record;
    settings.keepVendorSerial = vendorGiven == 0;
    settings.count = int(qMin<qint64>(count, 1000000000));
    settings.logPath = run.parser.value(LogOption);
    settings.password = run.password;
    settings.portLabel = port.isEmpty() ? QStringLiteral("auto") : port;
    settings.ask = !run.parser.isSet(YesOption);
    settings.language = run.language;

    Interrupt::install();
    Production production(settings, run.out, run.err);
    return production.run();
}

// ---------------------------------------------------------------------------------------------
// Commands and their options.

struct Command
{
    const char *name;
    const char *summary;
    const char *description;
    std::function<QList<QCommandLineOption>()> options;
    std::function<int(const Run &)> action;
    const char *positional = nullptr; // name, or nullptr: no positional arguments
};

const Command Commands[] = {
    {"read", "Print the locator's configuration as JSON (or --text)",
     "Proves the password, reads the configuration and prints it as JSON on standard output. "
     "That JSON is what write and produce take.",
     [] {
         return QList<QCommandLineOption>{PasswordOption, TextOption};
     },
     readCommand},
    {"write", "Write a configuration, then read it back to verify it",
     "Takes the configuration as JSON (as read prints it) from FILE, or from standard input with -, and/or as field "
     "options, which replace the JSON's values. Every field must be given. Each is checked before anything is "
     "sent; then the password is proved, the record written and read back, and every field compared.",
     [] {
         QList<QCommandLineOption> options{PasswordOption};
         return options + fieldOptions();
     },
     writeCommand, "[FILE|-]"},
    {"set-password", "Set a new read/write password",
     "Sends the old password (--password) and the new one; the locator decides whether the old one is right.",
     [] {
         return QList<QCommandLineOption>{OldPasswordOption, NewPasswordOption};
     },
     setPasswordCommand},
    {"clear-password", "Clear the read/write password",
     "Sends the old password (--password); the locator decides whether it is right.",
     [] { return QList<QCommandLineOption>{OldPasswordOption}; }, clearPasswordCommand},
    {"produce", "Program many locators in a row: consecutive MMSIs, each verified and logged",
     "For each unit: waits for a locator to answer, writes the profile with the next MMSI (the name follows the "
     "MMSI), reads it back and compares every field, and appends one row to the log. The MMSI advances only "
     "after a verified write. Between units it asks for the next locator (Enter goes on, q stops) unless --yes. "
     "Ctrl+C while waiting stops at once; during a unit, the unit is finished and logged first.",
     [] {
         return QList<QCommandLineOption>{PasswordOption, ProfileOption, FirstMmsiOption,
                                          CountOption,    LogOption,     YesOption};
     },
     produceCommand},
};

QString generalUsage()
{
    QString usage = QStringLiteral("Usage: tidemark-cli COMMAND [options]\n\n"
                                   "Reads and writes the configuration of a Net locator on a serial line.\n\n"
                                   "Commands:\n");
    for (const Command &command : Commands)
        usage += QStringLiteral("  %1%2\n").arg(QLatin1String(command.name), -16).arg(QLatin1String(command.summary));
    usage += QStringLiteral("\n'tidemark-cli COMMAND --help' describes a command and its options.\n"
                            "Exit codes: 0 success, 2 no locator, 3 wrong password, 4 read or write failed,\n"
                            "5 verification mismatch, 64 usage (nothing sent), 130 interrupted.\n");
    return usage;
}

// Words to lines of at most `width` characters, for the command descriptions.
QString wrapped(const QString &text, int width = 79)
{
    QString lines;
    int column = 0;
    for (const QString &word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (column > 0 && column + 1 + word.size() > width) {
            lines += QLatin1Char('\n');
            column = 0;
        } else if (column > 0) {
            lines += QLatin1Char(' ');
            ++column;
        }
        lines += word;
        column += word.size();
    }
    return lines;
}

QString commandHelp(const Command &command, const QCommandLineParser &parser)
{
    QString help = QStringLiteral("Usage: tidemark-cli %1 [options]").arg(QLatin1String(command.name));
    if (command.positional)
        help += QLatin1Char(' ') + QLatin1String(command.positional);
    help += QStringLiteral("\n\n%1\n\n").arg(wrapped(QLatin1String(command.description)));
    const QString options = parser.helpText();
    return help + options.mid(options.indexOf(QLatin1String("Options:")));
}

int runCommand(const Command &command, const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    QCommandLineParser parser;
    parser.addOptions({PortOption, LangOption, HelpOption});
    parser.addOptions(command.options());
    if (!parser.parse(arguments)) {
        err << "tidemark-cli " << command.name << ": " << parser.errorText() << "\nSee tidemark-cli " << command.name
            << " --help" << Qt::endl;
        return ExitUsage;
    }
    if (parser.isSet(HelpOption)) {
        out << commandHelp(command, parser) << Qt::flush;
        return ExitOk;
    }
    if (!command.positional && !parser.positionalArguments().isEmpty()) {
        err << "tidemark-cli " << command.name << ": unexpected argument " << parser.positionalArguments().first()
            << Qt::endl;
        return ExitUsage;
    }

    const QString lang = parser.value(LangOption);
    if (lang != QLatin1String("zh") && lang != QLatin1String("en")) {
        err << "tidemark-cli: --lang takes zh or en" << Qt::endl;
        return ExitUsage;
    }
    const Language language = lang == QLatin1String("zh") ? Language::Chinese : Language::English;
    const QString password = parser.value(PasswordOption);
    if (!isPassword(password)) {
        err << CliText::BadPassword.in(language).arg(QStringLiteral("--password")) << Qt::endl;
        return ExitUsage;
    }
    // --port: that one port and no other; otherwise the machine's ports, as the window searches them.
    if (parser.isSet(PortOption)) {
        const QString port = parser.value(PortOption);
        Serial::setPortLister([port] { return QStringList{port}; });
    }
    return command.action(Run{parser, language, password, out, err});
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tidemark-cli"));
    // The serial link and the codecs trace every exchange for developers; QT_LOGGING_RULES
    // ("default.debug=true") brings the traces back.
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));

    QTextStream out(stdout);
    QTextStream err(stderr);
    out.setCodec("UTF-8");
    err.setCodec("UTF-8");

    const QStringList arguments = app.arguments();
    const QString name = arguments.value(1);
    if (name.isEmpty() || name == QLatin1String("-h") || name == QLatin1String("--help") ||
        name == QLatin1String("help")) {
        (name.isEmpty() ? err : out) << generalUsage() << Qt::flush;
        return name.isEmpty() ? ExitUsage : ExitOk;
    }
    for (const Command &command : Commands) {
        if (name == QLatin1String(command.name))
            return runCommand(command, QStringList{arguments.first()} + arguments.mid(2), out, err);
    }
    err << "tidemark-cli: unknown command " << name << "\n\n" << generalUsage() << Qt::flush;
    return ExitUsage;
}
