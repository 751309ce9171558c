// produce on the production registry: no MMSI is ever given to two units. Commands run in this
// process through Cli::run against the simulated locator at the far end of a pseudo-terminal;
// several benches at once, a bench killed at each step of a unit, a full disk and the signals
// are real tidemark-cli processes. The registry is a real SQLite file, or a database on the
// private PostgreSQL server that the CTest fixture "postgresql" starts (TIDEMARK_TEST_PG).

#include "protocol/record.h"
#include "registry/csvlog.h"
#include "registry/registry.h"
#include "serial/portlink.h"
#include "station/verifiedwrite.h"
#include "support/clirun.h"
#include "support/records.h"
#include "support/registryrows.h"
#include "tools/sim/simlocator.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QProcess>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <csignal>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>

namespace {

// Both paths come from compile definitions. init fails every test if the command-line program is
// not executable, while the simulator program is started only by the concurrent-benches test.
const QString CliPath = QStringLiteral(TIDEMARK_CLI_PATH);
const QString SimPath = QStringLiteral(TIDEMARK_SIM_PATH);

// Exit codes the command-line program is expected to return. 64 matches the sysexits usage code,
// and 130 is 128 plus SIGINT's number 2, the shell convention for an interrupted run.
enum ExitCode {
    Ok = 0,
    NoLocator = 2,
    WrongPassword = 3,
    Failed = 4,
    Mismatch = 5,
    RegistryFailed = 6,
    Usage = 64,
    Interrupted = 130
};

// Chooses the registry a concurrent run uses: a SQLite file in the temporary directory, or a new
// database on the fixture's server.
enum class Backend { Sqlite, Postgres };

// A production profile: no vendor fields, so each unit keeps its own.
const QByteArray ProfileJson = R"({"intervalSeconds": 60, "shipType": 30, "callSign": "BQ42",
  "referenceA": 1, "referenceB": 2, "referenceC": 3, "referenceD": 4})";

// The same with vendor fields: every unit gets them, as the window writes them.
const QByteArray VendorProfileJson = R"({"intervalSeconds": 60, "shipType": 30, "callSign": "BQ42",
  "vendorId": "TMK", "modelCode": 5, "serialNumber": 54321,
  "referenceA": 1, "referenceB": 2, "referenceC": 3, "referenceD": 4})";

// A complete write record. The write rows of refusedBeforeAnythingIsSent edit its text through
// with() to make their invalid variants.
const QByteArray SampleJson = R"({"mmsi": 412345678, "name": "NET 7 @SEA", "intervalSeconds": 270,
  "shipType": 30, "callSign": "BQ42", "vendorId": "TMK", "modelCode": 5, "serialNumber": 54321,
  "referenceA": 10, "referenceB": 20, "referenceC": 5, "referenceD": 6})";

// Empty when the variable is unset, which is how the PostgreSQL row knows to skip.
QString pgSocketDirectory()
{
    return qEnvironmentVariable("TIDEMARK_TEST_PG");
}

QString pgAddress(const QString &database)
{
    // The socket directory stands in the host part, so it is percent-encoded; a directory /tmp/pg
    // becomes %2Ftmp%2Fpg.
    return QStringLiteral("postgresql://tidemark@%1:5432/%2")
        .arg(QString::fromUtf8(QUrl::toPercentEncoding(pgSocketDirectory())), database);
}

// A new, empty database on the fixture's server; its address, or nothing.
QString newPgDatabase(const QString &name)
{
    // The inner block ends the admin handle's life before removeDatabase. Qt warns and keeps the
    // connection if a QSqlDatabase copy is still alive at that call.
    const QString connection = QStringLiteral("tst-produce-admin");
    bool made = false;
    {
        QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection);
        admin.setHostName(pgSocketDirectory());
        admin.setPort(5432);
        admin.setUserName(QStringLiteral("tidemark"));
        admin.setDatabaseName(QStringLiteral("postgres"));
        if (admin.open()) {
            QSqlQuery query(admin);
            // The database is dropped first, so one left behind by an earlier run with the same
            // pid-based name does not make CREATE fail. The name is pasted unquoted and must be a
            // plain identifier.
            query.exec(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(name));
            made = query.exec(QStringLiteral("CREATE DATABASE %1").arg(name));
            if (!made)
                qWarning() << query.lastError().text();
        } else {
            qWarning() << admin.lastError().text();
        }
        admin.close();
    }
    QSqlDatabase::removeDatabase(connection);
    // An empty string tells the caller that the server could not be reached or the database could
    // not be made.
    return made ? pgAddress(name) : QString();
}

// "mmsi state" of each row, in the order they were made.
QStringList registrySummary(const QString &address)
{
    QStringList summary;
    for (const Csv::Record &row : registryRows(address))
        summary << row.fields.value(1) + QLatin1Char(' ') + row.fields.value(4);
    return summary;
}

// The address is opened with the SQLite driver, so this helper works on file registries only.
// where is pasted into the query as it stands, for example "WHERE mmsi = 412000001".
std::vector<UnitRow> unitsOf(const QString &address, const QString &where)
{
    // Plain SQL for what the export does not show (detail, replaces, who released).
    std::vector<UnitRow> rows;
    const QString connection = QStringLiteral("tst-produce-look");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(address);
        QSqlQuery query(db);
        if (db.open() && query.exec(QStringLiteral("SELECT id, mmsi, state, detail, replaces, released_by, "
                                                   "release_reason, bench_name FROM units %1 ORDER BY id")
                                        .arg(where))) {
            while (query.next()) {
                UnitRow row;
                row.id = query.value(0).toLongLong();
                row.mmsi = query.value(1).toLongLong();
                // A state word that unitStateFromWord does not know falls back to Writing, rather
                // than dropping the row.
                row.state = unitStateFromWord(query.value(2).toString()).value_or(UnitState::Writing);
                row.detail = query.value(3).toString();
                // A NULL replaces leaves the optional empty. sameUnitGuard compares it with the
                // first row's id.
                if (!query.value(4).isNull())
                    row.replaces = query.value(4).toLongLong();
                row.releasedBy = query.value(5).toString();
                row.releaseReason = query.value(6).toString();
                row.benchName = query.value(7).toString();
                rows.push_back(row);
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return rows;
}

ConfigRecord storedRecord(const QByteArray &bytes)
{
    // The stored bytes are hex-encoded behind the fixed "2540", which builds the text that
    // decodeReadReply parses. The simulator's record can then be checked field by field.
    return decodeReadReply(QString::fromLatin1("2540" + bytes.toHex()));
}

// Counts the commands whose first byte is 0x55, which is how these tests count frames written to a
// unit.
int writesTo(const SimLocator &sim)
{
    const QList<QByteArray> commands = sim.commands();
    return int(std::count_if(commands.begin(), commands.end(),
                             [](const QByteArray &command) { return quint8(command.at(0)) == 0x55; }));
}

} // namespace

// Registering Backend lets QTest::addColumn and QFETCH carry it as a data column.
Q_DECLARE_METATYPE(Backend)

class TestProduce : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void concurrentBenches_data();
    void concurrentBenches();
    void crashAtEveryStep_data();
    void crashAtEveryStep();
    void fullDiskSendsNothing();
    void sameUnitGuard_data();
    void sameUnitGuard();
    void unitLeftOnTheBench();
    void release_data();
    void release();
    void import_data();
    void import();
    void unitOutcomes_data();
    void unitOutcomes();
    void refusedBeforeAnythingIsSent_data();
    void refusedBeforeAnythingIsSent();
    void readBackComparedWithWhatWasGiven();
    void nextUnitPrompt_data();
    void nextUnitPrompt();
    void signalsAreAcknowledged_data();
    void signalsAreAcknowledged();
    void waitingStopsAtOnce();
    void jsonForALineController();
    void registryCommands();

private:
    // Runs the command inside this process through runCli, so the simulator answers in this
    // thread's event loop.
    Run cli(QStringList arguments, const QByteArray &input = {});
    QString file(const QString &name, const QByteArray &content);
    QStringList produceArguments(int count) const;
    // The built program against the in-process locator, with the test seam's environment.
    QProcess *start(const QStringList &arguments, const QString &pauseAt = {});
    bool waitForErr(QProcess &process, const QString &text, QString *err, int timeoutMs = 20000);
    Run finish(QProcess &process, QString err = {});

    // The in-process locator. It is made anew for each test in init and reset in cleanup, after
    // every child process is gone.
    std::unique_ptr<SimLocator> sim;
    std::unique_ptr<QTemporaryDir> dir;
    // The SQLite registry inside dir used by most tests; each test gets a fresh, empty one.
    QString registryPath;
    // The path given to paused children; writing this file is how a test lets a paused run go on.
    QString resumeFile;
    // Every child started through start() is owned here, so cleanup can kill any child still
    // running when a test fails midway.
    std::vector<std::unique_ptr<QProcess>> processes;
};

