// tidemark-cli's commands, run in this process through Cli::run with the simulated locator at
// the far end of a pseudo-terminal: a real QSerialPort on each side, answered from this
// thread's event loop while the command waits. A few tests start the built program itself,
// for what only a process shows: its exit status, its standard input, and Ctrl+C.

#include "protocol/record.h"
#include "registry/csvlog.h"
#include "registry/registry.h"
#include "serial/serial.h"
#include "support/clirun.h"
#include "support/records.h"
#include "support/registryrows.h"
#include "tools/cli/cli.h"
#include "tools/sim/simlocator.h"

#include <QBuffer>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>
#include <sys/stat.h>

namespace {

// The built program's path, fixed when this test is compiled. init fails every test when nothing
// executable is there, so a missing build shows up at once as one clear failure rather than as odd
// exit codes from program().
const QString CliPath = QStringLiteral(TIDEMARK_CLI_PATH);

// The exit codes that the tests expect from the tool. Usage (64) and Interrupted (130) are also
// the two codes that the top-level help names on its last line.
enum ExitCode { Ok = 0, NoLocator = 2, WrongPassword = 3, Failed = 4, Mismatch = 5, Usage = 64, Interrupted = 130 };

// How the simulated locator misbehaves for a row.
enum class Setup { Answers, Silent, ReadReplyCut, SilentOnWrite, StoresWrongByte };

// Puts the 25 40 header of a read reply in front of the stored record bytes, so that the decoder
// reads a locator's memory just as it reads that locator's answer to a read.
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

// "mmsi state mismatched" of each row, in the order they were made.
QStringList registrySummary(const QString &path)
{
    // Each row becomes MMSI, state and mismatched fields (columns 1, 4 and 5). trimmed() drops the
    // trailing space when nothing mismatched. For example, a verified row reads "412000001
    // verified" and a failed one reads "412000001 mismatch mmsi".
    QStringList summary;
    for (const Csv::Record &row : registryRows(path))
        summary << QStringList{row.fields.value(1), row.fields.value(4), row.fields.value(5)}
                       .join(QLatin1Char(' '))
                       .trimmed();
    return summary;
}

// Returns an empty array both for a file that cannot be opened and for an empty file. Callers
// compare the result against content they know is not empty.
QByteArray fileContent(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Passing a null new action to sigaction only reads the current handler and leaves it as it is.
// This lets a test compare the handlers before and after a run without disturbing them.
sighandler_t disposition(int signal)
{
    struct sigaction current = {};
    sigaction(signal, nullptr, &current);
    return current.sa_handler;
}

} // namespace

// Lets Setup serve as a column type for QTest::addColumn and QFETCH in deviceCommands.
Q_DECLARE_METATYPE(Setup)

class TestCli : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init and cleanup around every test function and every data row. Each row
    // therefore gets a new simulated locator, a new temporary directory and a registry path that
    // does not exist yet.
    void init();
    void cleanup();

    void deviceCommands_data();
    void deviceCommands();
    void searchesWithoutPort();
    void readPrintsWhatWriteTakes_data();
    void readPrintsWhatWriteTakes();
    void writeFromFieldOptions();
    void refusedBeforeAnythingIsSent_data();
    void refusedBeforeAnythingIsSent();
    void usageRefused_data();
    void usageRefused();
    void help_data();
    void help();
    void produceVerifiesEveryUnit();
    void produceMismatchKeepsTheMmsi_data();
    void produceMismatchKeepsTheMmsi();
    void rerunSkipsVerifiedMmsis_data();
    void rerunSkipsVerifiedMmsis();
    void interruptStaysWithItsRun();

    // The built program.
    void programReads();
    void programHelp();
    void programAsksForTheNextUnit();
    void interruptFinishesTheUnit();

private:
    Run cli(QStringList arguments, const QByteArray &input = {});
    Run program(QStringList arguments, const QByteArray &input = {});
    QString file(const QString &name, const QByteArray &content);
    QStringList produceArguments(qint64 firstMmsi, int count) const;
    void apply(Setup setup);
    void withPort(QStringList &arguments) const;

    // Owned here and rebuilt by init for every row. Connections that apply() and the tests make on
    // it end when cleanup destroys it.
    std::unique_ptr<SimLocator> sim;
    std::unique_ptr<QTemporaryDir> dir;
    // Lies inside the temporary directory and is created only by a run that gets far enough. The
    // refusal tests check that it is still absent afterwards.
    QString registryPath;
    // Set only while program() waits for the child process, and null at every other time.
    // interruptFinishesTheUnit uses it to send the child its SIGINT.
    QProcess *running = nullptr;
};

