#include "tools/cli/producecommand.h"

#include "tools/cli/clitext.h"
#include "tools/cli/exitcodes.h"
#include "tools/cli/interrupt.h"
#include "tools/cli/production.h"
#include "tools/cli/productiontext.h"
#include "tools/cli/recordcheck.h"
#include "tools/cli/recordinput.h"

#include <algorithm>

namespace {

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
    return QCommandLineOption(QStringLiteral("first-mmsi"), QStringLiteral("The MMSI of the first unit."),
                              QStringLiteral("N"));
}

QCommandLineOption countOption()
{
    return QCommandLineOption(QStringLiteral("count"),
                              QStringLiteral("Stop after K verified units (default: until q or Ctrl+C)."),
                              QStringLiteral("K"));
}

QCommandLineOption logOption()
{
    return QCommandLineOption(QStringLiteral("log"),
                              QStringLiteral("The production log (CSV), created or appended to. MMSIs it records as "
                                             "written are refused."),
                              QStringLiteral("FILE.csv"));
}

QCommandLineOption yesOption()
{
    return QCommandLineOption(QStringLiteral("yes"), QStringLiteral("Go on to the next unit without asking; stop at "
                                                                    "the first unit that fails."));
}

bool wholeNumber(const QString &text, qint64 *value)
{
    bool ok = false;
    *value = text.toLongLong(&ok);
    return ok && !text.isEmpty() && text.at(0).isDigit() && *value >= 0;
}

// The profile from --profile, checked as every unit will carry it; its errors when it cannot be.
// `keepVendorSerial`: the profile gives no vendor fields, and each unit keeps its own.
QStringList readProfile(const Invocation &run, qint64 firstMmsi, ConfigRecord *profile, bool *keepVendorSerial)
{
    ParsedRecord parsed = readRecordFile(run.parser.value(profileOption()), run.input, run.language);
    if (!parsed.readable)
        return parsed.errors;
    const QVector<Field> vendorFields = {Field::VendorId, Field::ModelCode, Field::SerialNumber};
    const int vendorGiven =
        int(std::count_if(vendorFields.begin(), vendorFields.end(), [&](Field f) { return parsed.given.contains(f); }));
    if (vendorGiven != 0 && vendorGiven != vendorFields.size())
        parsed.errors << QStringLiteral("give vendorId, modelCode and serialNumber together, or none of them (each "
                                        "unit then keeps its own)");
    QVector<Field> required = {Field::Interval,   Field::ShipType,   Field::CallSign,  Field::ReferenceA,
                               Field::ReferenceB, Field::ReferenceC, Field::ReferenceD};
    if (vendorGiven != 0)
        required << vendorFields;
    parsed.errors << missingFields(parsed.given, required, run.language);

    // The profile is checked with the first unit's MMSI and name, as every unit will carry them.
    parsed.record.mmsi = QString::number(firstMmsi);
    parsed.record.name = parsed.record.mmsi.left(20);
    *keepVendorSerial = vendorGiven == 0;
    if (*keepVendorSerial) {
        parsed.record.vendorId.clear();
        parsed.record.modelCode = QStringLiteral("0");
        parsed.record.serialNumber = QStringLiteral("0");
    }
    parsed.errors << fieldErrors(parsed.record, run.language);
    if (!parsed.errors.isEmpty())
        return parsed.errors;
    if (parsed.given.contains(Field::Mmsi) || parsed.given.contains(Field::Name))
        run.err << run.text(CliText::ProfileReplaces) << Qt::endl;
    *profile = parsed.record;
    return {};
}

} // namespace

QString ProduceCommand::summary() const
{
    return QStringLiteral("Program many locators in a row: consecutive MMSIs, each verified and logged");
}

QString ProduceCommand::description() const
{
    return QStringLiteral("For each unit: waits for a locator to answer, writes the profile with the next MMSI (the "
                          "name follows the MMSI), reads it back and compares every field, and appends one row to "
                          "the log. The MMSI advances only after a verified write. Between units it asks for the "
                          "next locator (Enter goes on, q stops) unless --yes. Ctrl+C while waiting stops at once; "
                          "during a unit, the unit is finished and logged first.");
}

QList<QCommandLineOption> ProduceCommand::options() const
{
    return {CliOptions::password(), profileOption(), firstMmsiOption(), countOption(), logOption(), yesOption()};
}

int ProduceCommand::execute(const Invocation &run) const
{
    for (const QCommandLineOption &required : {profileOption(), firstMmsiOption(), logOption()}) {
        if (!run.parser.isSet(required))
            return run.refuse({QStringLiteral("produce needs --%1").arg(required.names().first())});
    }
    Production::Settings settings;
    qint64 count = 0;
    if (!wholeNumber(run.parser.value(firstMmsiOption()), &settings.firstMmsi))
        return run.refuse({run.text(CliText::NotWholeNumber).arg(QStringLiteral("--first-mmsi"))});
    if (run.parser.isSet(countOption()) && (!wholeNumber(run.parser.value(countOption()), &count) || count < 1))
        return run.refuse({QStringLiteral("--count: give a number of units, 1 or more")});
    const QStringList errors = readProfile(run, settings.firstMmsi, &settings.profile, &settings.keepVendorSerial);
    if (!errors.isEmpty())
        return run.refuse(errors);

    const QString port = run.parser.value(CliOptions::port());
    settings.count = int(qMin<qint64>(count, 1000000000));
    settings.logPath = run.parser.value(logOption());
    settings.password = run.password;
    settings.portLabel = port.isEmpty() ? QStringLiteral("auto") : port;
    settings.ask = !run.parser.isSet(yesOption());

    Interrupt::Scope interrupts;
    ProductionText text(settings, run.language, run.out, run.err, run.input);
    Production production(settings, text);
    return production.run();
}