void TestProduce::init()
{
    // Turns off the default category's debug output, which the in-process runs would otherwise
    // print among the test log.
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    QVERIFY2(QFileInfo(CliPath).isExecutable(), qPrintable(CliPath + " is not built"));
    sim = std::make_unique<SimLocator>();
    QVERIFY2(sim->isOpen(), qPrintable(sim->errorString()));
    dir = std::make_unique<QTemporaryDir>();
    registryPath = dir->filePath(QStringLiteral("registry.sqlite"));
    resumeFile = dir->filePath(QStringLiteral("resume"));
    // Every test gets the plain profile. Tests that need another profile write their own file
    // under a new name or over this one.
    file(QStringLiteral("profile.json"), ProfileJson);
}

void TestProduce::cleanup()
{
    // Leftover benches are killed before the simulator and directory go, since a running bench
    // still holds the port and the registry file.
    for (const std::unique_ptr<QProcess> &process : processes) {
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished();
        }
    }
    processes.clear();
    sim.reset();
    dir.reset();
}

Run TestProduce::cli(QStringList arguments, const QByteArray &input)
{
    // --port with the simulator's name is inserted right after the subcommand unless the command
    // is a registry subcommand or already names a port. For example, produce --profile p becomes
    // produce --port <pty> --profile p.
    if (!arguments.isEmpty() && arguments.first() != QLatin1String("registry") &&
        !arguments.contains(QLatin1String("--port")))
        arguments = arguments.mid(0, 1) + QStringList{QStringLiteral("--port"), sim->portName()} + arguments.mid(1);
    return runCli(arguments, input);
}

QString TestProduce::file(const QString &name, const QByteArray &content)
{
    // An existing file is overwritten. A failed open is ignored, and the path is returned either
    // way.
    const QString path = dir->filePath(name);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(content);
    return path;
}

QStringList TestProduce::produceArguments(int count) const
{
    QStringList arguments = {QStringLiteral("produce"),
                             QStringLiteral("--profile"),
                             dir->filePath("profile.json"),
                             QStringLiteral("--first-mmsi"),
                             QStringLiteral("412000001"),
                             QStringLiteral("--registry"),
                             registryPath};
    // A count of 0 leaves --count out. The callers then bound the run by the operator's answers or
    // by --last-mmsi.
    if (count > 0)
        arguments << QStringLiteral("--count") << QString::number(count);
    return arguments;
}

QProcess *TestProduce::start(const QStringList &arguments, const QString &pauseAt)
{
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Without a pause step, the child gets no test variables and runs straight through.
    if (!pauseAt.isEmpty()) {
        environment.insert(QStringLiteral("TIDEMARK_TEST_PAUSE_AT"), pauseAt);
        environment.insert(QStringLiteral("TIDEMARK_TEST_RESUME"), resumeFile);
    }
    process->setProcessEnvironment(environment);
    // --port always goes right after the subcommand, as cli() does for in-process runs.
    process->start(CliPath,
                   QStringList{arguments.value(0), QStringLiteral("--port"), sim->portName()} + arguments.mid(1));
    process->waitForStarted();
    // The returned pointer stays valid until cleanup clears processes.
    processes.push_back(std::move(process));
    return processes.back().get();
}

// Runs this thread's event loop (the simulated locator answers in it) until the process has
// written `text` on standard error.
bool TestProduce::waitForErr(QProcess &process, const QString &text, QString *err, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        *err += QString::fromUtf8(process.readAllStandardError());
        if (err->contains(text))
            return true;
        // Once the process has ended with nothing left to read, the text can no longer come, and
        // the wait stops early.
        if (process.state() == QProcess::NotRunning && !process.bytesAvailable())
            return false;
        // qWait runs the event loop, which the simulator needs in order to answer the child.
        QTest::qWait(5);
    }
    return false;
}

Run TestProduce::finish(QProcess &process, QString err)
{
    QElapsedTimer clock;
    clock.start();
    // Polls rather than blocking in waitForFinished, so the in-process simulator can keep
    // answering the child for up to a minute.
    while (process.state() != QProcess::NotRunning && clock.elapsed() < 60000)
        QTest::qWait(10);
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
        // A run that did not end in time is killed, and a default Run is returned, which the
        // callers' exit-code checks then reject.
        return {};
    }
    err += QString::fromUtf8(process.readAllStandardError());
    // A crash or kill is reported as exit code -1, so it is never mistaken for one of the ExitCode
    // values.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), err};
}

void TestProduce::concurrentBenches_data()
{
    QTest::addColumn<Backend>("backend");
    QTest::newRow("sqlite") << Backend::Sqlite;
    QTest::newRow("postgresql") << Backend::Postgres;
}