// Turns off the default category's debug output for everything this process runs.
void TestCli::init()
{
    // The record decoder's developer traces, in this process.
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    // A failing QVERIFY2 in init stops the current test function before its body runs.
    QVERIFY2(QFileInfo(CliPath).isExecutable(), qPrintable(CliPath + " is not built"));
    sim = std::make_unique<SimLocator>();
    QVERIFY2(sim->isOpen(), qPrintable(sim->errorString()));
    dir = std::make_unique<QTemporaryDir>();
    registryPath = dir->filePath(QStringLiteral("registry.sqlite"));
}

void TestCli::cleanup()
{
    // Undoes the port lister that searchesWithoutPort installs, and does so before the simulator
    // it names goes away. Tearing down the directory afterwards removes the registry and every
    // file the test wrote.
    Serial::setPortLister({});
    sim.reset();
    dir.reset();
}

// The simulated locator's port, unless the arguments name one: right after the command, so
// that an option at the end that lacks its value is still seen to lack it.
void TestCli::withPort(QStringList &arguments) const
{
    // Inserts "--port" and the simulator's port right after the command. For example, {"write", F,
    // "--mmsi"} becomes {"write", "--port", P, F, "--mmsi"}, so "--mmsi" is still last and still
    // lacks its value. An empty list stays empty, so a run without any command keeps that shape.
    if (!arguments.isEmpty() && !arguments.contains(QLatin1String("--port")))
        arguments = arguments.mid(0, 1) + QStringList{QStringLiteral("--port"), sim->portName()} + arguments.mid(1);
}

// Runs a command in this process against the simulated locator, which answers from this
// thread's event loop while the command waits for its replies.
Run TestCli::cli(QStringList arguments, const QByteArray &input)
{
    withPort(arguments);
    return runCli(arguments, input);
}

// Runs the built program against the simulated locator.
Run TestCli::program(QStringList arguments, const QByteArray &input)
{
    // The child process gets the same port insertion that in-process runs get.
    withPort(arguments);
    QProcess process;
    process.start(CliPath, arguments);
    // If the process cannot start, the result is a Run with its defaults: exit code -1 and empty
    // output.
    if (!process.waitForStarted())
        return {};
    // Recorded only once the child has started, so a signal can reach a real process ID.
    running = &process;
    process.write(input);
    process.closeWriteChannel(); // a prompt without an answer reads the end of input
    QElapsedTimer clock;
    clock.start();
    // Polls with qWait rather than blocking in waitForFinished. The simulator answers from this
    // thread's event loop, so it must keep running while the child talks to it. The wait gives up
    // after 60 seconds.
    while (process.state() != QProcess::NotRunning && clock.elapsed() < 60000)
        QTest::qWait(10);
    running = nullptr;
    // A child still running after the time limit is killed. The caller then gets exit code -1,
    // which matches no expected code.
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    // A crash also reports -1, so only a normal exit can match the codes the tests expect. Both
    // output streams are decoded as UTF-8, which the Chinese messages rely on.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

// Writes the content into the temporary directory, replacing any earlier file of that name. The
// path is returned whether or not the write succeeded.
QString TestCli::file(const QString &name, const QByteArray &content)
{
    const QString path = dir->filePath(name);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(content);
    return path;
}

// The profile is always dir/profile.json, so the caller must write it first with file(). A count
// of 0 leaves out --count. The runs that pass 0 expect to go on until a prompt answered with q, an
// interrupt or the --last-mmsi limit stops them.
QStringList TestCli::produceArguments(qint64 firstMmsi, int count) const
{
    QStringList arguments = {QStringLiteral("produce"),
                             QStringLiteral("--profile"),
                             dir->filePath("profile.json"),
                             QStringLiteral("--first-mmsi"),
                             QString::number(firstMmsi),
                             QStringLiteral("--registry"),
                             registryPath};
    if (count > 0)
        arguments << QStringLiteral("--count") << QString::number(count);
    return arguments;
}

void TestCli::apply(Setup setup)
{
    // Each fault is set before the command runs, and lasts until cleanup replaces the simulator.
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
        // Read and password commands are answered as usual. The first command whose first byte is
        // 0x55 (the first byte of every write frame, as checkFrame requires) silences the
        // simulator, so the write gets no acknowledgement.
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

// passwordAfter is the password the locator holds once the run ends. set-password leaves 345678
// and clear-password leaves 000000; every refused or failed row leaves the password that was set
// at the start.
void TestCli::deviceCommands_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("locatorPassword");
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QByteArray>("passwordAfter");

    const QStringList read = {"read", "--password", "111111"};
    // "@record" stands for the sample JSON file. deviceCommands writes that file into each row's
    // own temporary directory and puts its path here.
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
    // The corrupted stored byte turns 412345678 into 412345777 on read-back. The expected report
    // names only the MMSI field and gives both values.
    QTest::newRow("write, locator stores a wrong byte")
        << write << pw << Setup::StoresWrongByte << int(Mismatch)
        << "Verification failed: the locator holds other values in: mmsi\n"
           "  mmsi: wrote 412345678, read back 412345777\n"
        << pw;
    // A five-digit MMSI is accepted with a warning and exit code 0. deviceCommands then checks
    // that the locator holds "12345" in place of the sample's MMSI.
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
    // Refused before sending: the rule is "at most 6 digits", not cutting the password down.
    QTest::newRow("password of seven digits, which the locator would get cut to six")
        << QStringList{"set-password", "--password", "111111", "--new-password", "1234567"} << pw << Setup::Answers
        << int(Usage) << "at most 6 digits" << pw;
    QTest::newRow("set-password without a new password") << QStringList{"set-password", "--password", "111111"} << pw
                                                         << Setup::Answers << int(Usage) << "--new-password" << pw;
    QTest::newRow("unknown option") << QStringList{"read", "--colour"} << pw << Setup::Answers << int(Usage)
                                    << "Unknown option" << pw;
}

void TestCli::deviceCommands()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, locatorPassword);
    QFETCH(Setup, setup);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    QFETCH(QByteArray, passwordAfter);

    // The password is set before apply(), so a fault such as Silent is already active when the
    // first command arrives.
    sim->setPassword(locatorPassword);
    apply(setup);
    arguments.replaceInStrings(QStringLiteral("@record"), file(QStringLiteral("record.json"), SampleJson));

    const Run run = cli(arguments);
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    // The locator's password is checked even after a refusal, to show that no set or clear reached
    // it.
    QCOMPARE(sim->password(), passwordAfter);
    // A usage error must reach the locator with nothing at all, not even the password check.
    if (exitCode == Usage)
        QVERIFY(sim->received().isEmpty());
    // After a successful write, the bytes the locator stores must be the sample record's. When
    // --mmsi is given, its value replaces the MMSI, which is how the five-digit row is checked.
    if (exitCode == Ok && arguments.first() == QLatin1String("write")) {
        ConfigRecord expected = sampleRecord();
        if (arguments.contains(QLatin1String("--mmsi")))
            expected.mmsi = arguments.at(arguments.indexOf(QLatin1String("--mmsi")) + 1);
        QCOMPARE(sim->record(), recordBytes(expected));
    }
}

