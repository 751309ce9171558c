// tidemark-cli as a user runs it: the real executable, a real QSerialPort inside it, and a
// simulated locator at the far end of a pseudo-terminal in this process.

#include "protocol/record.h"
#include "support/records.h"
#include "tools/sim/simlocator.h"

#include <QLoggingCategory>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>

namespace {

const QString CliPath = QStringLiteral(TIDEMARK_CLI_PATH);

enum ExitCode { Ok = 0, NoLocator = 2, WrongPassword = 3, Failed = 4, Mismatch = 5, Usage = 64, Interrupted = 130 };

// How the simulated locator misbehaves for a row.
enum class Setup { Answers, Silent, ReadReplyCut, SilentOnWrite, StoresWrongByte };

struct Run
{
    int exitCode = -1;
    QString out;
    QString err;
};

ConfigRecord storedRecord(const QByteArray &bytes)
{
    return decodeReadReply(QString::fromLatin1("2540" + bytes.toHex()));
}

// sampleRecord() as read prints it: the JSON that scripts keep and edit.
const QByteArray SampleJson = R"({
  "mmsi": 412345678,
  "name": "NET 7 @SEA",
  "intervalSeconds": 270,
  "shipType": 30,
  "callSign": "BQ42",
  "vendorId": "TMK",
  "modelCode": 5,
  "serialNumber": 54321,
  "referenceA": 10,
  "referenceB": 20,
  "referenceC": 5,
  "referenceD": 6
}
)";

// A production profile: no vendor fields, so each unit keeps its own.
const QByteArray ProfileJson = R"({"intervalSeconds": 60, "shipType": 30, "callSign": "BQ42",
  "referenceA": 1, "referenceB": 2, "referenceC": 3, "referenceD": 4})";

QStringList logRows(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString content = QString::fromUtf8(file.readAll());
    // No half line, ever: the file ends with the end of its last row.
    if (!content.isEmpty() && !content.endsWith(QLatin1Char('\n')))
        return {QStringLiteral("half line: ") + content.section(QLatin1Char('\n'), -1)};
    QStringList lines = content.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (!lines.isEmpty() && lines.first() == QLatin1String("time_utc,mmsi,vendor_serial,port,result,mismatched_fields"))
        lines.removeFirst();
    return lines;
}

// "mmsi result mismatched" of each row, without the time.
QStringList logSummary(const QString &path)
{
    QStringList summary;
    for (const QString &row : logRows(path)) {
        const QStringList columns = row.split(QLatin1Char(','));
        if (columns.size() != 6) {
            summary << QStringLiteral("bad row: ") + row;
            continue;
        }
        summary << QStringList{columns.at(1), columns.at(4), columns.at(5)}.join(QLatin1Char(' ')).trimmed();
    }
    return summary;
}

} // namespace

Q_DECLARE_METATYPE(Setup)

class tst_Cli : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void deviceCommands_data();
    void deviceCommands();
    void readPrintsWhatWriteTakes_data();
    void readPrintsWhatWriteTakes();
    void writeFromFieldOptions();
    void refusedBeforeAnythingIsSent_data();
    void refusedBeforeAnythingIsSent();
    void produceVerifiesEveryUnit();
    void produceMismatchKeepsTheMmsi_data();
    void produceMismatchKeepsTheMmsi();
    void rerunRefusesWrittenMmsis_data();
    void rerunRefusesWrittenMmsis();
    void interruptFinishesTheUnit();

private:
    Run cli(QStringList arguments, const QByteArray &input = {});
    QString file(const QString &name, const QByteArray &content);
    QStringList produceArguments(qint64 firstMmsi, int count) const;
    void apply(Setup setup);

    std::unique_ptr<SimLocator> sim;
    std::unique_ptr<QTemporaryDir> dir;
    QString logPath;
    QProcess *running = nullptr;
};