void TestProduce::concurrentBenches()
{
    // Eight benches draw from one range of one registry at the same time, each a tidemark-cli
    // process with a simulated bench of its own that swaps its units after each read-back.
    QFETCH(Backend, backend);
    constexpr int Benches = 8;
    constexpr int Units = 5;
    QString registry = dir->filePath(QStringLiteral("shared.sqlite"));
    if (backend == Backend::Postgres) {
        if (pgSocketDirectory().isEmpty())
            QSKIP("TIDEMARK_TEST_PG is not set: run through ctest, whose fixture starts a PostgreSQL server");
        // The test's pid makes the database name differ between test runs sharing the fixture's
        // server.
        registry = newPgDatabase(QStringLiteral("produce_%1").arg(QCoreApplication::applicationPid()));
        QVERIFY2(!registry.isEmpty(), "the fixture's PostgreSQL server cannot be reached");
    }
    // The simulated benches number their units' serials alike; with vendor fields from the
    // profile, those serials are not what tells the units apart.
    const QString profile = file(QStringLiteral("vendor.json"), VendorProfileJson);

    std::vector<std::unique_ptr<QProcess>> sims;
    std::vector<std::unique_ptr<QProcess>> benches;
    for (int bench = 0; bench < Benches; ++bench) {
        sims.push_back(std::make_unique<QProcess>());
        sims.back()->start(SimPath, {QStringLiteral("--units"), QString::number(Units), QStringLiteral("--swap-ms"),
                                     QStringLiteral("50")});
        // Each simulator prints its port name as its first line, which is read before its bench
        // starts.
        QVERIFY(sims.back()->waitForReadyRead(10000));
        const QString port = QString::fromUtf8(sims.back()->readLine()).trimmed();
        benches.push_back(std::make_unique<QProcess>());
        // Every bench asks for the same first MMSI, so only the registry can keep them from
        // handing out the same number twice.
        benches.back()->start(CliPath, {"produce", "--port", port, "--profile", profile, "--first-mmsi", "412000001",
                                        "--count", QString::number(Units), "--yes", "--registry", registry, "--bench",
                                        QStringLiteral("bench-%1").arg(bench)});
    }
    for (std::unique_ptr<QProcess> &bench : benches) {
        QVERIFY(bench->waitForFinished(120000));
        QVERIFY2(bench->exitCode() == Ok, bench->readAllStandardError().constData());
    }
    for (std::unique_ptr<QProcess> &simulator : sims) {
        // The simulator is terminated before its standard error is read, so all of its log is in.
        simulator->terminate();
        QVERIFY(simulator->waitForFinished(10000));
        // Each unit was written once, and only once: no bench went back to a unit it had done.
        QCOMPARE(simulator->readAllStandardError().count("received write configuration"), Units);
    }

    // The verified MMSIs are counted in a hash; a count above 1 means the same MMSI went to more
    // than one unit.
    QHash<QString, int> verified;
    int rows = 0;
    for (const Csv::Record &row : registryRows(registry)) {
        ++rows;
        QCOMPARE(row.fields.value(4), QString("verified"));
        ++verified[row.fields.value(1)];
    }
    int duplicates = 0;
    // Each MMSI seen n times adds n - 1. For example, 40 rows over 39 distinct MMSIs give 1.
    for (int times : verified)
        duplicates += times - 1;
    qInfo("%s: %d processes x %d units: %d rows, %d distinct MMSIs, %d duplicates",
          backend == Backend::Sqlite ? "SQLite" : "PostgreSQL", Benches, Units, rows, int(verified.size()), duplicates);
    QCOMPARE(duplicates, 0);
    // 8 benches times 5 units is 40 rows. Every row was already required to be verified above.
    QCOMPARE(rows, Benches * Units);
    // The lowest free MMSIs, without a gap: the registry hands out the range in order.
    QVERIFY(verified.contains(QStringLiteral("412000001")));
    // 412000040 is the fortieth number from 412000001. Its presence, together with 412000001, is
    // how this test checks that the range was taken from its start.
    QVERIFY(verified.contains(QString::number(412000000 + Benches * Units)));
}

// Rows killed before the frame expect the unit still to hold 123456789. Rows killed after it
// expect the reserved 412000001, and every row with a reservation expects that row to stay in
// state writing.
void TestProduce::crashAtEveryStep_data()
{
    QTest::addColumn<QString>("step");      // where the bench is killed with SIGKILL
    QTest::addColumn<QString>("unitHolds"); // the MMSI the unit carries afterwards
    QTest::addColumn<qint64>("stale");      // the writing row left behind, or 0
    QTest::addColumn<QString>("rerunGives");

    QTest::newRow("before the password check") << "checking-password"
                                               << "123456789" << qint64(0) << "412000001";
    QTest::newRow("after the reservation") << "writing"
                                           << "123456789" << qint64(412000001) << "412000002";
    QTest::newRow("after the frame") << "reading-back"
                                     << "412000001" << qint64(412000001) << "412000002";
    QTest::newRow("after the read-back") << "recording"
                                         << "412000001" << qint64(412000001) << "412000002";
}

void TestProduce::crashAtEveryStep()
{
    QFETCH(QString, step);
    QFETCH(QString, unitHolds);
    QFETCH(qint64, stale);
    QFETCH(QString, rerunGives);

    QProcess *bench = start(produceArguments(1) << "--yes", step);
    QString err;
    QVERIFY2(waitForErr(*bench, "tidemark-test: paused at " + step, &err), qPrintable(err));
    const qint64 pid = bench->processId();
    ::kill(pid_t(pid), SIGKILL);
    QVERIFY(bench->waitForFinished(10000));
    QCOMPARE(storedRecord(sim->record()).mmsi, unitHolds);
    const QStringList left = registrySummary(registryPath);
    // stale is 0 when no reservation was made, and then the registry must have no row at all.
    QCOMPARE(left, stale ? QStringList{QString::number(stale) + " writing"} : QStringList());

    // The rerun on the same unit: a unit that may carry the stale MMSI holds it unverified, so
    // the unit is programmed again, with an MMSI that no unit may carry.
    const Run rerun = cli(produceArguments(1) << "--yes");
    QVERIFY2(rerun.exitCode == Ok, qPrintable(rerun.err));
    QVERIFY2(rerun.out.contains("MMSI " + rerunGives + "  verified"), qPrintable(rerun.out));
    // When a stale row exists, the rerun must give the unit a different MMSI from the one it may
    // already carry.
    QVERIFY(rerunGives != unitHolds || !stale);
    if (stale) {
        // The rerun names the stale attempt by MMSI, host, the killed pid marked gone, and port,
        // and tells how to release it.
        QVERIFY2(rerun.err.contains(QStringLiteral("  MMSI %1  host %2  pid %3 (gone)  port %4  started ")
                                        .arg(stale)
                                        .arg(QSysInfo::machineHostName())
                                        .arg(pid)
                                        .arg(sim->portName())),
                 qPrintable(rerun.err));
        QVERIFY2(rerun.err.contains("tidemark-cli registry release MMSI --reason TEXT"), qPrintable(rerun.err));
    }
    qInfo("kill -9 at %-17s unit holds %s, registry keeps %s, rerun gives %s", qPrintable(step), qPrintable(unitHolds),
          stale ? qPrintable(QString::number(stale) + " writing") : "nothing", qPrintable(rerunGives));
}

void TestProduce::fullDiskSendsNothing()
{
    // The registry's file system fills up between two units: the second unit's claim cannot be
    // written, so its frame is never sent, and the run stops saying so.
    sim->setUnits(2, 0);
    // The ":2" suffix makes the child pause at the second unit's password check, after the first
    // unit has been written and recorded.
    QProcess *bench = start(produceArguments(2) << "--yes", QStringLiteral("checking-password:2"));
    QString err;
    QVERIFY2(waitForErr(*bench, "tidemark-test: paused at checking-password", &err), qPrintable(err));
    // Exactly one frame has gone out by the pause, so any further write would belong to the second
    // unit.
    QCOMPARE(writesTo(*sim), 1);
    // No file of the process may grow any more: every write of the registry fails as on a full disk.
    const rlimit none{0, RLIM_INFINITY};
    // The soft file-size limit of the paused child becomes 0, and its hard limit is kept. The
    // limit is set before the child is resumed, so no registry write can slip in without it.
    QCOMPARE(::prlimit(pid_t(bench->processId()), RLIMIT_FSIZE, &none, nullptr), 0);
    // Writing the resume file lets the paused child go on into the second unit.
    file(QStringLiteral("resume"), {});

    const Run run = finish(*bench, err);
    QCOMPARE(run.exitCode, int(RegistryFailed));
    QCOMPARE(writesTo(*sim), 1);
    QVERIFY2(run.err.contains("The registry cannot record; the run stops: ") &&
                 run.err.contains("Nothing was sent to this unit."),
             qPrintable(run.err));
    // Never half a record: the verified unit and nothing else.
    QCOMPARE(registrySummary(registryPath), QStringList{"412000001 verified"});
}