void TestCli::searchesWithoutPort()
{
    // Without --port a command searches the machine's ports as the window does; here the
    // machine's list is a port that is not there, then the simulated locator.
    Serial::setPortLister([this] { return QStringList{dir->filePath("gone"), sim->portName()}; });
    QBuffer in;
    QString output;
    QTextStream out(&output);
    QTextStream err(&output);
    // Standard output and standard error write into one string, so the message is found whichever
    // stream carries it.
    QCOMPARE(Cli::run({"tidemark-cli", "clear-password"}, out, err, &in), int(Ok));
    err.flush();
    QVERIFY2(output.contains("Clear the password successfully!"), qPrintable(output));
}

void TestCli::readPrintsWhatWriteTakes_data()
{
    QTest::addColumn<QByteArray>("record");

    QTest::newRow("programmed unit") << recordBytes(sampleRecord());
    // Holds each field at the largest value the refusal tests allow. For example, B is 511 and 600
    // is refused, C is 63 and 64 is refused, and the serial number is 1048575 while 1048576 is
    // refused. The texts are as long as the form takes.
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
    // Index -1 stands for "no item selected".
    noInterval.intervalIndex = -1;
    // Quotes and a backslash in the name have to survive the trip through JSON printed by read and
    // parsed by write.
    noInterval.name = "\"QUOTED\" \\ NAME";
    QTest::newRow("no TX interval, quotes in the name") << recordBytes(noInterval);
}

void TestCli::readPrintsWhatWriteTakes()
{
    QFETCH(QByteArray, record);
    // The locator starts out holding the row's bytes, and read prints them as JSON.
    sim->setRecord(record);

    const Run read = cli({"read"});
    QCOMPARE(read.exitCode, int(Ok));

    // Resetting the locator to its default record first means equal bytes afterwards can only come
    // from write parsing read's output. That output is fed to "write -" on standard input.
    sim->setRecord(SimLocator::defaultRecord());
    const Run write = cli({"write", "-"}, read.out.toUtf8());
    QVERIFY2(write.exitCode == Ok, qPrintable(write.err));
    // Compared as hex, so that a failure shows which bytes differ in readable form.
    QCOMPARE(sim->record().toHex(), record.toHex());
}