void tst_Cli::init()
{
    // The record decoder's developer traces, in this process.
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    QVERIFY2(QFileInfo(CliPath).isExecutable(), qPrintable(CliPath + " is not built"));
    sim = std::make_unique<SimLocator>();
    QVERIFY2(sim->isOpen(), qPrintable(sim->errorString()));
    dir = std::make_unique<QTemporaryDir>();
    logPath = dir->filePath(QStringLiteral("units.csv"));
}

void tst_Cli::cleanup()
{
    sim.reset();
    dir.reset();
}

// Runs the program against the simulated locator, which answers from this process's event loop.
Run tst_Cli::cli(QStringList arguments, const QByteArray &input)
{
    if (!arguments.isEmpty() && !arguments.contains(QLatin1String("--port")))
        arguments << QStringLiteral("--port") << sim->portName();
    QProcess process;
    process.start(CliPath, arguments);
    if (!process.waitForStarted())
        return {};
    running = &process;
    process.write(input);
    process.closeWriteChannel(); // a prompt without an answer reads the end of input
    QElapsedTimer clock;
    clock.start();
    while (process.state() != QProcess::NotRunning && clock.elapsed() < 60000)
        QTest::qWait(10);
    running = nullptr;
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

QString tst_Cli::file(const QString &name, const QByteArray &content)
{
    const QString path = dir->filePath(name);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(content);
    return path;
}

QStringList tst_Cli::produceArguments(qint64 firstMmsi, int count) const
{
    QStringList arguments = {QStringLiteral("produce"),
                             QStringLiteral("--profile"),
                             dir->filePath("profile.json"),
                             QStringLiteral("--first-mmsi"),
                             QString::number(firstMmsi),
                             QStringLiteral("--log"),
                             logPath};
    if (count > 0)
        arguments << QStringLiteral("--count") << QString::number(count);
    return arguments;
}

void tst_Cli::apply(Setup setup)
{
    switch (setup) {
    case Setup::Answers:
        break;
    case Setup::Silent:
        sim->setFault(SimLocator::Fault::Silent);
        break;
    case Setup::ReadReplyCut:
        // The 3-byte password replies pass whole; the 44-byte record does not.
        sim->setFault(SimLocator::Fault::Truncated, 20);
        break;
    case Setup::SilentOnWrite:
        connect(sim.get(), &SimLocator::commandReceived, sim.get(), [this](const QByteArray &command) {
            if (quint8(command.at(0)) == 0x55)
                sim->setFault(SimLocator::Fault::Silent);
        });
        break;
    case Setup::StoresWrongByte:
        sim->setCorruptStoredByte(1); // the MMSI's lowest byte
        break;
    }
}

void tst_Cli::deviceCommands_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("locatorPassword");
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QByteArray>("passwordAfter");

    const QStringList read = {"read", "--password", "111111"};
    const QStringList write = {"write", "@record", "--password", "111111"};
    const QByteArray pw = "111111";

    QTest::newRow("read") << read << pw << Setup::Answers << int(Ok) << "Read the data successfully!" << pw;
    QTest::newRow("read, wrong password") << read << QByteArray("222222") << Setup::Answers << int(WrongPassword)
                                          << "Error Password!" << QByteArray("222222");
    QTest::newRow("read, no locator") << read << pw << Setup::Silent << int(NoLocator) << "Can not find Net locator!"
                                      << pw;
    QTest::newRow("read, reply cut short")
        << read << pw << Setup::ReadReplyCut << int(Failed) << "Failed to read data!" << pw;
    QTest::newRow("read, in Chinese") << (read + QStringList{"--lang", "zh"}) << QByteArray("222222") << Setup::Answers
                                      << int(WrongPassword) << "失败：密码错误！" << QByteArray("222222");

    QTest::newRow("write") << write << pw << Setup::Answers << int(Ok) << "Write the data successfully!" << pw;
    QTest::newRow("write, wrong password") << write << QByteArray("222222") << Setup::Answers << int(WrongPassword)
                                           << "Error Password!" << QByteArray("222222");
    QTest::newRow("write, no locator") << write << pw << Setup::Silent << int(NoLocator) << "Can not find Net locator!"
                                       << pw;
    QTest::newRow("write, not acknowledged")
        << write << pw << Setup::SilentOnWrite << int(Failed) << "Failed to write data!" << pw;
    QTest::newRow("write, acknowledged but not read back")
        << write << pw << Setup::ReadReplyCut << int(Failed) << "could not be read back" << pw;
    QTest::newRow("write, locator stores a wrong byte")
        << write << pw << Setup::StoresWrongByte << int(Mismatch) << "Verification failed" << pw;
    QTest::newRow("write, MMSI of five digits is written with a warning")
        << (write + QStringList{"--mmsi", "12345"}) << pw << Setup::Answers << int(Ok) << "does not have nine digits"
        << pw;

    const QStringList set = {"set-password", "--password", "111111", "--new-password", "345678"};
    QTest::newRow("set-password") << set << pw << Setup::Answers << int(Ok) << "Set the password successfully!"
                                  << QByteArray("345678");
    QTest::newRow("set-password, wrong old password")
        << set << QByteArray("222222") << Setup::Answers << int(WrongPassword) << "Error Password!"
        << QByteArray("222222");
    QTest::newRow("set-password, no locator")
        << set << pw << Setup::Silent << int(NoLocator) << "Can not find Net locator!" << pw;

    const QStringList clear = {"clear-password", "--password", "111111"};
    QTest::newRow("clear-password") << clear << pw << Setup::Answers << int(Ok) << "Clear the password successfully!"
                                    << QByteArray("000000");
    QTest::newRow("clear-password, wrong old password")
        << clear << QByteArray("222222") << Setup::Answers << int(WrongPassword) << "Error Password!"
        << QByteArray("222222");
    QTest::newRow("clear-password, in Chinese")
        << (clear + QStringList{"--lang", "zh"}) << QByteArray("222222") << Setup::Answers << int(WrongPassword)
        << "失败：原密码错误！" << QByteArray("222222");

    // Usage errors: nothing reaches the locator.
    QTest::newRow("unknown command") << QStringList{"erase"} << pw << Setup::Answers << int(Usage) << "unknown command"
                                     << pw;
    QTest::newRow("password of seven digits, which the locator would get cut to six")
        << QStringList{"set-password", "--password", "111111", "--new-password", "1234567"} << pw << Setup::Answers
        << int(Usage) << "at most 6 digits" << pw;
    QTest::newRow("set-password without a new password") << QStringList{"set-password", "--password", "111111"} << pw
                                                         << Setup::Answers << int(Usage) << "--new-password" << pw;
    QTest::newRow("unknown option") << QStringList{"read", "--colour"} << pw << Setup::Answers << int(Usage)
                                    << "Unknown option" << pw;
}