void TestProduce::sameUnitGuard_data()
{
    QTest::addColumn<QByteArray>("unit");      // the unit connected after 412000001 went to XY-15-1; empty: that one
    QTest::addColumn<QStringList>("options");  // added to produce --count 1
    QTest::addColumn<QString>("message");      // on standard error
    QTest::addColumn<QStringList>("registry"); // the rows afterwards
    QTest::addColumn<int>("writes");           // frames the unit got on the rerun

    // Serial 7 with MMSI 412000001 makes a second unit that carries the MMSI the first run gave
    // away.
    ConfigRecord otherSerial = storedRecord(SimLocator::defaultRecord());
    otherSerial.mmsi = "412000001";
    otherSerial.serialNumber = "7";
    const QStringList unchanged = {"412000001 verified"};

    QTest::newRow("it holds a verified MMSI") << QByteArray() << QStringList()
                                              << "Already programmed as MMSI "
                                                 "412000001: connect the next unit"
                                              << unchanged << 0;
    // A unit whose MMSI was written over by hand (here back to the factory's) is still known by
    // its vendor serial.
    QTest::newRow("its vendor serial is verified under another MMSI")
        << SimLocator::defaultRecord() << QStringList() << "Already programmed as MMSI 412000001" << unchanged << 0;
    // Another unit carrying an MMSI that the registry gave to the first: never verified twice.
    QTest::newRow("another unit with a verified MMSI")
        << recordBytes(otherSerial) << QStringList() << "Already programmed as MMSI 412000001" << unchanged << 0;
    QTest::newRow("in Chinese") << QByteArray() << QStringList{"--lang", "zh"}
                                << "已编程为 MMSI 412000001：请连接下一台定位器" << unchanged << 0;
    // Programmed again on purpose: a new MMSI; the old one stays taken for good.
    QTest::newRow("--reprogram") << QByteArray() << QStringList{"--reprogram"}
                                 << "Reprogramming the unit of MMSI 412000001: the new row replaces unit 1"
                                 << QStringList{"412000001 verified", "412000002 verified"} << 1;
}

void TestProduce::sameUnitGuard()
{
    QFETCH(QByteArray, unit);
    QFETCH(QStringList, options);
    QFETCH(QString, message);
    QFETCH(QStringList, registry);
    QFETCH(int, writes);

    // The first run verifies 412000001 on the simulator's unit, which is the state every row
    // starts from.
    QCOMPARE(cli(produceArguments(1) << "--yes").exitCode, int(Ok));
    if (!unit.isEmpty())
        sim->setRecord(unit);
    const QByteArray before = sim->record();
    // The log is cleared so that writesTo counts only the frames of the rerun.
    sim->clearLog();

    // The operator is asked for the next unit and stops there.
    const Run rerun = cli(produceArguments(1) + options, "q\n");
    QVERIFY2(rerun.exitCode == Ok, qPrintable(rerun.err));
    QVERIFY2(rerun.err.contains(message), qPrintable(rerun.err));
    QCOMPARE(registrySummary(registryPath), registry);
    QCOMPARE(writesTo(*sim), writes);
    if (writes == 0) {
        QCOMPARE(sim->record(), before);
        // The --lang zh row expects the hint in Chinese, and the rows with no options expect it in
        // English. The --reprogram row writes and never reaches this branch.
        QVERIFY2(rerun.err.contains(options.isEmpty() ? "To program it again with a new MMSI, add --reprogram"
                                                      : "如需重新编程（分配新的 MMSI），请加 --reprogram"),
                 qPrintable(rerun.err));
        return;
    }
    const std::vector<UnitRow> rows = unitsOf(registryPath, {});
    QCOMPARE(rows.size(), size_t(2));
    // The second row's replaces must point at the first row's id, linking the reprogrammed unit to
    // its earlier record.
    QCOMPARE(rows.at(1).replaces, std::optional<qint64>(rows.at(0).id));
    QCOMPARE(storedRecord(sim->record()).mmsi, QString("412000002"));
}

void TestProduce::unitLeftOnTheBench()
{
    // produce --yes --count 150 with one locator connected: the unit is programmed once, then
    // the loop keeps looking for another unit without writing this one again.
    int checksAfterRefusal = 0;
    connect(sim.get(), &SimLocator::commandReceived, sim.get(), [&](const QByteArray &command) {
        // Only password checks (0x59) after the first write count. The fifth one raises SIGINT in
        // this process, where the command runs, to end a loop that would otherwise look for 150
        // units.
        if (quint8(command.at(0)) == 0x59 && writesTo(*sim) == 1 && ++checksAfterRefusal == 5)
            ::raise(SIGINT);
    });
    const Run run = cli(produceArguments(150) << "--yes");
    // 130 shows the loop ended on the interrupt and not by finding another unit.
    QCOMPARE(run.exitCode, int(Interrupted));
    QCOMPARE(writesTo(*sim), 1);
    QCOMPARE(registrySummary(registryPath), QStringList{"412000001 verified"});
    // Said once, however often the loop finds the unit again.
    QCOMPARE(run.err.count("Already programmed as MMSI 412000001: connect the next unit"), 1);
    QVERIFY2(!run.err.contains("--reprogram"), qPrintable(run.err)); // the unit it has just made: no hint
    // The closing summary counts 1 verified unit and names the registry file.
    QVERIFY2(run.out.endsWith("Stopped: 1 units verified, last MMSI 412000001, registry " + registryPath + "\n"),
             qPrintable(run.out));
}

enum class Holder { StaleWrite, UnitGone, Verified, Nothing };
Q_DECLARE_METATYPE(Holder)

void TestProduce::release_data()
{
    // StaleWrite comes from a bench killed after its reservation, and UnitGone from a reservation
    // finished as UnitGone. Verified comes from a completed run, and Nothing leaves the registry
    // with no unit rows.
    QTest::addColumn<Holder>("holder"); // what holds 412000001 before the release
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");

    const QStringList reason = {"--reason", "unit checked: blank"};
    // @who stands for the releasedBy value read back from the database, which is put in before the
    // message is compared.
    QTest::newRow("write of a killed bench")
        << Holder::StaleWrite << reason << int(Ok) << "Released MMSI 412000001 (by @who, reason: unit checked: blank)";
    QTest::newRow("in Chinese") << Holder::StaleWrite << (reason + QStringList{"--lang", "zh"}) << int(Ok)
                                << "已释放 MMSI 412000001（@who，原因：unit checked: blank）";
    // A unit that went away after its frame: its bench runs on, and its MMSI stays held until then.
    QTest::newRow("unit that went away") << Holder::UnitGone << reason << int(Ok)
                                         << "Released MMSI 412000001 (by @who, reason: unit checked: blank)";
    // The refused rows must leave the registry exactly as it was.
    QTest::newRow("verified: never") << Holder::Verified << reason << int(RegistryFailed)
                                     << "MMSI 412000001 was verified on unit 1: a verified MMSI is never released";
    QTest::newRow("nothing to release") << Holder::Nothing << reason << int(RegistryFailed)
                                        << "no attempt is writing MMSI 412000001";
    QTest::newRow("without a reason") << Holder::StaleWrite << QStringList() << int(Usage)
                                      << "registry release needs --reason TEXT";
}

