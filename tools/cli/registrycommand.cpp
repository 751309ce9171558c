/*
 * Implements the four actions of the registry command on the production registry. execute picks
 * status, export, import or release from the first positional argument. Each action first checks
 * its own arguments and options, then opens the registry named by --registry through openRegistry,
 * makes one Registry call and prints the result. Usage mistakes return ExitUsage and registry
 * failures return ExitRegistry, each after the reason is written to the error stream; success
 * returns ExitOk. The option factories build a fresh QCommandLineOption on every call, and the
 * parser matches it by name, so options() and the actions can each call them.
 */
#include "tools/cli/registrycommand.h"

#include "registry/csvlog.h"
#include "registry/registry.h"
#include "tools/cli/clitext.h"
#include "tools/cli/exitcodes.h"
#include "tools/cli/productiontext.h"
#include "tools/cli/registryoptions.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSysInfo>

#include <pwd.h>
#include <unistd.h>

namespace {

// The highest nine-digit MMSI. status and release reject any value above it or below 1.
constexpr qint64 LargestMmsi = 999999999;

QCommandLineOption firstMmsiOption()
{
    return QCommandLineOption(QStringLiteral("first-mmsi"), QStringLiteral("status: the lowest MMSI of the range."),
                              QStringLiteral("N"));
}

QCommandLineOption lastMmsiOption()
{
    return QCommandLineOption(QStringLiteral("last-mmsi"), QStringLiteral("status: the highest MMSI of the range."),
                              QStringLiteral("M"));
}

QCommandLineOption csvOption()
{
    return QCommandLineOption(QStringLiteral("csv"), QStringLiteral("export: CSV (the default), the production "
                                                                    "log's columns plus bench and record."));
}

QCommandLineOption jsonOption()
{
    return QCommandLineOption(QStringLiteral("json"),
                              QStringLiteral("status: one JSON object; export: one JSON object per row."));
}

QCommandLineOption sinceOption()
{
    return QCommandLineOption(QStringLiteral("since"),
                              QStringLiteral("export: only rows from this UTC time on (2024-05-01 or "
                                             "2024-05-01T08:30:00Z)."),
                              QStringLiteral("T"));
}

QCommandLineOption reasonOption()
{
    return QCommandLineOption(QStringLiteral("reason"),
                              QStringLiteral("release: why the MMSI is freed, recorded with who freed it."),
                              QStringLiteral("TEXT"));
}

bool wholeNumber(const QString &text, qint64 *value)
{
    // Accepts 1 to 18 ASCII digits and nothing else: no sign, no spaces and no empty text.
    // Eighteen digits stay below the largest qint64, so toLongLong cannot overflow. Leading zeros
    // are allowed, so "007" gives 7.
    static const QRegularExpression digits(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{1,18}")));
    if (!digits.match(text).hasMatch())
        return false;
    *value = text.toLongLong();
    return true;
}

// Who releases: the login name, and this machine.
QString operatorName()
{
    // The name comes from USER, then LOGNAME, then the password entry of the real user id, and
    // last the bare numeric id, so the part before '@' is never empty.
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty())
        user = qEnvironmentVariable("LOGNAME");
    if (user.isEmpty()) {
        if (const passwd *entry = ::getpwuid(::getuid()))
            user = QString::fromLocal8Bit(entry->pw_name);
    }
    if (user.isEmpty())
        user = QString::number(::getuid());
    return user + QLatin1Char('@') + QSysInfo::machineHostName();
}

// "2024-05-01" (midnight UTC) or a UTC time as the registry writes them.
QDateTime sinceTime(const QString &text)
{
    static const QRegularExpression date(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{4}-[0-9]{2}-[0-9]{2}")));
    // A text shaped like a date that is not a real one, such as 2024-13-01, gives an invalid
    // QDateTime, which exportRows reports as a bad --since.
    if (date.match(text).hasMatch()) {
        const QDate day = QDate::fromString(text, Qt::ISODate);
        return day.isValid() ? QDateTime(day, QTime(0, 0), Qt::UTC) : QDateTime();
    }
    // Any text not shaped like a bare date goes to the production log's own time parser.
    return ProductionLogCsv::parseUtcTime(text);
}

// The registry the run names, open; ExitOk or the exit code after the reason was told.
int openRegistry(const Invocation &run, Registry &registry)
{
    QString error;
    // A --registry value that cannot name a registry is a usage mistake. One that names a registry
    // that will not open is a registry failure.
    const std::optional<RegistryTarget> target = registryTarget(run, &error);
    if (!target) {
        run.err << error << Qt::endl;
        return ExitUsage;
    }
    if (!registry.open(*target, &error)) {
        run.err << error << Qt::endl;
        return ExitRegistry;
    }
    return ExitOk;
}

int registryError(const Invocation &run, const QString &error)
{
    run.err << error << Qt::endl;
    return ExitRegistry;
}

int usage(const Invocation &run, const QString &error)
{
    run.err << error << Qt::endl;
    return ExitUsage;
}

} // namespace

QString RegistryCommand::summary() const
{
    return QStringLiteral("The production registry: status, export, import of old logs, release");
}

QString RegistryCommand::description() const
{
    return QStringLiteral(
        "status: the rows per state, unfinished writes (with host, process and port) and the next free MMSI.\n"
        "export: every row as CSV (time_utc,mmsi,vendor_serial,port,result,mismatched_fields,bench,record).\n"
        "import LOG.csv: a production log of earlier runs; every verified row keeps its MMSI for good. A row that "
        "cannot be read, or an MMSI verified twice, refuses the whole file.\n"
        "release MMSI --reason TEXT: frees the MMSI of a write that never finished (its process is gone), with "
        "who and why. A verified MMSI is never freed.");
}

QList<QCommandLineOption> RegistryCommand::options() const
{
    return {registryOption(), firstMmsiOption(), lastMmsiOption(), csvOption(),
            jsonOption(),     sinceOption(),     reasonOption()};
}

QList<Command::Positional> RegistryCommand::positionalArguments() const
{
    return {{QStringLiteral("ACTION"), QStringLiteral("status, export, import LOG.csv or release MMSI."),
             QStringLiteral("status|export|import LOG.csv|release MMSI")}};
}

int RegistryCommand::execute(const Invocation &run) const
{
    const QStringList arguments = run.parser.positionalArguments();
    const QString action = arguments.value(0);
    // QStringList::value gives an empty string when there are no positional arguments, so a
    // missing action ends here. The matching below is exact and case-sensitive.
    if (action.isEmpty())
        return usage(run, run.text(CliText::RegistryNeedsAction));
    if (action == QLatin1String("status"))
        return status(run);
    if (action == QLatin1String("export"))
        return exportRows(run);
    if (action == QLatin1String("import"))
        return importLog(run);
    if (action == QLatin1String("release"))
        return release(run);
    return usage(run, run.text(CliText::UnknownAction).arg(action));
}

int RegistryCommand::status(const Invocation &run) const
{
    // status takes no second positional argument; the "needs action" text is reused to report one.
    if (run.parser.positionalArguments().size() > 1)
        return usage(run, run.text(CliText::RegistryNeedsAction));
    qint64 first = 1;
    qint64 last = LargestMmsi;
    // Each pair ties an option to the variable it fills, so both bounds go through the same check.
    // An unset option keeps its default of 1 or LargestMmsi.
    for (const auto &[option, value] : {std::pair{firstMmsiOption(), &first}, std::pair{lastMmsiOption(), &last}}) {
        if (!run.parser.isSet(option))
            continue;
        // Text that is not a number and a number outside 1..LargestMmsi both give the MmsiTooLarge
        // message with the raw text.
        if (!wholeNumber(run.parser.value(option), value) || *value < 1 || *value > LargestMmsi)
            return usage(run, run.text(CliText::MmsiTooLarge).arg(run.parser.value(option)));
    }
    // Example: --first-mmsi 500 --last-mmsi 300 stops here with 300 and 500 in the message. Equal
    // bounds are allowed.
    if (last < first)
        return usage(run, run.text(CliText::LastBelowFirst).arg(last).arg(first));

    Registry registry(registryLanguage(run.language));
    if (const int code = openRegistry(run, registry); code != ExitOk)
        return code;
    RegistryStatus status;
    QString error;
    if (!registry.status(first, last, &status, &error))
        return registryError(run, error);

    // One fixed order of states serves both the JSON counts and the text lines, so each of the
    // eight states is listed in both forms.
    const QList<UnitState> states = {UnitState::Verified, UnitState::Writing,     UnitState::UnitGone,
                                     UnitState::Mismatch, UnitState::WriteFailed, UnitState::ReadFailed,
                                     UnitState::NotSent,  UnitState::Released};
    if (run.parser.isSet(jsonOption())) {
        QJsonObject counts;
        for (UnitState state : states)
            counts.insert(unitStateWord(state), double(status.counts.value(state)));
        QJsonArray writing;
        for (const WritingRow &row : status.writing)
            writing.append(QJsonObject{{QStringLiteral("mmsi"), double(row.unit.mmsi)},
                                       {QStringLiteral("host"), row.unit.benchHost},
                                       {QStringLiteral("bench"), row.unit.benchName},
                                       {QStringLiteral("pid"), double(row.unit.pid)},
                                       {QStringLiteral("process"), processJson(row.process)},
                                       {QStringLiteral("port"), row.unit.port},
                                       {QStringLiteral("started"), row.unit.started.toString(Qt::ISODate)}});
        QJsonArray gone;
        for (const UnitRow &row : status.gone)
            gone.append(HeldText::json(row));
        QJsonObject object{{QStringLiteral("registry"), registry.display()},
                           {QStringLiteral("first"), double(first)},
                           {QStringLiteral("last"), double(last)},
                           {QStringLiteral("counts"), counts},
                           {QStringLiteral("writing"), writing},
                           {QStringLiteral("gone"), gone}};
        // nextFree is left out of the object when there is no free MMSI, rather than written as
        // null.
        if (status.nextFree)
            object.insert(QStringLiteral("nextFree"), double(*status.nextFree));
        run.out << QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)) << Qt::endl;
        return ExitOk;
    }

    run.out << run.text(CliText::RegistryIs).arg(registry.display()) << Qt::endl;
    run.out << run.text(CliText::StatusRange).arg(first).arg(last) << Qt::endl;
    for (UnitState state : states)
        run.out << QStringLiteral("  %1 %2").arg(unitStateWord(state), -13).arg(status.counts.value(state)) << Qt::endl;
    if (status.writing.isEmpty() && status.gone.isEmpty())
        run.out << run.text(CliText::NoStale) << Qt::endl;
    if (!status.writing.isEmpty()) {
        run.out << run.text(CliText::StaleHeader) << Qt::endl;
        for (const WritingRow &row : status.writing)
            run.out << run.text(CliText::StaleRow)
                           .arg(row.unit.mmsi)
                           .arg(row.unit.benchHost)
                           .arg(row.unit.pid)
                           .arg(processText(row.process, run.language))
                           .arg(row.unit.port, row.unit.started.toString(Qt::ISODate))
                    << Qt::endl;
    }
    if (!status.gone.isEmpty()) {
        run.out << run.text(HeldText::Header) << Qt::endl;
        for (const UnitRow &row : status.gone)
            run.out << HeldText::row(row, run.language) << Qt::endl;
    }
    // The hint is printed once, after both lists, whenever either list is non-empty.
    if (!status.writing.isEmpty() || !status.gone.isEmpty())
        run.out << run.text(CliText::StaleHint) << Qt::endl;
    if (status.nextFree)
        run.out << run.text(CliText::NextFree).arg(*status.nextFree) << Qt::endl;
    else
        run.out << run.text(CliText::NoneFree) << Qt::endl;
    return ExitOk;
}