void tst_Cli::deviceCommands()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, locatorPassword);
    QFETCH(Setup, setup);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    QFETCH(QByteArray, passwordAfter);

    sim->setPassword(locatorPassword);
    apply(setup);
    arguments.replaceInStrings(QStringLiteral("@record"), file(QStringLiteral("record.json"), SampleJson));

    const Run run = cli(arguments);
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    QCOMPARE(sim->password(), passwordAfter);
    if (exitCode == Usage)
        QVERIFY(sim->received().isEmpty());
    if (exitCode == Ok && arguments.first() == QLatin1String("write")) {
        ConfigRecord expected = sampleRecord();
        if (arguments.contains(QLatin1String("--mmsi")))
            expected.mmsi = arguments.at(arguments.indexOf(QLatin1String("--mmsi")) + 1);
        QCOMPARE(sim->record(), recordBytes(expected));
    }
}

void tst_Cli::readPrintsWhatWriteTakes_data()
{
    QTest::addColumn<QByteArray>("record");

    QTest::newRow("programmed unit") << recordBytes(sampleRecord());
    ConfigRecord largest = sampleRecord();
    largest.mmsi = "999999999";
    largest.name = "@ABCDEFGHIJKLMNOPQR_";
    largest.intervalIndex = 19;
    largest.shipType = 255;
    largest.callSign = "ZZ99999";
    largest.vendorId = "ZZZ";
    largest.modelCode = "15";
    largest.serialNumber = "1048575";
    largest.a = largest.b = "511";
    largest.c = largest.d = "63";
    QTest::newRow("largest values, longest texts") << recordBytes(largest);
    // Interval code 0 selects no item; read prints null, write sends code 0 again.
    ConfigRecord noInterval = sampleRecord();
    noInterval.intervalIndex = -1;
    noInterval.name = "\"QUOTED\" \\ NAME";
    QTest::newRow("no TX interval, quotes in the name") << recordBytes(noInterval);
}