void TestProduce::release()
{
    QFETCH(Holder, holder);
    QFETCH(QStringList, options);
    QFETCH(int, exitCode);
    QFETCH(QString, message);

    if (holder == Holder::StaleWrite) {
        QProcess *bench = start(produceArguments(1) << "--yes", QStringLiteral("writing"));
        QString err;
        QVERIFY2(waitForErr(*bench, "tidemark-test: paused at writing", &err), qPrintable(err));
        ::kill(pid_t(bench->processId()), SIGKILL);
        QVERIFY(bench->waitForFinished(10000));
    } else if (holder == Holder::UnitGone) {
        // The unit-gone row is made straight through Registry, as a bench records a unit that
        // vanished after its frame. It uses port /dev/ttyUSB7 and a range from 412000001 to
        // 412999999.
        Registry registry;
        QString error;
        QVERIFY2(registry.open(*RegistryTarget::parse(registryPath, &error), &error), qPrintable(error));
        const std::optional<Reservation> gone =
            registry.reserve(ReserveRequest{412000001, 412999999, "/dev/ttyUSB7", {}, {}, {}}, &error);
        QVERIFY2(gone, qPrintable(error));
        QVERIFY2(registry.finish(gone->unitId, UnitState::UnitGone, {}, {}, "the device went away (at reading-back)",
                                 &error),
                 qPrintable(error));
        // The next run names the held MMSI at its start and does not give it to its unit.
        const Run held = cli(produceArguments(1) << "--yes");
        QVERIFY2(held.out.contains("MMSI 412000002  verified"), qPrintable(held.out + held.err));
        QVERIFY2(held.err.contains("Units that went away after their frame may carry their MMSI; those MMSIs are "
                                   "held until released:\n  MMSI 412000001  host " +
                                   QSysInfo::machineHostName() + "  port /dev/ttyUSB7  went away "),
                 qPrintable(held.err));
        QVERIFY2(held.err.contains("the device went away (at reading-back)\nOnce sure that no unit carries one"),
                 qPrintable(held.err));
    } else if (holder == Holder::Verified) {
        QCOMPARE(cli(produceArguments(1) << "--yes").exitCode, int(Ok));
    } else {
        // Only status runs, so the registry holds no reservation for release to find.
        QCOMPARE(cli({"registry", "status", "--registry", registryPath}).exitCode, int(Ok));
    }
    const QStringList before = registrySummary(registryPath);

    const Run release = cli(QStringList{"registry", "release", "412000001", "--registry", registryPath} + options);
    QCOMPARE(release.exitCode, exitCode);
    if (exitCode != Ok) {
        QVERIFY2(release.err.contains(message), qPrintable(release.err));
        QCOMPARE(registrySummary(registryPath), before);
        return;
    }
    const std::vector<UnitRow> rows = unitsOf(registryPath, QStringLiteral("WHERE mmsi = 412000001"));
    QCOMPARE(rows.size(), size_t(1));
    QCOMPARE(rows.at(0).state, UnitState::Released);
    QCOMPARE(rows.at(0).releaseReason, QString("unit checked: blank"));
    // Who: the login name at this machine.
    const QString who = rows.at(0).releasedBy;
    // releasedBy is expected in user@host form: it ends in @ and this host's name, and the user
    // part is not empty.
    QVERIFY2(who.endsWith("@" + QSysInfo::machineHostName()) && !who.startsWith('@'), qPrintable(who));
    // replace changes message in place, so it now holds the real login name.
    QVERIFY2(release.out.contains(message.replace(QLatin1String("@who"), who)), qPrintable(release.out));
    // Free again: the MMSI is given again (to the unit that the run before made, for a unit gone).
    QStringList again = produceArguments(1) << "--yes";
    // After a unit-gone release, the unit on the simulator is the one the held run verified as
    // 412000002. Without --reprogram it would be refused as already programmed.
    if (holder == Holder::UnitGone)
        again << "--reprogram";
    const Run next = cli(again);
    // The released MMSI is the lowest free one again, so the next unit receives it.
    QVERIFY2(next.out.contains("MMSI 412000001  verified"), qPrintable(next.out + next.err));
}

void TestProduce::import_data()
{
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("nextGiven"); // what produce gives after it, from 412000001

    const QByteArray header = "time_utc,mmsi,vendor_serial,port,result,mismatched_fields\n";
    const QByteArray good = header + "2024-05-01T08:30:12Z,412000001,TMK-5-1,/dev/ttyUSB0,verified,\n"
                                     "2024-05-01T08:31:12Z,412000002,TMK-5-2,/dev/ttyUSB0,mismatch,name\n"
                                     "2024-05-01T08:32:12Z,412000002,TMK-5-3,/dev/ttyUSB0,verified,\n";
    // The good log has two verified rows with distinct MMSIs and one mismatch, so the next MMSI
    // given is 412000003.
    QTest::newRow("a log of today's tool") << good << int(Ok) << "Imported 3 rows from @log: 2 verified, 1 other"
                                           << "412000003";
    QByteArray cut = good;
    // Dropping the final line break must not lose the last row; it still counts as verified.
    cut.chop(1);
    QTest::newRow("last row without its line break") << cut << int(Ok) << "2 verified"
                                                     << "412000003";
    QTest::newRow("unreadable time on line 3")
        << (header + "2024-05-01T08:30:12Z,412000001,TMK-5-1,/dev/ttyUSB0,verified,\n"
                     "yesterday,412000002,TMK-5-2,/dev/ttyUSB0,verified,\n")
        << int(RegistryFailed) << "line 3: time_utc \"yesterday\""
        << "412000001";
    QTest::newRow("a field short on line 2") << (header + "2024-05-01T08:30:12Z,412000001,TMK-5-1,verified,\n")
                                             << int(RegistryFailed) << "line 2: 5 fields, expected 6"
                                             << "412000001";
    QTest::newRow("unknown result on line 2")
        << (header + "2024-05-01T08:30:12Z,412000001,TMK-5-1,/dev/ttyUSB0,done,\n") << int(RegistryFailed)
        << "line 2: result \"done\""
        << "412000001";
    QTest::newRow("one MMSI verified twice")
        << (good + "2024-05-01T08:33:12Z,412000001,TMK-5-4,/dev/ttyUSB0,verified,\n") << int(RegistryFailed)
        << "MMSI 412000001 is verified twice in the log, at lines 2 and 5"
        << "412000001";
    // "@fifo" is a marker: import() makes a named pipe at the log path instead of writing a file.
    QTest::newRow("a named pipe is refused at once")
        << QByteArray("@fifo") << int(Usage) << "is not a regular file: it cannot be read"
        << "412000001";
}