int RegistryCommand::exportRows(const Invocation &run) const
{
    if (run.parser.positionalArguments().size() > 1)
        return usage(run, run.text(CliText::RegistryNeedsAction));
    // --csv only names the default, so giving it together with --json is refused rather than
    // letting one of them win.
    if (run.parser.isSet(csvOption()) && run.parser.isSet(jsonOption()))
        return usage(run, run.text(CliText::OneFormat));
    QDateTime since;
    if (run.parser.isSet(sinceOption())) {
        since = sinceTime(run.parser.value(sinceOption()));
        if (!since.isValid())
            return usage(run, run.text(CliText::BadSince));
    }
    Registry registry(registryLanguage(run.language));
    if (const int code = openRegistry(run, registry); code != ExitOk)
        return code;
    QByteArray csv;
    QString error;
    if (!registry.exportCsv(since, &csv, &error))
        return registryError(run, error);
    if (!run.parser.isSet(jsonOption())) {
        // Without --json the CSV goes out exactly as the registry produced it.
        run.out << QString::fromUtf8(csv) << Qt::flush;
        return ExitOk;
    }
    // The same rows as objects keyed by the CSV's columns.
    QList<Csv::Record> records;
    // For --json the CSV is parsed back. Its first record is the header, and each later record
    // becomes an object keyed by those column names.
    if (!Csv::parse(csv, &records, &error, registryLanguage(run.language)))
        return registryError(run, error);
    // An empty export has no header, so there are no columns and no rows and nothing is printed.
    const QStringList columns = records.isEmpty() ? QStringList() : records.takeFirst().fields;
    for (const Csv::Record &record : records) {
        QJsonObject object;
        for (int i = 0; i < columns.size(); ++i)
            object.insert(columns.at(i), record.fields.value(i));
        // Each object ends with a plain newline, and the stream is flushed once after the loop
        // rather than for each row.
        run.out << QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)) << '\n';
    }
    run.out << Qt::flush;
    return ExitOk;
}