void TestCli::writeFromFieldOptions()
{
    // Each field option replaces that field of the JSON; alone, they must give every field.
    const Run over = cli({"write", file("record.json", SampleJson), "--name", "OTHER NAME", "--reference-b", "0"});
    QVERIFY2(over.exitCode == Ok, qPrintable(over.err));
    ConfigRecord expected = sampleRecord();
    expected.name = "OTHER NAME";
    expected.b = "0";
    QCOMPARE(sim->record().toHex(), recordBytes(expected).toHex());

    // Every field is given as an option and no file is used. 270 seconds is the interval that
    // sampleRecord's index 8 prints as, so the result must equal the sample exactly.
    const Run options =
        cli({"write", "--mmsi",        "412345678", "--name",          "NET 7 @SEA", "--interval-seconds",
             "270",   "--ship-type",   "30",        "--call-sign",     "BQ42",       "--vendor-id",
             "TMK",   "--model-code",  "5",         "--serial-number", "54321",      "--reference-a",
             "10",    "--reference-b", "20",        "--reference-c",   "5",          "--reference-d",
             "6"});
    QVERIFY2(options.exitCode == Ok, qPrintable(options.err));
    QCOMPARE(sim->record().toHex(), recordBytes(sampleRecord()).toHex());
}

void TestCli::refusedBeforeAnythingIsSent_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("error");

    // Takes the JSON by value, so each row edits its own copy and SampleJson stays as it is.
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
    // Replacing the referenceD entry with a second referenceA entry removes referenceD and still
    // leaves valid JSON.
    QTest::newRow("write: field left out") << "write" << with(SampleJson, "\"referenceD\": 6", "\"referenceA\": 10")
                                           << QStringList() << "missing fields: referenceD";
    // The first 40 bytes cut the object off partway through, which is not valid JSON.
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
    // 999999999 plus one more unit would need 1000000000, which has ten digits. The whole run is
    // refused, not just its second unit.
    QTest::newRow("produce: MMSIs run past 999999999")
        << "produce" << ProfileJson << QStringList{"--first-mmsi", "999999999", "--count", "2"}
        << "MMSI 1000000000 out of range";
}

void TestCli::refusedBeforeAnythingIsSent()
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
        // The row's options come after the defaults. The overflow row expects its later
        // --first-mmsi and --count to be the values that count.
        arguments = produceArguments(412000001, 1) + QStringList{"--yes"} + options;
    }
    const Run run = cli(arguments);
    QCOMPARE(run.exitCode, int(Usage));
    QVERIFY2(run.err.contains(error), qPrintable(run.err));
    // Both the locator and the file system must be untouched: nothing was received, and no
    // registry file was created.
    QVERIFY(sim->received().isEmpty());
    QVERIFY(!QFile::exists(registryPath));
}

void TestCli::usageRefused_data()
{
    // @record and @profile stand for good files, @registry for the registry, @other for a file
    // that is no registry, @fifo for a named pipe, @missing for a file that is not there.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");

    QTest::newRow("--lang neither zh nor en") << QStringList{"read", "--lang", "fr"} << "--lang takes zh or en";
    QTest::newRow("password that is not digits")
        << QStringList{"read", "--password", "12ab"} << "--password: a password has at most 6 digits";
    QTest::newRow("read given a file") << QStringList{"read", "@record"} << "unexpected argument";
    QTest::newRow("option without its value")
        << QStringList{"write", "@record", "--mmsi"} << "Missing value after '--mmsi'";

    QTest::newRow("write: two files") << QStringList{"write", "@record", "@record"} << "give one JSON file";
    QTest::newRow("write: nothing to write") << QStringList{"write"} << "give the configuration as a JSON file";
    QTest::newRow("write: no such file") << QStringList{"write", "@missing"} << "No such file or directory";
    QTest::newRow("write: option not a number")
        << QStringList{"write", "@record", "--reference-a", "ten"} << "referenceA: must be a whole number";

    const QStringList produce = {"produce",   "--profile",  "@profile", "--first-mmsi",
                                 "412000001", "--registry", "@registry"};
    // Removes the value first and then the option. Removing the option first would shift the value
    // into its index. For example, without("--profile") drops both "--profile" and "@profile".
    const auto without = [&](const QString &option) {
        QStringList arguments = produce;
        arguments.removeAt(arguments.indexOf(option) + 1);
        arguments.removeOne(option);
        return arguments;
    };
    QTest::newRow("produce without a profile") << without("--profile") << "produce needs --profile";
    QTest::newRow("produce without a first MMSI") << without("--first-mmsi") << "produce needs --first-mmsi";
    // The registry is the record now: a log that some script still names must not be taken
    // for one, and its MMSIs must reach the registry (registry import) before a run.
    QTest::newRow("produce with a log") << (produce + QStringList{"--log", "@other"}) << "--log is no longer taken";
    // The "-5" is refused as a whole-number error, not taken as an option.
    QTest::newRow("produce: first MMSI below zero")
        << (without("--first-mmsi") + QStringList{"--first-mmsi", "-5"}) << "--first-mmsi: must be a whole number";
    QTest::newRow("produce: count of none")
        << (produce + QStringList{"--count", "0"}) << "--count: give a number of units, 1 or more";
    QTest::newRow("produce: no such profile")
        << (without("--profile") + QStringList{"--profile", "@missing"}) << "No such file or directory";
    // Writing into some other file would spoil it; a named pipe would hold the run forever.
    QTest::newRow("produce: registry that is another file")
        << (without("--registry") + QStringList{"--registry", "@other"}) << "is not an SQLite database";
    QTest::newRow("produce: registry that is a named pipe")
        << (without("--registry") + QStringList{"--registry", "@fifo"}) << "is a named pipe (FIFO)";
}