void tst_Cli::readPrintsWhatWriteTakes()
{
    QFETCH(QByteArray, record);
    sim->setRecord(record);

    const Run read = cli({"read"});
    QCOMPARE(read.exitCode, int(Ok));

    sim->setRecord(SimLocator::defaultRecord());
    const Run write = cli({"write", "-"}, read.out.toUtf8());
    QVERIFY2(write.exitCode == Ok, qPrintable(write.err));
    QCOMPARE(sim->record().toHex(), record.toHex());
}

void tst_Cli::writeFromFieldOptions()
{
    // Each field option replaces that field of the JSON; alone, they must give every field.
    const Run over = cli({"write", file("record.json", SampleJson), "--name", "OTHER NAME", "--reference-b", "0"});
    QVERIFY2(over.exitCode == Ok, qPrintable(over.err));
    ConfigRecord expected = sampleRecord();
    expected.name = "OTHER NAME";
    expected.b = "0";
    QCOMPARE(sim->record().toHex(), recordBytes(expected).toHex());

    const Run options =
        cli({"write", "--mmsi",        "412345678", "--name",          "NET 7 @SEA", "--interval-seconds",
             "270",   "--ship-type",   "30",        "--call-sign",     "BQ42",       "--vendor-id",
             "TMK",   "--model-code",  "5",         "--serial-number", "54321",      "--reference-a",
             "10",    "--reference-b", "20",        "--reference-c",   "5",          "--reference-d",
             "6"});
    QVERIFY2(options.exitCode == Ok, qPrintable(options.err));
    QCOMPARE(sim->record().toHex(), recordBytes(sampleRecord()).toHex());
}