void TestProduce::import()
{
    QFETCH(QByteArray, log);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    QFETCH(QString, nextGiven);

    QString path = dir->filePath(QStringLiteral("units.csv"));
    // A named pipe opened for reading would block until a writer came. The row expects the import
    // to refuse it before any read.
    if (log == "@fifo")
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else
        file(QStringLiteral("units.csv"), log);
    message.replace(QLatin1String("@log"), path);

    const Run import = cli({"registry", "import", path, "--registry", registryPath});
    QCOMPARE(import.exitCode, exitCode);
    // A successful import reports on standard output, and a failure on standard error.
    QVERIFY2((exitCode == Ok ? import.out : import.err).contains(message), qPrintable(import.err + import.out));
    // A failed import must leave no rows at all, never part of the log.
    if (exitCode != Ok && QFile::exists(registryPath))
        QCOMPARE(registrySummary(registryPath), QStringList());

    // After a failed import, produce starts from 412000001 as if nothing had been imported.
    const Run next = cli(produceArguments(1) << "--yes");
    QVERIFY2(next.out.contains("MMSI " + nextGiven + "  verified"), qPrintable(next.out + next.err));
}

enum class Setup { Answers, WrongPassword, RecordCut, SilentOnWrite, ReadBackCut, TwoUnits };
Q_DECLARE_METATYPE(Setup)

void TestProduce::unitOutcomes_data()
{
    QTest::addColumn<Setup>("locator");
    QTest::addColumn<QStringList>("options"); // added to produce --yes
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("registry");
    QTest::addColumn<QString>("detail"); // of the last row
    QTest::addColumn<QString>("message");

    // Before the frame: not-sent, with why, and the MMSI goes back.
    QTest::newRow("wrong password") << Setup::WrongPassword << QStringList{"--count", "1"} << int(WrongPassword)
                                    << QStringList{"412000001 not-sent"} << "wrong-password"
                                    << "Error Password!\nNothing was sent to this unit.";
    // A failed read before any write is not the read-back that failed after one.
    QTest::newRow("unit not read before the write")
        << Setup::RecordCut << QStringList{"--count", "1"} << int(Failed) << QStringList{"412000001 not-sent"}
        << "unit-unreadable"
        << "This unit took the password, but its configuration could not be read\nNothing was sent to this unit.";
    // After the frame: the unit may carry the MMSI.
    QTest::newRow("write not acknowledged") << Setup::SilentOnWrite << QStringList{"--count", "1"} << int(Failed)
                                            << QStringList{"412000001 write-failed"} << ""
                                            << "Set this unit aside: it may carry MMSI 412000001";
    QTest::newRow("read-back cut short") << Setup::ReadBackCut << QStringList{"--count", "1"} << int(Failed)
                                         << QStringList{"412000001 read-failed"} << ""
                                         << "The write was acknowledged but could not be read back to verify it";
    // The range runs out after a unit was programmed: that is no usage error (64 says nothing
    // was sent), and the next unit gets nothing.
    QTest::newRow("range used up after a unit")
        << Setup::TwoUnits << QStringList{"--last-mmsi", "412000001"} << int(RegistryFailed)
        << QStringList{"412000001 verified"} << ""
        << "The registry cannot record; the run stops: no MMSI is left from 412000001 to 412000001\n"
           "Nothing was sent to this unit.";
}

// Each setup makes one unit fail at a different point. The registry row, the detail text and the
// message on standard error are then checked together.
void TestProduce::unitOutcomes()
{
    QFETCH(Setup, locator);
    QFETCH(QStringList, options);
    QFETCH(int, exitCode);
    QFETCH(QStringList, registry);
    QFETCH(QString, detail);
    QFETCH(QString, message);

    switch (locator) {
    case Setup::Answers:
        break;
    case Setup::WrongPassword:
        sim->setPassword("222222");
        break;
    case Setup::RecordCut:
        sim->setFault(SimLocator::Fault::Truncated, 20); // the 3-byte password replies pass whole
        break;
    case Setup::SilentOnWrite:
    case Setup::ReadBackCut:
        // The fault is armed when the write frame (first byte 0x55) arrives, so the exchanges
        // before it are answered in full. Only the frame's answer, or the read-back after it, is
        // hit.
        connect(sim.get(), &SimLocator::commandReceived, sim.get(), [this, locator](const QByteArray &command) {
            if (quint8(command.at(0)) == 0x55)
                locator == Setup::SilentOnWrite ? sim->setFault(SimLocator::Fault::Silent)
                                                : sim->setFault(SimLocator::Fault::Truncated, 20);
        });
        break;
    case Setup::TwoUnits:
        // Two units are on the bench while the range holds a single MMSI, so the second unit finds
        // the range used up.
        sim->setUnits(2, 0);
        break;
    }
    // + binds tighter than <<, so --yes is appended after the row's options. The TwoUnits row has
    // no count and is bounded by --last-mmsi.
    const Run run = cli(produceArguments(0) + options << "--yes");
    QCOMPARE(run.exitCode, exitCode);
    QCOMPARE(registrySummary(registryPath), registry);
    const std::vector<UnitRow> rows = unitsOf(registryPath, {});
    QVERIFY(!rows.empty());
    // An empty expected detail matches any detail, which is how the rows that set no detail pass.
    QVERIFY2(rows.back().detail.startsWith(detail), qPrintable(rows.back().detail));
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
}