void TestCli::usageRefused()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);

    const QByteArray other = "shopping list\n";
    arguments.replaceInStrings("@record", file("record.json", SampleJson));
    arguments.replaceInStrings("@profile", file("profile.json", ProfileJson));
    arguments.replaceInStrings("@registry", registryPath);
    const QString fifo = dir->filePath("fifo");
    // The pipe is made again for every row, because init gives each row an empty directory. A
    // failure of mkfifo fails the row before the command runs.
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    arguments.replaceInStrings("@fifo", fifo);
    arguments.replaceInStrings("@other", file("other.txt", other));
    arguments.replaceInStrings("@missing", dir->filePath("missing.json"));

    const Run run = cli(arguments);
    QCOMPARE(run.exitCode, int(Usage));
    QVERIFY2(run.err.contains(error), qPrintable(run.err));
    // A usage error writes nothing to standard output, so scripts that read it get nothing.
    QVERIFY(run.out.isEmpty());
    QVERIFY(sim->received().isEmpty());
    QVERIFY(!QFile::exists(registryPath));
    // The file that is not a registry must still hold its original bytes after being refused as
    // one.
    QCOMPARE(fileContent(dir->filePath("other.txt")), other);
}

void TestCli::help_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    // Each expected line must match one line of the help in full. A help line that wraps is
    // therefore given only up to its wrap, such as the read row's "(default: empty,".
    QTest::addColumn<QStringList>("lines"); // each a line of the help, whole

    const QStringList commands = {
        "Usage: tidemark-cli COMMAND [options]",
        "  read            Print the locator's configuration as JSON (or --text)",
        "  write           Write a configuration, then read it back to verify it",
        "  set-password    Set a new read/write password",
        "  clear-password  Clear the read/write password",
        "  produce         Program many locators in a row: free MMSIs from the registry, each verified and recorded",
        "  registry        The production registry: status, export, import of old logs, release",
        "'tidemark-cli COMMAND --help' describes a command and its options.",
        "64 usage (nothing sent), 130 interrupted."};
    QTest::newRow("--help") << QStringList{"--help"} << int(Ok) << commands;
    QTest::newRow("help") << QStringList{"help"} << int(Ok) << commands;
    // A run with no command at all shows the same command list, but on standard error and with the
    // usage exit code.
    QTest::newRow("nothing: on standard error") << QStringList() << int(Usage) << commands;
    QTest::newRow("unknown command: on standard error")
        << QStringList{"erase"} << int(Usage) << (QStringList{"tidemark-cli: unknown command erase"} + commands);

    const QStringList shared = {
        "  --lang <zh|en>       Messages in zh or en (default en).",
        "  -h, --help           Show this help.",
    };
    QTest::newRow("read") << QStringList{"read", "--help"} << int(Ok)
                          << QStringList{"Usage: tidemark-cli read [options]",
                                         "Proves the password, reads the configuration and prints it as JSON on "
                                         "standard output. That JSON is what write and produce take.",
                                         "  --password <DIGITS>  The read/write password, up to 6 digits (default: "
                                         "empty,",
                                         "  --text               Print aligned text instead of JSON."} +
                                 shared;
    QTest::newRow("write") << QStringList{"write", "-h"} << int(Ok)
                           << QStringList{"Usage: tidemark-cli write [options] [FILE|-]",
                                          "  --interval-seconds <VALUE>  Set intervalSeconds (in seconds, 30 to 600 in",
                                          "  --reference-d <VALUE>       Set referenceD (Reference point D(m)).",
                                          "  FILE                        The configuration as JSON, or - for standard"};
    QTest::newRow("set-password") << QStringList{"set-password", "--help"} << int(Ok)
                                  << QStringList{"Usage: tidemark-cli set-password [options]",
                                                 "  --password <DIGITS>      The old password, up to 6 digits "
                                                 "(default: empty).",
                                                 "  --new-password <DIGITS>  The new password, up to 6 digits."};
    QTest::newRow("clear-password")
        << QStringList{"clear-password", "--help"} << int(Ok)
        << QStringList{"Usage: tidemark-cli clear-password [options]",
                       "Sends the old password (--password); the locator decides whether it is right."};
    // The malformed "--count x" is not reported, because asking for help wins over a bad option
    // value.
    QTest::newRow("produce") << QStringList{"produce", "--help", "--count", "x"} << int(Ok)
                             << QStringList{
                                    "Usage: tidemark-cli produce [options]",
                                    "  --first-mmsi <N>     The lowest MMSI to give: each unit gets the lowest MMSI",
                                    "  --registry <TARGET>  The production registry: an SQLite file, or",
                                    "  --yes                Go on to the next unit without asking; stop at the "
                                    "first"};
}