void tst_Cli::refusedBeforeAnythingIsSent_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("error");

    const auto with = [](QByteArray json, const char *from, const char *to) { return json.replace(from, to); };
    QTest::newRow("write: B out of range") << "write" << with(SampleJson, "\"referenceB\": 20", "\"referenceB\": 600")
                                           << QStringList() << "referenceB: Reference point B(m) out of range (0-511)!";
    QTest::newRow("write: option out of range")
        << "write" << SampleJson << QStringList{"--serial-number", "1048576"} << "serialNumber: VendorNum out of range";
    QTest::newRow("write: MMSI of ten digits")
        << "write" << with(SampleJson, "412345678", "4123456789") << QStringList() << "mmsi: MMSI out of range";
    QTest::newRow("write: lower case in the name")
        << "write" << with(SampleJson, "NET 7 @SEA", "net") << QStringList() << "name: at most 20 characters";
    QTest::newRow("write: name of 21 characters") << "write" << with(SampleJson, "NET 7 @SEA", "NET 7 @SEA NET 7 @SEA")
                                                  << QStringList() << "name: at most 20 characters";
    QTest::newRow("write: space in the call sign")
        << "write" << with(SampleJson, "BQ42", "BQ 42") << QStringList() << "callSign: at most 7";
    QTest::newRow("write: digit in the vendor ID")
        << "write" << with(SampleJson, "TMK", "TM1") << QStringList() << "vendorId: at most 3 capital letters";
    QTest::newRow("write: interval not a multiple of 30 s")
        << "write" << with(SampleJson, "270", "45") << QStringList() << "intervalSeconds: must be a multiple of 30";
    QTest::newRow("write: number as text") << "write" << with(SampleJson, "\"shipType\": 30", "\"shipType\": \"30\"")
                                           << QStringList() << "shipType: must be a whole number";
    QTest::newRow("write: misspelt key") << "write" << with(SampleJson, "shipType", "shiptype") << QStringList()
                                         << "unknown field \"shiptype\"";
    QTest::newRow("write: field left out") << "write" << with(SampleJson, "\"referenceD\": 6", "\"referenceA\": 10")
                                           << QStringList() << "missing fields: referenceD";
    QTest::newRow("write: malformed JSON") << "write" << SampleJson.left(40) << QStringList() << "not valid JSON";
    QTest::newRow("write: in Chinese") << "write" << with(SampleJson, "\"referenceC\": 5", "\"referenceC\": 64")
                                       << QStringList{"--lang", "zh"}
                                       << "referenceC：天线位置参考点C(m)超出范围（0-63）！";

    QTest::newRow("produce: malformed profile")
        << "produce" << QByteArray("{\"shipType\": 30,") << QStringList() << "not valid JSON";
    QTest::newRow("produce: profile field out of range")
        << "produce" << with(ProfileJson, "\"referenceC\": 3", "\"referenceC\": 64") << QStringList()
        << "referenceC: Reference point C(m) out of range (0-63)!";
    QTest::newRow("produce: profile field left out")
        << "produce" << with(ProfileJson, "\"callSign\": \"BQ42\",", "") << QStringList() << "missing fields: callSign";
    QTest::newRow("produce: vendor fields in part")
        << "produce" << with(ProfileJson, "\"shipType\"", "\"vendorId\": \"TMK\", \"shipType\"") << QStringList()
        << "give vendorId, modelCode and serialNumber together";
    QTest::newRow("produce: MMSIs run past 999999999")
        << "produce" << ProfileJson << QStringList{"--first-mmsi", "999999999", "--count", "2"}
        << "MMSI 1000000000 out of range";
}

void tst_Cli::refusedBeforeAnythingIsSent()
{
    QFETCH(QString, command);
    QFETCH(QByteArray, json);
    QFETCH(QStringList, options);
    QFETCH(QString, error);

    QStringList arguments;
    if (command == QLatin1String("write")) {
        arguments = QStringList{"write", file("record.json", json)} + options;
    } else {
        file("profile.json", json);
        arguments = produceArguments(412000001, 1) + QStringList{"--yes"} + options;
    }
    const Run run = cli(arguments);
    QCOMPARE(run.exitCode, int(Usage));
    QVERIFY2(run.err.contains(error), qPrintable(run.err));
    QVERIFY(sim->received().isEmpty());
    QVERIFY(!QFile::exists(logPath));
}

void tst_Cli::produceVerifiesEveryUnit()
{
    file("profile.json", ProfileJson);
    const Run run = cli(produceArguments(412000001, 3) << "--yes");
    QVERIFY2(run.exitCode == Ok, qPrintable(run.err));

    QCOMPARE(logSummary(logPath), (QStringList{"412000001 verified", "412000002 verified", "412000003 verified"}));
    // The unit keeps its own vendor ID (the profile gives none), and the log names it and the port.
    QVERIFY2(logRows(logPath).first().contains(",XY-15-1," + sim->portName() + ","),
             qPrintable(logRows(logPath).first()));
    QVERIFY2(run.out.contains("unit 3  verified 3/3  MMSI 412000003  verified"), qPrintable(run.out));

    const ConfigRecord stored = storedRecord(sim->record());
    QCOMPARE(stored.mmsi, QString("412000003"));
    QCOMPARE(stored.name, QString("412000003")); // the name follows the MMSI
    QCOMPARE(stored.callSign, QString("BQ42"));
    QCOMPARE(stored.vendorId, QString("XY"));
}