int RegistryCommand::importLog(const Invocation &run) const
{
    const QStringList arguments = run.parser.positionalArguments();
    if (arguments.size() != 2)
        return usage(run, run.text(CliText::ImportNeedsFile));
    const QString path = arguments.at(1);
    const QFileInfo info(path);
    // The missing file is opened only to borrow the system's error text, so the message reads like
    // any other file error.
    if (!info.exists()) {
        QFile missing(path);
        missing.open(QIODevice::ReadOnly);
        return usage(run, QStringLiteral("%1: %2").arg(path, missing.errorString()));
    }
    // A named pipe would hold the import until something writes to it.
    if (!info.isFile())
        return usage(run, run.text(CliText::NotAFile).arg(path));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return usage(run, QStringLiteral("%1: %2").arg(path, file.errorString()));
    // The whole file is read before the registry is opened, so a log that cannot be read returns
    // before the registry is touched.
    const QByteArray content = file.readAll();

    Registry registry(registryLanguage(run.language));
    if (const int code = openRegistry(run, registry); code != ExitOk)
        return code;
    ImportSummary summary;
    QString error;
    // importCsv gets the path as well as the content. The counts in summary are printed only when
    // it succeeds.
    if (!registry.importCsv(content, path, &summary, &error))
        return registryError(run, error);
    run.out << run.text(CliText::Imported).arg(path).arg(summary.rows).arg(summary.verified).arg(summary.history)
            << Qt::endl;
    return ExitOk;
}