void TestCli::help()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QStringList, lines);

    const Run run = cli(arguments);
    QCOMPARE(run.exitCode, exitCode);
    // Help goes to standard output when asked for; otherwise it explains a refusal.
    const QString help = exitCode == Ok ? run.out : run.err;
    // Whichever stream does not carry the help must be empty.
    QVERIFY2((exitCode == Ok ? run.err : run.out).isEmpty(), qPrintable(run.err + run.out));
    const QStringList shown = help.split(QLatin1Char('\n'));
    for (const QString &line : lines)
        QVERIFY2(shown.contains(line), qPrintable(QStringLiteral("no line \"%1\" in:\n%2").arg(line, help)));
    // Help never opens the port, however it is asked for.
    QVERIFY(sim->received().isEmpty());
}

void TestCli::produceVerifiesEveryUnit()
{
    file("profile.json", ProfileJson);
    sim->setUnits(3, 0); // an operator who swaps units at once
    const Run run = cli(produceArguments(412000001, 3) << "--yes");
    QVERIFY2(run.exitCode == Ok, qPrintable(run.err));

    QCOMPARE(registrySummary(registryPath),
             (QStringList{"412000001 verified", "412000002 verified", "412000003 verified"}));
    // The unit keeps its own vendor ID (the profile gives none), and the registry names it and the port.
    const QStringList first = registryRows(registryPath).value(0).fields;
    // Column 2 names the unit by its own vendor fields ("XY-15-1"), and column 3 is the port it
    // was programmed through.
    QCOMPARE(first.mid(2, 2), (QStringList{"XY-15-1", sim->portName()}));
    // Each unit reports its own progress line; this one is the third unit's.
    QVERIFY2(run.out.contains("unit 3  verified 3/3  MMSI 412000003  verified"), qPrintable(run.out));
    QVERIFY2(run.out.endsWith("Done: 3 units verified, last MMSI 412000003, registry " + registryPath + "\n"),
             qPrintable(run.out));

    // The record checked is the one carrying the third MMSI. The call sign comes from the profile,
    // while the vendor ID and serial number stay the unit's own, "XY" and "3".
    const ConfigRecord stored = storedRecord(sim->recordsWritten(3).value(0));
    QCOMPARE(stored.mmsi, QString("412000003"));
    QCOMPARE(stored.name, QString("412000003")); // the name follows the MMSI
    QCOMPARE(stored.callSign, QString("BQ42"));
    QCOMPARE(stored.vendorId, QString("XY"));
    QCOMPARE(stored.serialNumber, QString("3"));
}

void TestCli::produceMismatchKeepsTheMmsi_data()
{
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<bool>("chinese");

    // With --yes the loop stops at the unit that failed.
    QTest::newRow("--yes") << true << QStringList{"412000001 mismatch mmsi"} << false;
    // Asked for the next locator, the operator connects a good one: it gets the same MMSI.
    QTest::newRow("operator goes on") << false << QStringList{"412000001 mismatch mmsi", "412000001 verified"} << false;
    // The registry keeps its English words whatever the language of the run.
    QTest::newRow("in Chinese") << true << QStringList{"412000001 mismatch mmsi"} << true;
}

void TestCli::produceMismatchKeepsTheMmsi()
{
    QFETCH(bool, yes);
    QFETCH(QStringList, rows);
    QFETCH(bool, chinese);

    file("profile.json", ProfileJson);
    // The first unit's memory stores a wrong byte; the next unit's (the second write) is sound.
    apply(Setup::StoresWrongByte);
    int writes = 0;
    // Counts write frames by their first byte 0x55. The second write clears the corruption, so
    // only the first unit stores a wrong byte.
    connect(sim.get(), &SimLocator::commandReceived, sim.get(), [&](const QByteArray &command) {
        if (quint8(command.at(0)) == 0x55 && ++writes == 2)
            sim->setCorruptStoredByte(-1);
    });

    QStringList arguments = produceArguments(412000001, 1);
    if (yes)
        arguments << "--yes";
    if (chinese)
        arguments << "--lang"
                  << "zh";
    // The single "\n" answers one prompt, for the row where the operator goes on. With --yes no
    // prompt is shown, and the run stops at the mismatch.
    const Run run = cli(arguments, "\n");
    // The exit code stays Mismatch even when a later unit then verifies with the same MMSI.
    QCOMPARE(run.exitCode, int(Mismatch));
    QCOMPARE(registrySummary(registryPath), rows);
    if (chinese) {
        QVERIFY2(run.out.contains("MMSI 412000001  校验失败  XY-15-1"), qPrintable(run.out));
        QVERIFY2(run.err.contains("  mmsi：写入 412000001，读回 412000254"), qPrintable(run.err));
        return;
    }
    QVERIFY2(run.err.contains("Set this unit aside: it may carry MMSI 412000001"), qPrintable(run.err));
    // The same report as write gives, once per failed unit.
    QCOMPARE(run.err.count("Verification failed: the locator holds other values in: mmsi\n"
                           "  mmsi: wrote 412000001, read back 412000254\n"),
             1);
    QVERIFY2(run.out.contains("unit 1  verified 0/1  MMSI 412000001  MISMATCH  XY-15-1  " + sim->portName()),
             qPrintable(run.out));
}