void TestProduce::refusedBeforeAnythingIsSent_data()
{
    QTest::addColumn<QStringList>("arguments"); // @record, @profile: the files below
    QTest::addColumn<QByteArray>("json");       // the record or profile
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("error");

    // with() edits a copy of the JSON text. A replace that finds nothing leaves the text
    // unchanged, and that row then tests nothing new.
    const auto with = [](QByteArray json, const char *from, const char *to) { return json.replace(from, to); };
    const QStringList write = {"write", "@record"};
    // @profile is swapped for a file path in the test itself, and the test also adds --registry.
    const QStringList produce = {"produce", "--profile", "@profile", "--first-mmsi", "412000001", "--yes"};

    // The whole text is checked: a line break at its end is not waved through.
    QTest::newRow("write: call sign with a line break")
        << (write + QStringList{"--call-sign", "BQ7\n"}) << SampleJson << int(Usage)
        << "callSign: at most 7 capital letters or digits";
    QTest::newRow("write: vendor ID with a line break") << (write + QStringList{"--vendor-id", "AB\n"}) << SampleJson
                                                        << int(Usage) << "vendorId: at most 3 capital letters";
    QTest::newRow("write: name with a line break")
        << (write + QStringList{"--name", "AB\n"}) << SampleJson << int(Usage) << "name: at most 20 characters";
    QTest::newRow("write: name with a tab")
        << (write + QStringList{"--name", "A\tB"}) << SampleJson << int(Usage) << "name: at most 20 characters";
    QTest::newRow("write: MMSI with a line break")
        << (write + QStringList{"--mmsi", "412000001\n"}) << SampleJson << int(Usage) << "mmsi: must be a whole number";
    QTest::newRow("read: password with a line break") << QStringList{"read", "--password", "123\n"} << QByteArray()
                                                      << int(Usage) << "--password: a password has at most 6 digits";
    QTest::newRow("produce: call sign with a line break in the profile")
        << produce << with(ProfileJson, "\"BQ42\"", "\"BQ7\\n\"") << int(Usage)
        << "callSign: at most 7 capital letters or digits";
    QTest::newRow("produce: password with a line break")
        << (produce + QStringList{"--password", "123\n"}) << ProfileJson << int(Usage)
        << "--password: a password has at most 6 digits";
    // This row lists its own arguments without --yes, so the MMSI check has to come before any
    // prompt.
    QTest::newRow("produce: first MMSI with a line break")
        << QStringList{"produce", "--profile", "@profile", "--first-mmsi", "412000001\n"} << ProfileJson << int(Usage)
        << "--first-mmsi: must be a whole number\nNothing was sent.";

    // JSON parsers keep the last of two equal keys: the one meant may be the other.
    QTest::newRow("write: a key given twice")
        << write << with(SampleJson, "\"shipType\": 30,", "\"shipType\": 30, \"shipType\": 31,") << int(Usage)
        << "the key \"shipType\" is given more than once: give it once";
    QTest::newRow("produce: a key given twice, one escaped")
        << produce << with(ProfileJson, "\"callSign\": \"BQ42\",", "\"callSign\": \"BQ42\", \"call\\u0053ign\": \"X\",")
        << int(Usage) << "the key \"callSign\" is given more than once";

    // A port path that does not exist gives NoLocator, not a usage error.
    QTest::newRow("produce: mistyped port") << (produce + QStringList{"--port", "/dev/ttyUSB-none"}) << ProfileJson
                                            << int(NoLocator) << "/dev/ttyUSB-none: no such file\nNothing was sent.";
    QTest::newRow("produce: port that is a plain file")
        << (produce + QStringList{"--port", "@record"}) << ProfileJson << int(NoLocator) << "not a serial port";
    QTest::newRow("produce: last MMSI below the first")
        << (produce + QStringList{"--last-mmsi", "412000000"}) << ProfileJson << int(Usage)
        << "--last-mmsi 412000000 is below --first-mmsi 412000001";
    QTest::newRow("produce: range smaller than the count")
        << (produce + QStringList{"--last-mmsi", "412000002", "--count", "3"}) << ProfileJson << int(Usage)
        << "MMSI 412000001 to 412000002 hold fewer than 3 MMSIs";
    QTest::newRow("produce: bench name with a line break")
        << (produce + QStringList{"--bench", "A\nB"}) << ProfileJson << int(Usage)
        << "--bench: a name of at most 64 characters without control characters";
    QTest::newRow("produce without a profile, in Chinese")
        << QStringList{"produce", "--first-mmsi", "412000001", "--lang", "zh"} << ProfileJson << int(Usage)
        << "produce 需要 --profile\n未发送任何数据。";
    QTest::newRow("produce: count of none, in Chinese")
        << (produce + QStringList{"--count", "0", "--lang", "zh"}) << ProfileJson << int(Usage)
        << "--count：请给出台数，1 或更多\n未发送任何数据。";
    QTest::newRow("produce: vendor fields in part, in Chinese")
        << (produce + QStringList{"--lang", "zh"})
        << with(ProfileJson, "\"shipType\"", "\"vendorId\": \"TMK\", \"shipType\"") << int(Usage)
        << "vendorId、modelCode 和 serialNumber 要么一起给出";
}

void TestProduce::refusedBeforeAnythingIsSent()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, json);
    QFETCH(int, exitCode);
    QFETCH(QString, error);

    // Both files get the row's JSON whichever one the row names. In the plain-file port row,
    // @record therefore points at an ordinary file.
    arguments.replaceInStrings(QStringLiteral("@record"), file(QStringLiteral("record.json"), json));
    arguments.replaceInStrings(QStringLiteral("@profile"), file(QStringLiteral("profile.json"), json));
    if (arguments.first() == QLatin1String("produce"))
        arguments << QStringLiteral("--registry") << registryPath;
    QElapsedTimer clock;
    clock.start();
    const Run run = cli(arguments);
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(run.err.contains(error), qPrintable(run.err));
    // Every refused row must have sent nothing at all to the locator.
    QVERIFY(sim->received().isEmpty());
    // A mistyped port stops the run at once instead of waiting for a locator.
    QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
}

void TestProduce::readBackComparedWithWhatWasGiven()
{
    // Six-bit text has no lower case: "bq7" goes out as codes that come back as other
    // characters. The frame was stored faithfully, yet the unit does not hold what was given.
    ConfigRecord given = exampleRecord();
    given.callSign = QStringLiteral("bq7");
    // The write and check are driven directly through PortLink and writeAndVerify against the
    // simulator, without the command-line program.
    PortLink link(sim->portName());
    // An empty password string is passed as the first argument.
    const WriteOutcome outcome = writeAndVerify(link, QString(), given);
    QCOMPARE(outcome.result, WriteOutcome::Mismatch);
    QCOMPARE(outcome.mismatched, QVector<Field>{Field::CallSign});
    QCOMPARE(outcome.expected.callSign, QString("bq7"));
    QVERIFY(outcome.readBack.callSign != QLatin1String("bq7"));

    // Trailing spaces of the name are the locator's padding, not a difference.
    given = exampleRecord();
    given.name = QStringLiteral("AB  ");
    // A name with trailing spaces must verify, because the read-back's padding is not counted as a
    // difference.
    QCOMPARE(writeAndVerify(link, QString(), given).result, WriteOutcome::Verified);
}

void TestProduce::nextUnitPrompt_data()
{
    QTest::addColumn<QByteArray>("answers");
    QTest::addColumn<int>("units");    // verified
    QTest::addColumn<int>("askAgain"); // times the prompt was explained

    // units counts registry rows. Each answer that goes on adds a unit, and the run starts with
    // one unit verified before the first prompt.
    QTest::newRow("Enter, then q") << QByteArray("\nq\n") << 2 << 0;
    QTest::newRow("quit") << QByteArray("quit\n") << 1 << 0;
    QTest::newRow("N") << QByteArray("N\n") << 1 << 0;
    QTest::newRow("no") << QByteArray("no\n") << 1 << 0;
    QTest::newRow("STOP") << QByteArray("STOP\n") << 1 << 0;
    // An answer other than Enter or a stop word is explained once and asked again. Here the empty
    // line then goes on and the q stops.
    QTest::newRow("anything else asks again") << QByteArray("maybe\n\nq\n") << 2 << 1;
    QTest::newRow("end of input") << QByteArray() << 1 << 0;
}

void TestProduce::nextUnitPrompt()
{
    QFETCH(QByteArray, answers);
    QFETCH(int, units);
    QFETCH(int, askAgain);

    sim->setUnits(3, 0);
    // Without --yes the run asks before each further unit, and the answers are fed on standard
    // input.
    const Run run = cli(produceArguments(0), answers);
    QVERIFY2(run.exitCode == Ok, qPrintable(run.err));
    QCOMPARE(registrySummary(registryPath).size(), units);
    QCOMPARE(run.err.count("Press Enter to go on, or q to stop."), askAgain);
}

void TestProduce::signalsAreAcknowledged_data()
{
    QTest::addColumn<QString>("step"); // where the bench is when the signal comes
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("state"); // of the unit's row
    QTest::addColumn<int>("writes");

    // The frame is out: the unit is read back and recorded before the run stops.
    QTest::newRow("Ctrl+C after the frame") << "reading-back" << SIGINT << "verified" << 1;
    QTest::newRow("SIGTERM after the frame") << "reading-back" << SIGTERM << "verified" << 1;
    QTest::newRow("SIGHUP after the frame") << "reading-back" << SIGHUP << "verified" << 1;
    // The claim is made, the frame not yet sent: it is not sent, and the MMSI goes back.
    QTest::newRow("Ctrl+C after the reservation") << "writing" << SIGINT << "not-sent" << 0;
}