void tst_Cli::produceMismatchKeepsTheMmsi_data()
{
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QStringList>("rows");

    // With --yes the loop stops at the unit that failed.
    QTest::newRow("--yes") << true << QStringList{"412000001 mismatch mmsi"};
    // Asked for the next locator, the operator connects a good one: it gets the same MMSI.
    QTest::newRow("operator goes on") << false << QStringList{"412000001 mismatch mmsi", "412000001 verified"};
}

void tst_Cli::produceMismatchKeepsTheMmsi()
{
    QFETCH(bool, yes);
    QFETCH(QStringList, rows);

    file("profile.json", ProfileJson);
    // The first unit's memory stores a wrong byte; the next unit's (the second write) is sound.
    apply(Setup::StoresWrongByte);
    int writes = 0;
    connect(sim.get(), &SimLocator::commandReceived, sim.get(), [&](const QByteArray &command) {
        if (quint8(command.at(0)) == 0x55 && ++writes == 2)
            sim->setCorruptStoredByte(-1);
    });

    QStringList arguments = produceArguments(412000001, 1);
    if (yes)
        arguments << "--yes";
    const Run run = cli(arguments, "\n");
    QCOMPARE(run.exitCode, int(Mismatch));
    QCOMPARE(logSummary(logPath), rows);
    QVERIFY2(run.err.contains("Set this unit aside: it may carry MMSI 412000001"), qPrintable(run.err));
}

void tst_Cli::rerunRefusesWrittenMmsis_data()
{
    QTest::addColumn<qint64>("firstMmsi");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("exitCode");

    QTest::newRow("same first MMSI") << qint64(412000001) << 3 << int(Usage);
    QTest::newRow("last MMSI only") << qint64(412000003) << 1 << int(Usage);
    QTest::newRow("range reaching into the log") << qint64(411999999) << 3 << int(Usage);
    QTest::newRow("without --count, from a written MMSI") << qint64(412000002) << 0 << int(Usage);
    QTest::newRow("after the last written") << qint64(412000004) << 1 << int(Ok);
}

void tst_Cli::rerunRefusesWrittenMmsis()
{
    QFETCH(qint64, firstMmsi);
    QFETCH(int, count);
    QFETCH(int, exitCode);

    file("profile.json", ProfileJson);
    QCOMPARE(cli(produceArguments(412000001, 3) << "--yes").exitCode, int(Ok));
    const QStringList before = logSummary(logPath);
    sim->clearLog();

    const Run rerun = cli(produceArguments(firstMmsi, count) << "--yes");
    QCOMPARE(rerun.exitCode, exitCode);
    if (exitCode == Usage) {
        QVERIFY2(rerun.err.contains("already records MMSI") && rerun.err.contains("Next unused MMSI: 412000004"),
                 qPrintable(rerun.err));
        QVERIFY(sim->received().isEmpty());
        QCOMPARE(logSummary(logPath), before);
    } else {
        QCOMPARE(logSummary(logPath), before + QStringList{"412000004 verified"});
    }
}

void tst_Cli::interruptFinishesTheUnit()
{
    // Ctrl+C arrives while the second unit's frame is on its way: that unit is finished and
    // logged, and no later unit is started.
    file("profile.json", ProfileJson);
    int writes = 0;
    connect(sim.get(), &SimLocator::commandReceived, sim.get(), [&](const QByteArray &command) {
        if (quint8(command.at(0)) == 0x55 && ++writes == 2 && running)
            ::kill(pid_t(running->processId()), SIGINT);
    });

    const Run run = cli(produceArguments(412000001, 0) << "--yes");
    QCOMPARE(run.exitCode, int(Interrupted));
    QCOMPARE(writes, 2);
    QCOMPARE(logSummary(logPath), (QStringList{"412000001 verified", "412000002 verified"}));
    QCOMPARE(storedRecord(sim->record()).mmsi, QString("412000002"));
}

QTEST_GUILESS_MAIN(tst_Cli)
#include "tst_cli.moc"