int RegistryCommand::release(const Invocation &run) const
{
    const QStringList arguments = run.parser.positionalArguments();
    qint64 mmsi = 0;
    // The checks run in this order: argument count, MMSI range, reason, and only then the
    // registry. A usage mistake therefore never opens the registry.
    if (arguments.size() != 2)
        return usage(run, run.text(CliText::ReleaseNeedsMmsi));
    if (!wholeNumber(arguments.at(1), &mmsi) || mmsi < 1 || mmsi > LargestMmsi)
        return usage(run, run.text(CliText::MmsiTooLarge).arg(arguments.at(1)));
    // The reason is trimmed, so a reason made only of spaces counts as missing.
    const QString reason = run.parser.value(reasonOption()).trimmed();
    if (reason.isEmpty())
        return usage(run, run.text(CliText::ReleaseNeedsReason));

    Registry registry(registryLanguage(run.language));
    if (const int code = openRegistry(run, registry); code != ExitOk)
        return code;
    // The same operator name goes to the registry and into the confirmation line.
    const QString who = operatorName();
    QString error;
    if (!registry.release(mmsi, who, reason, &error))
        return registryError(run, error);
    run.out << run.text(CliText::Released).arg(mmsi).arg(who, reason) << Qt::endl;
    return ExitOk;
}