void TestCli::rerunSkipsVerifiedMmsis_data()
{
    QTest::addColumn<qint64>("firstMmsi");
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("given"); // the MMSIs the rerun gives, in order

    QTest::newRow("same first MMSI") << qint64(412000001) << 2 << QStringList{"412000004", "412000005"};
    QTest::newRow("last MMSI only") << qint64(412000003) << 1 << QStringList{"412000004"};
    // The registry already marks 412000001 to 412000003 as verified. Starting at 411999999 with a
    // count of 3 therefore gives 411999999 and 412000000, skips the three taken MMSIs, and ends at
    // 412000004.
    QTest::newRow("range reaching into the registry")
        << qint64(411999999) << 3 << QStringList{"411999999", "412000000", "412000004"};
    QTest::newRow("after the last verified") << qint64(412000004) << 1 << QStringList{"412000004"};
}

void TestCli::rerunSkipsVerifiedMmsis()
{
    // An MMSI that the registry records as verified is never given again, whatever the first
    // MMSI of a later run: the run takes the lowest free ones instead.
    QFETCH(qint64, firstMmsi);
    QFETCH(int, count);
    QFETCH(QStringList, given);

    file("profile.json", ProfileJson);
    sim->setUnits(6, 0);
    // Sets up the registry: three units verified from 412000001, with three of the six simulated
    // units left for the rerun.
    QCOMPARE(cli(produceArguments(412000001, 3) << "--yes").exitCode, int(Ok));
    const QStringList before = registrySummary(registryPath);

    const Run rerun = cli(produceArguments(firstMmsi, count) << "--yes");
    QVERIFY2(rerun.exitCode == Ok, qPrintable(rerun.err));
    QStringList after = before;
    for (const QString &mmsi : given)
        after << mmsi + " verified";
    QCOMPARE(registrySummary(registryPath), after);

    // A range that holds nothing free is refused before anything is sent.
    sim->clearLog();
    // A count of 0 together with --last-mmsi asks for the range 412000001 to 412000003, and all of
    // it is already verified.
    QStringList full = produceArguments(412000001, 0) << "--yes"
                                                      << "--last-mmsi"
                                                      << "412000003";
    const Run refused = cli(full);
    QCOMPARE(refused.exitCode, int(Usage));
    QVERIFY2(refused.err.contains("no MMSI is left from 412000001 to 412000003\nNothing was sent."),
             qPrintable(refused.err));
    QVERIFY(sim->received().isEmpty());
}

void TestCli::interruptStaysWithItsRun()
{
    // Ctrl+C in the middle of a run inside a process that lives on: that run stops after its
    // unit, and the next run neither inherits the interrupt nor finds another handler in place.
    file("profile.json", ProfileJson);
    sim->setUnits(3, 0);
    // The handlers in place before the run, for the three signals the run is expected to leave as
    // it found them.
    const sighandler_t intBefore = disposition(SIGINT);
    const sighandler_t termBefore = disposition(SIGTERM);
    const sighandler_t hupBefore = disposition(SIGHUP);
    int writes = 0;
    const QMetaObject::Connection interrupter =
        connect(sim.get(), &SimLocator::commandReceived, sim.get(), [&](const QByteArray &command) {
            // Raised inside this process when the second write frame arrives, while that unit is
            // still in progress.
            if (quint8(command.at(0)) == 0x55 && ++writes == 2)
                ::raise(SIGINT);
        });

    // A count of 0 and three units, so only the interrupt can stop the run after two.
    const Run interrupted = cli(produceArguments(412000001, 0) << "--yes");
    QCOMPARE(interrupted.exitCode, int(Interrupted));
    QCOMPARE(registrySummary(registryPath), (QStringList{"412000001 verified", "412000002 verified"}));
    QVERIFY2(
        interrupted.out.endsWith("Stopped: 2 units verified, last MMSI 412000002, registry " + registryPath + "\n"),
        qPrintable(interrupted.out));
    // Said at once, while the unit was still on its way.
    QVERIFY2(interrupted.err.contains("Interrupted: finishing this unit and recording it, then stopping."),
             qPrintable(interrupted.err));
    // The run restores each handler it may have installed.
    QVERIFY(disposition(SIGINT) == intBefore);
    QVERIFY(disposition(SIGTERM) == termBefore);
    QVERIFY(disposition(SIGHUP) == hupBefore);

    // Disconnected first, so the next run's writes do not raise another interrupt.
    disconnect(interrupter);
    const Run next = cli(produceArguments(412000003, 1) << "--yes");
    QVERIFY2(next.exitCode == Ok, qPrintable(next.err));
    QCOMPARE(registrySummary(registryPath).last(), QString("412000003 verified"));
}