void TestProduce::signalsAreAcknowledged()
{
    QFETCH(QString, step);
    QFETCH(int, signal);
    QFETCH(QString, state);
    QFETCH(int, writes);

    // A second unit is on the bench, so the run would go on if the signal were not acknowledged.
    sim->setUnits(2, 0);
    QProcess *bench = start(produceArguments(0) << "--yes", step);
    QString err;
    QVERIFY2(waitForErr(*bench, "tidemark-test: paused at " + step, &err), qPrintable(err));
    ::kill(pid_t(bench->processId()), signal);
    // Told at once, while the unit is still in hand.
    QVERIFY2(waitForErr(*bench, "Interrupted: finishing this unit and recording it, then stopping.", &err),
             qPrintable(err));
    const Run run = finish(*bench, err);
    QCOMPARE(run.exitCode, int(Interrupted));
    QCOMPARE(registrySummary(registryPath), QStringList{"412000001 " + state});
    QCOMPARE(writesTo(*sim), writes);
    // currentUnit must not pass writes + 1, which shows the run stopped without taking another
    // unit.
    QCOMPARE(sim->currentUnit(), writes + 1); // no later unit was started
}

void TestProduce::waitingStopsAtOnce()
{
    // No locator answers; Ctrl+C while the run waits: acknowledged, and no further send of the
    // waiting password check goes out.
    sim->setFault(SimLocator::Fault::Silent);
    QProcess *bench = start(produceArguments(0) << "--yes");
    QString err;
    QVERIFY2(waitForErr(*bench, "Waiting for a locator to answer on " + sim->portName(), &err), qPrintable(err));
    ::kill(pid_t(bench->processId()), SIGINT);
    QVERIFY2(waitForErr(*bench, "Interrupted: stopping; nothing more is sent.", &err), qPrintable(err));
    // The count is taken after the acknowledgement, so any send after it would show up in the
    // count below.
    const int sent = sim->commandCount();
    const Run run = finish(*bench, err);
    QCOMPARE(run.exitCode, int(Interrupted));
    QTest::qWait(1200); // longer than the wait that would earn another send
    QCOMPARE(sim->commandCount(), sent);
    // No reservation was made, because no locator ever answered.
    QCOMPARE(registrySummary(registryPath), QStringList());
}

void TestProduce::jsonForALineController()
{
    sim->setUnits(2, 0);
    const Run run = cli(produceArguments(2) << "--yes"
                                            << "--json");
    QVERIFY2(run.exitCode == Ok, qPrintable(run.err));
    QStringList events;
    QStringList verified;
    // Every non-empty line of standard output must parse as a JSON object with an "event" key.
    for (const QString &line : run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        QJsonParseError error;
        const QJsonObject event = QJsonDocument::fromJson(line.toUtf8(), &error).object();
        QVERIFY2(error.error == QJsonParseError::NoError && event.contains("event"), qPrintable(line));
        events << event.value("event").toString();
        if (events.last() == QLatin1String("result") && event.value("result").toString() == QLatin1String("verified"))
            verified << QString::number(qint64(event.value("mmsi").toDouble()));
    }
    QCOMPARE(events.first(), QString("start"));
    QCOMPARE(events.last(), QString("stop"));
    QCOMPARE(events.count("unit-start"), 2);
    QCOMPARE(verified, (QStringList{"412000001", "412000002"}));
    // The text for people is all on standard error.
    QVERIFY2(run.err.contains("unit 2  verified 2/2  MMSI 412000002  verified"), qPrintable(run.err));
    QVERIFY2(run.err.contains("Registry: " + registryPath), qPrintable(run.err));
}

void TestProduce::registryCommands()
{
    sim->setUnits(2, 0);
    QVERIFY(cli(produceArguments(2) << "--yes"
                                    << "--bench"
                                    << "line 3")
                .exitCode == Ok);
    const QStringList registry = {"--registry", registryPath};

    const Run status =
        cli(QStringList{"registry", "status", "--first-mmsi", "412000001", "--last-mmsi", "412000009"} + registry);
    QCOMPARE(status.exitCode, int(Ok));
    // The status over 412000001 to 412000009 counts both verified units and no writes in progress.
    QVERIFY2(status.out.contains("MMSI 412000001 to 412000009:\n  verified      2\n  writing       0\n"),
             qPrintable(status.out));
    QVERIFY2(status.out.contains("No unfinished writes\nNext free MMSI: 412000003\n"), qPrintable(status.out));
    const Run chinese = cli(QStringList{"registry", "status", "--lang", "zh"} + registry);
    // The Chinese status is asked without a range and is checked only for its next-free line.
    QVERIFY2(chinese.out.contains("下一个可用的 MMSI：1\n"), qPrintable(chinese.out));
    const Run json = cli(QStringList{"registry", "status", "--json"} + registry);
    const QJsonObject object = QJsonDocument::fromJson(json.out.toUtf8()).object();
    QCOMPARE(object.value("counts").toObject().value("verified").toInt(), 2);

    const Run csv = cli(QStringList{"registry", "export", "--csv"} + registry);
    QCOMPARE(csv.exitCode, int(Ok));
    QVERIFY(csv.out.startsWith("time_utc,mmsi,vendor_serial,port,result,mismatched_fields,bench,record\n"));
    QList<Csv::Record> rows;
    QString error;
    QVERIFY2(Csv::parse(csv.out.toUtf8(), &rows, &error), qPrintable(error));
    // Csv::parse returns the header as the first row, so 3 rows are the header and the two units.
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows.at(1).fields.value(6), QSysInfo::machineHostName() + "/line 3");
    // The record is the JSON that write takes.
    const QJsonObject record = QJsonDocument::fromJson(rows.at(2).fields.value(7).toUtf8()).object();
    QCOMPARE(record.value("mmsi").toInt(), 412000002);
    QCOMPARE(record.value("serialNumber").toInt(), 2);
    sim->setUnits(0, 0); // a unit on the bench again
    const Run rewrite = cli({"write", file("unit2.json", rows.at(2).fields.value(7).toUtf8())});
    QVERIFY2(rewrite.exitCode == Ok, qPrintable(rewrite.err));

    const Run lines = cli(QStringList{"registry", "export", "--json"} + registry);
    // JSON export writes one line per unit, so two units give two lines.
    QCOMPARE(lines.out.count('\n'), 2);
    const Run future = cli(QStringList{"registry", "export", "--since", "2999-01-01"} + registry);
    // A far-future --since leaves one line and no unit rows.
    QCOMPARE(future.out.count('\n'), 1);
    const Run badSince = cli(QStringList{"registry", "export", "--since", "yesterday"} + registry);
    QCOMPARE(badSince.exitCode, int(Usage));
    QVERIFY2(badSince.err.contains("--since: give a UTC time"), qPrintable(badSince.err));
    const Run unknown = cli(QStringList{"registry", "erase"} + registry);
    QCOMPARE(unknown.exitCode, int(Usage));
    QVERIFY2(unknown.err.contains("unknown registry subcommand \"erase\""), qPrintable(unknown.err));
}

// A GUI-less main is enough here, since these tests make no widgets and only need an event loop.
QTEST_GUILESS_MAIN(TestProduce)
#include "tst_produce.moc"
