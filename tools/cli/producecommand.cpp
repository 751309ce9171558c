/*
 * Turns the produce command line into Production::Settings and starts the loop. execute refuses
 * everything it can check before the line is touched: the retired --log, a missing --profile or
 * --first-mmsi, the MMSI range and count, the bench name, the registry target and the profile.
 * Each of these refusals goes through run.refuse. Only after these checks does it install the
 * interrupt handlers and ignore SIGXFSZ, both for the length of the run. It then hands the
 * settings to a station when several bays are wanted, or else to a Production whose progress
 * ProductionText writes.
 */
#include "tools/cli/producecommand.h"

#include "registry/registrytarget.h"
#include "station/recordcheck.h"
#include "tools/cli/clitext.h"
#include "tools/cli/exitcodes.h"
#include "tools/cli/interrupt.h"
#include "tools/cli/production.h"
#include "tools/cli/productiontext.h"
#include "tools/cli/recordinput.h"
#include "tools/cli/registryoptions.h"
#include "tools/cli/stationview.h"

#include <QRegularExpression>

#include <algorithm>
#include <csignal>

namespace {

// The largest nine-digit number; the first MMSI, the last MMSI and the count are all bounded by
// it.
constexpr qint64 LargestMmsi = 999999999;
// Counted in QChar units, so a character outside the Basic Multilingual Plane counts as two.
constexpr int BenchNameCharacters = 64;

QCommandLineOption profileOption()
{
    return QCommandLineOption(QStringLiteral("profile"),
                              QStringLiteral("The configuration to write, JSON as read prints it; its mmsi and name "
                                             "are not used. Without vendorId, modelCode and serialNumber each unit "
                                             "keeps its own."),
                              QStringLiteral("FILE"));
}

QCommandLineOption firstMmsiOption()
{
    return QCommandLineOption(QStringLiteral("first-mmsi"),
                              QStringLiteral("The lowest MMSI to give: each unit gets the lowest MMSI from here that "
                                             "the registry holds free."),
                              QStringLiteral("N"));
}

QCommandLineOption lastMmsiOption()
{
    return QCommandLineOption(QStringLiteral("last-mmsi"),
                              QStringLiteral("The highest MMSI to give (default 999999999)."), QStringLiteral("M"));
}

QCommandLineOption countOption()
{
    return QCommandLineOption(QStringLiteral("count"),
                              QStringLiteral("Stop after K verified units (default: until q or Ctrl+C)."),
                              QStringLiteral("K"));
}

QCommandLineOption benchOption()
{
    return QCommandLineOption(QStringLiteral("bench"),
                              QStringLiteral("A name for this bench, recorded with every unit beside the host name."),
                              QStringLiteral("NAME"));
}

QCommandLineOption logOption()
{
    return QCommandLineOption(QStringLiteral("log"),
                              QStringLiteral("No longer taken: the registry is the record (see registry import and "
                                             "registry export)."),
                              QStringLiteral("FILE.csv"));
}

QCommandLineOption yesOption()
{
    return QCommandLineOption(QStringLiteral("yes"), QStringLiteral("Go on to the next unit without asking; stop at "
                                                                    "the first unit that fails."));
}

QCommandLineOption reprogramOption()
{
    return QCommandLineOption(QStringLiteral("reprogram"),
                              QStringLiteral("Program a unit that the registry records as verified again, with a new "
                                             "MMSI; its old MMSI stays taken."));
}

QCommandLineOption jsonOption()
{
    return QCommandLineOption(QStringLiteral("json"),
                              QStringLiteral("One JSON object per line on standard output for each event and unit; "
                                             "the text for people goes to standard error."));
}

// The digits only: no sign, no space, no line break.
bool wholeNumber(const QString &text, qint64 *value)
{
    // The pattern is anchored, so "12 " or "+5" fail. At most 18 digits keeps toLongLong inside
    // qint64, whose maximum has 19 digits, so an overlong number is refused and cannot overflow.
    static const QRegularExpression digits(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{1,18}")));
    if (!digits.match(text).hasMatch())
        return false;
    *value = text.toLongLong();
    return true;
}

bool benchNameAllowed(const QString &name)
{
    // An empty name passes. Any Other_Control character, such as a tab or a line break, refuses
    // the name.
    return name.size() <= BenchNameCharacters &&
           std::none_of(name.begin(), name.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

// The profile from --profile, checked as every unit will carry it; its errors when it cannot be.
// `keepVendorSerial`: the profile gives no vendor fields, and each unit keeps its own.
QStringList readProfile(const Invocation &run, qint64 firstMmsi, ConfigRecord *profile, bool *keepVendorSerial)
{
    ParsedRecord parsed = readRecordFile(run.parser.value(profileOption()), run.input, run.language);
    // An unreadable file returns only its read errors; the field checks below run only on a
    // readable record.
    if (!parsed.readable)
        return parsed.errors;
    const QVector<Field> vendorFields = {Field::VendorId, Field::ModelCode, Field::SerialNumber};
    const int vendorGiven =
        int(std::count_if(vendorFields.begin(), vendorFields.end(), [&](Field f) { return parsed.given.contains(f); }));
    // Vendor fields are all or none: giving one or two of the three is an error. Checking goes on,
    // so that every error is reported together.
    if (vendorGiven != 0 && vendorGiven != vendorFields.size())
        parsed.errors << run.text(CliText::VendorInPart);
    QVector<Field> required = {Field::Interval,   Field::ShipType,   Field::CallSign,  Field::ReferenceA,
                               Field::ReferenceB, Field::ReferenceC, Field::ReferenceD};
    // Vendor fields that are given are required as a set, so missingFields also names the absent
    // ones.
    if (vendorGiven != 0)
        required << vendorFields;
    parsed.errors << missingFields(parsed.given, required, run.language);

    // The profile is checked with the first unit's MMSI and name, as every unit will carry them.
    parsed.record.mmsi = QString::number(firstMmsi);
    // For example, a first MMSI of 123456789 gives the mmsi "123456789" and the same name.
    // left(20) bounds the name, though a nine-digit MMSI never reaches it.
    parsed.record.name = parsed.record.mmsi.left(20);
    *keepVendorSerial = vendorGiven == 0;
    // With no vendor fields given, the three are set to fixed values so that fieldErrors can check
    // the rest of the record. The flag tells the job to leave each unit's own vendor fields.
    if (*keepVendorSerial) {
        parsed.record.vendorId.clear();
        parsed.record.modelCode = QStringLiteral("0");
        parsed.record.serialNumber = QStringLiteral("0");
    }
    parsed.errors << fieldErrors(parsed.record, run.language);
    if (!parsed.errors.isEmpty())
        return parsed.errors;
    // This is only a notice: a profile's mmsi or name is overwritten, not refused.
    if (parsed.given.contains(Field::Mmsi) || parsed.given.contains(Field::Name))
        run.err << run.text(CliText::ProfileReplaces) << Qt::endl;
    *profile = parsed.record;
    return {};
}

// The MMSI range and the count, or why they cannot be.
QStringList readRange(const Invocation &run, UnitJob *job, int *count)
{
    const auto notNumber = [&](const QString &option) {
        return QStringList{run.text(CliText::NotWholeNumber).arg(QStringLiteral("--") + option)};
    };
    if (!wholeNumber(run.parser.value(firstMmsiOption()), &job->firstMmsi))
        return notNumber(QStringLiteral("first-mmsi"));
    // Only 1 to 999999999 is accepted; 0 and 1000000000 are both refused with MmsiTooLarge.
    if (job->firstMmsi < 1 || job->firstMmsi > LargestMmsi)
        return {run.text(CliText::MmsiTooLarge).arg(job->firstMmsi)};
    const bool lastGiven = run.parser.isSet(lastMmsiOption());
    // Without --last-mmsi the range runs to the largest MMSI.
    job->lastMmsi = LargestMmsi;
    if (lastGiven) {
        if (!wholeNumber(run.parser.value(lastMmsiOption()), &job->lastMmsi))
            return notNumber(QStringLiteral("last-mmsi"));
        if (job->lastMmsi > LargestMmsi)
            return {run.text(CliText::MmsiTooLarge).arg(job->lastMmsi)};
        if (job->lastMmsi < job->firstMmsi)
            return {run.text(CliText::LastBelowFirst).arg(job->lastMmsi).arg(job->firstMmsi)};
    }
    qint64 units = 0;
    // Without --count, units stays 0, which Settings reads as no limit. A given count must be 1 to
    // 999999999, so the int cast below cannot overflow.
    if (run.parser.isSet(countOption()) &&
        (!wholeNumber(run.parser.value(countOption()), &units) || units < 1 || units > LargestMmsi))
        return {run.text(CliText::BadCount)};
    *count = int(units);
    // With --count the whole run is known: refuse it before the first unit rather than halfway.
    const qint64 lastNeeded = job->firstMmsi + qMax<qint64>(units, 1) - 1;
    if (lastNeeded > job->lastMmsi) {
        // With no --last-mmsi the bound is 999999999, so the message names the MMSI that would
        // exceed it: first 999999998 with count 5 gives 1000000002.
        if (!lastGiven)
            return {run.text(CliText::MmsiTooLarge).arg(lastNeeded)};
        return {run.text(CliText::RangeTooSmall).arg(job->firstMmsi).arg(job->lastMmsi).arg(units)};
    }
    return {};
}

// A file size limit makes a write fail with an error the registry reports, instead of killing
// the process between a claim and its frame.
class FileSizeSignalIgnored
{
public:
    FileSizeSignalIgnored() { previous = std::signal(SIGXFSZ, SIG_IGN); }
    ~FileSizeSignalIgnored() { std::signal(SIGXFSZ, previous); }
    FileSizeSignalIgnored(const FileSizeSignalIgnored &) = delete;
    FileSizeSignalIgnored &operator=(const FileSizeSignalIgnored &) = delete;

private:
    // Holds the disposition that was in place before, which the destructor puts back.
    void (*previous)(int) = SIG_DFL;
};

} // namespace

QString ProduceCommand::summary() const
{
    return QStringLiteral("Program many locators in a row: free MMSIs from the registry, each verified and recorded");
}

QString ProduceCommand::description() const
{
    return QStringLiteral(
        "For each unit: waits for a locator to answer, reads it (a unit that the registry records as verified is "
        "not programmed again), claims the lowest free MMSI in the registry, writes the profile with it (the name "
        "follows the MMSI), reads it back and compares every field, and records the result. Between units it asks "
        "for the next locator (Enter goes on, q stops) unless --yes. Ctrl+C while waiting stops at once; during a "
        "unit, the unit is finished and recorded first.");
}

QList<QCommandLineOption> ProduceCommand::options() const
{
    return {CliOptions::password(), profileOption(),  firstMmsiOption(), lastMmsiOption(),
            countOption(),          registryOption(), benchOption(),     yesOption(),
            reprogramOption(),      jsonOption(),     logOption(),       stationPortsOption()};
}

int ProduceCommand::execute(const Invocation &run) const
{
    // --log is declared only to be refused, with its own message.
    if (run.parser.isSet(logOption()))
        return run.refuse({run.text(CliText::LogRefused)});
    // The first missing option refuses the run and is named by its first name.
    for (const QCommandLineOption &required : {profileOption(), firstMmsiOption()}) {
        if (!run.parser.isSet(required))
            return run.refuse({run.text(CliText::NeedsOption).arg(name(), required.names().first())});
    }
    Production::Settings settings;
    settings.language = run.language;
    // The range is read first because readProfile checks the record with the first MMSI.
    if (const QStringList errors = readRange(run, &settings.job, &settings.count); !errors.isEmpty())
        return run.refuse(errors);
    settings.job.benchName = run.parser.value(benchOption());
    if (!benchNameAllowed(settings.job.benchName))
        return run.refuse({run.text(CliText::BenchName)});
    QString error;
    const std::optional<RegistryTarget> target = registryTarget(run, &error);
    if (!target)
        return run.refuse({error});
    settings.registry = *target;
    const QStringList errors =
        readProfile(run, settings.job.firstMmsi, &settings.job.profile, &settings.job.keepVendorSerial);
    if (!errors.isEmpty())
        return run.refuse(errors);

    settings.job.password = run.password;
    settings.job.reprogram = run.parser.isSet(reprogramOption());
    settings.port = run.port;
    // With --yes there is no prompt between units, and Production stops at the first unit that
    // does not verify.
    settings.ask = !run.parser.isSet(yesOption());

    // Both scopes last until execute returns and cover only the station path and the loop. A
    // refusal above leaves the process's signal handling untouched.
    Interrupt::Scope interrupts;
    FileSizeSignalIgnored fileSize;
    // Several bays: a station, with no prompt between units.
    if (wantsStation(run))
        return produceOnStation(run, settings, run.parser.isSet(jsonOption()));
    // The same --json flag chooses JSON on standard output for either path.
    ProductionText text(settings, run.out, run.err, run.input, run.parser.isSet(jsonOption()));
    Production production(settings, text);
    return production.run();
}