void TestCli::programReads()
{
    sim->setRecord(recordBytes(sampleRecord()));
    const Run run = program({"read", "--text"});
    QVERIFY2(run.exitCode == Ok, qPrintable(run.err));
    QVERIFY2(run.out.startsWith("MMSI                  412345678\nName                  NET 7 @SEA\n"),
             qPrintable(run.out));
    // Even on success, the status message goes to standard error, leaving standard output to the
    // printed configuration alone.
    QCOMPARE(run.err, QString("Success: Read the data successfully!\n"));

    sim->setPassword("222222");
    const Run refused = program({"read", "--lang", "zh"});
    QCOMPARE(refused.exitCode, int(WrongPassword));
    QCOMPARE(refused.out, QString());
    QCOMPARE(refused.err, QString("失败：密码错误！\n")); // UTF-8 on the way out
}

void TestCli::programHelp()
{
    // Started by its full path, the program still names itself as a user types it.
    const Run help = program({"--help"});
    QCOMPARE(help.exitCode, int(Ok));
    QVERIFY2(help.out.startsWith("Usage: tidemark-cli COMMAND [options]\n"), qPrintable(help.out));
    QVERIFY2(help.out.contains("\n  produce         Program many locators"), qPrintable(help.out));

    const Run write = program({"write", "--help"});
    QCOMPARE(write.exitCode, int(Ok));
    QVERIFY2(write.out.startsWith("Usage: tidemark-cli write [options] [FILE|-]\n"), qPrintable(write.out));

    const Run nothing = program({});
    QCOMPARE(nothing.exitCode, int(Usage));
    QCOMPARE(nothing.out, QString());
    // With no command, the program prints the same text that --help prints, only on standard
    // error.
    QCOMPARE(nothing.err, help.out);
}

void TestCli::programAsksForTheNextUnit()
{
    // The operator answers on the program's standard input: Enter for the next unit, then q.
    file("profile.json", ProfileJson);
    sim->setUnits(3, 0);
    // Input "\nq\n": Enter after the first unit starts the second, and q after the second stops
    // the run. Each prompt ends with the newline the program adds after reading the answer, hence
    // the count of 2.
    const Run run = program(produceArguments(412000001, 0), "\nq\n");
    QVERIFY2(run.exitCode == Ok, qPrintable(run.err));
    QCOMPARE(registrySummary(registryPath), (QStringList{"412000001 verified", "412000002 verified"}));
    QCOMPARE(run.err.count("Connect the next locator and press Enter (q stops): \n"), 2);
    QVERIFY2(run.out.endsWith("Stopped: 2 units verified, last MMSI 412000002, registry " + registryPath + "\n"),
             qPrintable(run.out));
}

void TestCli::interruptFinishesTheUnit()
{
    // Ctrl+C arrives while the second unit's frame is on its way: that unit is finished and
    // recorded, and no later unit is started.
    file("profile.json", ProfileJson);
    sim->setUnits(3, 0);
    int writes = 0;
    connect(sim.get(), &SimLocator::commandReceived, sim.get(), [&](const QByteArray &command) {
        // Sends the signal to the child process only while program() is waiting on it, at the
        // second write frame.
        if (quint8(command.at(0)) == 0x55 && ++writes == 2 && running)
            ::kill(pid_t(running->processId()), SIGINT);
    });

    const Run run = program(produceArguments(412000001, 0) << "--yes");
    QCOMPARE(run.exitCode, int(Interrupted));
    // Exactly two write frames arrived, so no third unit was started after the interrupt.
    QCOMPARE(writes, 2);
    QCOMPARE(registrySummary(registryPath), (QStringList{"412000001 verified", "412000002 verified"}));
    // The second unit was finished with its own MMSI, not abandoned halfway through.
    QCOMPARE(storedRecord(sim->recordsWritten(2).value(0)).mmsi, QString("412000002"));
}

// No GUI is created, but the event loop runs, which both the simulator and qWait need.
QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
