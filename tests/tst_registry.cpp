// The production registry on real databases: an SQLite file in a temporary directory, and a
// private PostgreSQL server that the CTest fixture "postgresql" starts (tests/pg/start.sh) and
// names in TIDEMARK_TEST_PG (its socket directory). Several processes are real processes
// (registryworker), killed for real, and a full disk is a real write error.

#include "registry/csvlog.h"
#include "registry/registry.h"

#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <memory>
#include <sys/stat.h>
#include <vector>

namespace {

// Selects the database a data row runs against; Q_DECLARE_METATYPE below lets it travel as a QTest
// column and through QFETCH.
enum class Backend { Sqlite, Postgres };

// Path of the helper executable, fixed at build time by REGISTRY_WORKER_PATH; initTestCase checks
// it is executable before any test starts a worker process.
const QString WorkerPath = QStringLiteral(REGISTRY_WORKER_PATH);
// Default MMSI range for reserveOne. On a fresh registry the lowest free number is taken first, so
// the first reservation gets First and the next one First + 1; most expected values below are
// counted from First.
constexpr qint64 First = 412000001;
constexpr qint64 Last = 412999999;

// Empty when the variable is unset, which REQUIRE_BACKEND takes as the sign to skip the PostgreSQL
// rows.
QString pgSocketDirectory()
{
    return qEnvironmentVariable("TIDEMARK_TEST_PG");
}

// The row's backend is unavailable only outside CTest; under CTest the fixture must be there.
#define REQUIRE_BACKEND(backend)                                                                                       \
    do {                                                                                                               \
        if ((backend) == Backend::Postgres && pgSocketDirectory().isEmpty())                                           \
            QSKIP("TIDEMARK_TEST_PG is not set: run through ctest, whose fixture starts a PostgreSQL server");         \
    } while (false)

// Gives a data-driven test one row per backend, so the same test body runs once on SQLite and once
// on PostgreSQL.
void addBackendRows()
{
    QTest::addColumn<Backend>("backend");
    QTest::newRow("sqlite") << Backend::Sqlite;
    QTest::newRow("postgresql") << Backend::Postgres;
}

// The socket directory is percent-encoded into the host part, so the slashes of the path do not
// split the URL. The targets test checks that parse decodes such a host back to the directory. The
// port is fixed, and the database argument picks which database of the fixture's server is
// reached.
QString pgAddress(const QString &database)
{
    return QStringLiteral("postgresql://tidemark@%1:5432/%2")
        .arg(QString::fromUtf8(QUrl::toPercentEncoding(pgSocketDirectory())), database);
}

// Plain SQL on a registry, beside the library: to look at what it stored or to spoil it.
class RawConnection
{
public:
    // Each instance registers its own Qt connection name from the static counter, because
    // QSqlDatabase keeps connections by name for the whole process and two live raw connections
    // must not share one. The address goes through the library's own RegistryTarget::parse, so
    // this connection reaches the same file or database the Registry opens. For SQLite, opening a
    // path that does not exist yet creates the file, which refusedFiles_data relies on.
    explicit RawConnection(const QString &address) : name(QStringLiteral("tst-raw-%1").arg(++counter))
    {
        QString error;
        const std::optional<RegistryTarget> target = RegistryTarget::parse(address, &error);
        const bool sqlite = target->kind == RegistryTarget::Kind::Sqlite;
        QSqlDatabase db = QSqlDatabase::addDatabase(sqlite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL"), name);
        if (sqlite) {
            db.setDatabaseName(target->path);
        } else {
            db.setHostName(target->host);
            db.setPort(target->port);
            db.setUserName(target->user);
            db.setDatabaseName(target->databaseName);
        }
        // Kept so that value() fails at once with a warning instead of querying a connection that
        // never opened.
        opened = db.open();
    }
    // Closes and unregisters the named connection; database(name, false) only looks the connection
    // up and does not open it again. Tests scope these objects in blocks so a connection ends
    // before later steps.
    ~RawConnection()
    {
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }

    // The first column of the first row, or an invalid QVariant with the error printed.
    QVariant value(const QString &sql)
    {
        // Runs the statement on this object's own connection. A statement that returns no rows
        // (CREATE, INSERT, UPDATE, DELETE) yields the "<no row>" placeholder, which is a valid
        // QVariant; only an unopened connection or a failed statement yields an invalid one.
        QSqlQuery query(QSqlDatabase::database(name, false));
        if (!opened || !query.exec(sql)) {
            qWarning() << sql << query.lastError().text();
            return {};
        }
        return query.next() ? query.value(0) : QVariant(QStringLiteral("<no row>"));
    }
    // True whenever the statement ran, whether or not it returned a row, because of the
    // placeholder in value().
    bool exec(const QString &sql) { return value(sql).isValid(); }

private:
    // Shared by all instances in the process; it is incremented before use, so the first name ends
    // in 1.
    static inline int counter = 0;
    QString name;
    bool opened = false;
};

// Outcome of runWorker. exitCode stays -1 when the worker crashed, was killed, or did not end in
// time; lines holds the non-empty lines of its standard output.
struct WorkerRun
{
    int exitCode = -1;
    QStringList lines;
    QString err;
};

} // namespace

// Needed so that Backend and UnitState can be QTest data columns.
Q_DECLARE_METATYPE(Backend)
Q_DECLARE_METATYPE(UnitState)

class TestRegistry : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before every other slot, so a bad temporary directory or a missing worker stops
    // the run early.
    void initTestCase();

    // QtTest calls each _data slot first and then the slot of the same name once per row it added.
    void targets_data();
    void targets();
    void refusedFiles_data();
    void refusedFiles();
    void defaultPlace();
    void schemaVersions_data();
    void schemaVersions();
    void upgradesVersion1_data();
    void upgradesVersion1();

    void outcomes_data();
    void outcomes();
    void reserveAndFinishRules_data();
    void reserveAndFinishRules();
    void concurrentWorkers_data();
    void concurrentWorkers();
    void killedWorker_data();
    void killedWorker();
    void fullDisk();

    void importLog_data();
    void importLog();
    void importConflicts_data();
    void importConflicts();
    void statusAndExport_data();
    void statusAndExport();
    void unitGoneHeldUntilReleased_data();
    void unitGoneHeldUntilReleased();

private:
    // A registry that does not exist yet: a new file name, or a new PostgreSQL database.
    QString freshAddress(Backend backend);
    // Fills *address even when opening fails, and returns false after printing why.
    bool openFresh(Registry &registry, Backend backend, QString *address);

    // One temporary directory for the whole run, removed with the test object; it holds the SQLite
    // files, the refused files and the fake data home.
    QTemporaryDir dir;
    // Counts the fresh registries made, so each gets a name no earlier call used.
    int made = 0;
};

void TestRegistry::initTestCase()
{
    QVERIFY(dir.isValid());
    QVERIFY2(QFileInfo(WorkerPath).isExecutable(), qPrintable(WorkerPath));
}

// For SQLite the next unused file name in dir, e.g. the third call gives registry-3.sqlite. For
// PostgreSQL it connects to the server's "postgres" database and creates registry_<pid>_<count>,
// so a rerun or another test process on the same server does not collide. Returns an empty string
// when the database cannot be created, which callers check.
QString TestRegistry::freshAddress(Backend backend)
{
    ++made;
    if (backend == Backend::Sqlite)
        return dir.filePath(QStringLiteral("registry-%1.sqlite").arg(made));
    const QString database = QStringLiteral("registry_%1_%2").arg(QCoreApplication::applicationPid()).arg(made);
    RawConnection admin(pgAddress(QStringLiteral("postgres")));
    // CREATE DATABASE runs here as a plain statement on the admin connection; any failure, such as
    // an unreachable server, turns into the empty address.
    if (!admin.exec(QStringLiteral("CREATE DATABASE %1").arg(database)))
        return {};
    return pgAddress(database);
}

// The address does not exist yet, so a successful open builds the schema, and tests can check
// created() afterwards.
bool TestRegistry::openFresh(Registry &registry, Backend backend, QString *address)
{
    *address = freshAddress(backend);
    if (address->isEmpty()) {
        qWarning("The PostgreSQL server of the fixture cannot be reached in %s", qPrintable(pgSocketDirectory()));
        return false;
    }
    QString error;
    const std::optional<RegistryTarget> target = RegistryTarget::parse(*address, &error);
    // A parse failure and an open failure are both reported with the address, so a failing QVERIFY
    // in the caller has its reason in the log.
    if (!target || !registry.open(*target, &error)) {
        qWarning() << *address << error;
        return false;
    }
    return true;
}

namespace {

// Reserves the lowest free MMSI in [first, last] with the same record for every number. recordFor
// is a callback given the chosen MMSI; here it ignores it. Returns nullopt after printing the
// registry's error, so the caller's QVERIFY fails with the reason in the log.
std::optional<Reservation> reserveOne(Registry &registry, qint64 first = First, qint64 last = Last,
                                      const QByteArray &record = QByteArray("{\"shipType\": 30}"))
{
    QString error;
    ReserveRequest request;
    request.first = first;
    request.last = last;
    request.port = QStringLiteral("/dev/ttyUSB0");
    // The lambda captures a copy of the record, so the callback owns its bytes for as long as the
    // request holds it.
    request.recordFor = [record](qint64) { return record; };
    const std::optional<Reservation> reservation = registry.reserve(request, &error);
    if (!reservation)
        qWarning() << "reserve:" << error;
    return reservation;
}

// Finishes an attempt with the given state and vendor serial, no mismatched fields and no detail.
bool finishAs(Registry &registry, const Reservation &reservation, UnitState state,
              const QString &serial = QStringLiteral("TMK-5-54321"))
{
    QString error;
    // The arguments are unit id, final state, vendor serial, mismatched field names, detail text
    // and error, as the direct calls later in this file show.
    const bool done = registry.finish(reservation.unitId, state, serial, {}, QString(), &error);
    if (!done)
        qWarning() << "finish:" << error;
    return done;
}

// Returns 0 for a state that status.counts does not hold, so a test can compare a state that never
// occurred.
qint64 count(const RegistryStatus &status, UnitState state)
{
    return status.counts.value(state, 0);
}

// Runs the worker to its end with a two-minute limit. On timeout the process is killed and
// awaited, so the QProcess is not destroyed with a running child, and the run is reported with
// exitCode -1.
WorkerRun runWorker(const QStringList &arguments)
{
    QProcess process;
    process.start(WorkerPath, arguments);
    WorkerRun run;
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        run.err = QStringLiteral("the worker did not end");
        return run;
    }
    // A crash or a kill counts as -1, so only a normal exit gives a real exit code to compare.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    // Empty pieces are dropped, so the trailing newline of the last line does not add an empty
    // line.
    run.lines = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

} // namespace

// In each row the host column holds the path for a file target, port -1 means no port given, and
// an empty database column marks a SQLite row. A non-empty error column means parse must refuse
// the text with a message containing it.
void TestRegistry::targets_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("chinese");
    QTest::addColumn<QString>("host"); // for a file: its path
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("error"); // a part of the message, or empty when accepted

    // A relative file name is expected to become an absolute path under the current directory.
    const QString cwd = QDir::currentPath();
    QTest::newRow("relative file") << "registry.sqlite" << false << cwd + "/registry.sqlite" << -1 << ""
                                   << ""
                                   << "";
    QTest::newRow("absolute file") << "/srv/bench/registry.sqlite" << false << "/srv/bench/registry.sqlite" << -1 << ""
                                   << ""
                                   << "";
    QTest::newRow("tcp") << "postgresql://me@db.bench:5433/tidemark" << false << "db.bench" << 5433 << "me"
                         << "tidemark"
                         << "";
    QTest::newRow("postgres scheme") << "postgres://me@db.bench/tidemark" << false << "db.bench" << -1 << "me"
                                     << "tidemark"
                                     << "";
    QTest::newRow("encoded socket directory")
        << "postgresql://me@%2Ftmp%2Fpg/tidemark" << false << "/tmp/pg" << -1 << "me"
        << "tidemark"
        << "";
    // Host and port may come from query parameters instead of the authority part; the socket
    // directory is taken as the host.
    QTest::newRow("host parameter") << "postgresql://me@/tidemark?host=/run/pg&port=5544" << false << "/run/pg" << 5544
                                    << "me"
                                    << "tidemark"
                                    << "";
    // The brackets around an IPv6 literal are expected to be gone from the host.
    QTest::newRow("ipv6") << "postgresql://[::1]:5432/tidemark" << false << "::1" << 5432 << ""
                          << "tidemark"
                          << "";
    // Passwords in the address are refused, whether in the user part or as a parameter, and the
    // message points to the environment or the password file instead. targets() also checks that
    // the message does not repeat the password.
    QTest::newRow("password") << "postgresql://me:secret@db/tidemark" << false << "" << -1 << ""
                              << ""
                              << "put the password in PGPASSWORD or ~/.pgpass";
    QTest::newRow("password parameter") << "postgresql://me@db/tidemark?password=secret" << false << "" << -1 << ""
                                        << ""
                                        << "PGPASSWORD";
    // The same refusal with RegistryLanguage::Chinese must come in Chinese.
    QTest::newRow("password, in Chinese") << "postgresql://me:secret@db/tidemark" << true << "" << -1 << ""
                                          << ""
                                          << "请把密码放在 PGPASSWORD 或 ~/.pgpass 中";
    QTest::newRow("no database") << "postgresql://me@db" << false << "" << -1 << ""
                                 << ""
                                 << "the database name is missing";
    QTest::newRow("port not a number") << "postgresql://me@db:54x/tidemark" << false << "" << -1 << ""
                                       << ""
                                       << "the port \"54x\"";
    // A misspelt parameter is refused by name instead of being silently ignored.
    QTest::newRow("mistyped parameter") << "postgresql://me@db/tidemark?sslmod=require" << false << "" << -1 << ""
                                        << ""
                                        << "unknown connection parameter \"sslmod\"";
    QTest::newRow("other scheme") << "mysql://me@db/tidemark" << false << "" << -1 << ""
                                  << ""
                                  << "unknown kind of registry";
    QTest::newRow("nothing") << "" << false << "" << -1 << ""
                             << ""
                             << "no registry given";
}

// Error rows must give no target, a message containing the expected part, and no echo of the
// password text. Accepted rows are told apart by the database column: empty means a SQLite target
// compared by path, otherwise every PostgreSQL field is compared.
void TestRegistry::targets()
{
    QFETCH(QString, text);
    QFETCH(bool, chinese);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, user);
    QFETCH(QString, database);
    QFETCH(QString, error);

    QString message;
    const std::optional<RegistryTarget> target =
        RegistryTarget::parse(text, &message, chinese ? RegistryLanguage::Chinese : RegistryLanguage::English);
    if (!error.isEmpty()) {
        QVERIFY(!target);
        QVERIFY2(message.contains(error), qPrintable(message));
        QVERIFY(!message.contains(QLatin1String("secret")));
        return;
    }
    QVERIFY2(target, qPrintable(message));
    if (database.isEmpty()) {
        QCOMPARE(target->kind, RegistryTarget::Kind::Sqlite);
        QCOMPARE(target->path, host);
        return;
    }
    QCOMPARE(target->kind, RegistryTarget::Kind::Postgres);
    QCOMPARE(target->host, host);
    QCOMPARE(target->port, port);
    QCOMPARE(target->user, user);
    QCOMPARE(target->databaseName, database);
    // An unreachable server ends in a message, not in a wait of minutes.
    QVERIFY2(target->postgresOptions().contains(QLatin1String("connect_timeout=")),
             qPrintable(target->postgresOptions()));
}

// Builds, inside dir, one of each kind of path that open must refuse: a directory, a FIFO, a text
// file that starts like a CSV log, a SQLite file holding another table, and a path under a
// directory that does not exist; /dev/null stands for a device. Each row holds a part of the
// expected message.
void TestRegistry::refusedFiles_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("error");

    const QString base = dir.filePath(QStringLiteral("refused"));
    QVERIFY(QDir().mkpath(base + "/a-directory"));
    // mkfifo returns 0 on success; the FIFO gets owner-only read and write permissions.
    QVERIFY(::mkfifo(QFile::encodeName(base + "/a-fifo").constData(), 0600) == 0);
    QFile text(base + "/log.csv");
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("time_utc,mmsi,vendor_serial,port,result,mismatched_fields\n");
    text.close();
    {
        // Another program's database: it must not be given the registry's tables.
        RawConnection other(base + "/places.sqlite");
        QVERIFY(other.exec(QStringLiteral("CREATE TABLE places (url TEXT)")));
    }

    QTest::newRow("directory") << base + "/a-directory"
                               << "is a directory, not a regular file";
    QTest::newRow("fifo") << base + "/a-fifo"
                          << "is a named pipe (FIFO), not a regular file";
    QTest::newRow("device") << "/dev/null"
                            << "is a device, not a regular file";
    QTest::newRow("a text file") << base + "/log.csv"
                                 << "is not an SQLite database";
    QTest::newRow("another program's database") << base + "/places.sqlite"
                                                << "holds the table places";
    QTest::newRow("missing directory") << base + "/unmounted/registry.sqlite"
                                       << "does not exist";
}

// After each refusal the file must be as it was: same size, no registry left open, and no "-wal"
// file, which is the write-ahead log SQLite keeps beside a database it writes in that mode. A
// missing path has size 0 before and after.
void TestRegistry::refusedFiles()
{
    QFETCH(QString, path);
    QFETCH(QString, error);

    const qint64 sizeBefore = QFileInfo(path).size();
    Registry registry;
    QString message;
    // Every row's path is expected to parse as a file target, so the optional is dereferenced
    // directly and the refusal must come from open.
    QVERIFY(!registry.open(*RegistryTarget::parse(path, &message), &message));
    QVERIFY2(message.contains(error), qPrintable(message));
    QVERIFY(!registry.isOpen());
    QCOMPARE(QFileInfo(path).size(), sizeBefore);
    QVERIFY(!QFileInfo::exists(path + QStringLiteral("-wal")));
}

// The default registry lives in the application's data directory, which is made on first use.
void TestRegistry::defaultPlace()
{
    // XDG_DATA_HOME is pointed into dir so the default registry lands there, not in the user's
    // real data directory.
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("data-home"))));
    const QString path = RegistryTarget::defaultPath();
    const RegistryTarget target = RegistryTarget::defaultTarget();
    Registry registry;
    QString error;
    const bool opened = registry.open(target, &error);
    // The variable is restored before any comparison, because a failing QCOMPARE returns from the
    // function at once and would leave it changed for later tests. A null saved value means it was
    // unset, which qunsetenv restores, unlike an empty value.
    if (saved.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", saved);
    // The application name in the path comes from the test executable, whose name QCoreApplication
    // takes by default.
    QCOMPARE(path, dir.filePath(QStringLiteral("data-home/tst_registry/registry.sqlite")));
    QCOMPARE(target.path, path);
    QVERIFY2(opened, qPrintable(error));
    QVERIFY(registry.created());
    QVERIFY(QFileInfo(path).isFile());
}

void TestRegistry::schemaVersions_data()
{
    addBackendRows();
}

// The first Registry is destroyed at the end of its block before a second one opens the same
// target, which must then report that it made nothing. The raw connection then rewrites
// schema_version to show that a newer version is refused, in English and in Chinese, and that a
// value that is not a number is refused as unreadable. Each refusal uses a new Registry.
void TestRegistry::schemaVersions()
{
    QFETCH(Backend, backend);
    REQUIRE_BACKEND(backend);
    QString address;
    {
        Registry registry;
        QVERIFY(openFresh(registry, backend, &address));
        QVERIFY(registry.created());
    }
    QString error;
    const RegistryTarget target = *RegistryTarget::parse(address, &error);
    {
        Registry again;
        QVERIFY2(again.open(target, &error), qPrintable(error));
        QVERIFY(!again.created());
    }
    RawConnection raw(address);
    // A registry made by this tool carries schema version 2.
    QCOMPARE(raw.value(QStringLiteral("SELECT value FROM meta WHERE key = 'schema_version'")).toString(),
             QStringLiteral("2"));
    // The raw connection stays open while the next registries try to open the same target.
    QVERIFY(raw.exec(QStringLiteral("UPDATE meta SET value = '3' WHERE key = 'schema_version'")));
    Registry newer;
    QVERIFY(!newer.open(target, &error));
    QVERIFY2(error.contains(QLatin1String("has schema version 3; this tool knows versions up to 2")),
             qPrintable(error));
    Registry newerChinese(RegistryLanguage::Chinese);
    QVERIFY(!newerChinese.open(target, &error));
    QVERIFY2(error.contains(QStringLiteral("格式版本是 3")), qPrintable(error));

    QVERIFY(raw.exec(QStringLiteral("UPDATE meta SET value = 'one' WHERE key = 'schema_version'")));
    Registry garbled;
    QVERIFY(!garbled.open(target, &error));
    QVERIFY2(error.contains(QLatin1String("unreadable schema version \"one\"")), qPrintable(error));
}

void TestRegistry::upgradesVersion1_data()
{
    addBackendRows();
}

// A registry that an earlier Tidemark made (version 1, whose state check knows no 'unit-gone')
// opens with its rows and claims intact, and takes the new state.
void TestRegistry::upgradesVersion1()
{
    QFETCH(Backend, backend);
    REQUIRE_BACKEND(backend);
    const QString address = freshAddress(backend);
    QVERIFY(!address.isEmpty());
    const bool pg = backend == Backend::Postgres;
    {
        RawConnection raw(address);
        // Both identity forms number the first inserted rows 1 and 2, which the later inserts rely
        // on when they refer to unit 1 and units 1 and 2.
        const QString id = pg ? "BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY" : "INTEGER PRIMARY KEY AUTOINCREMENT";
        const QString integer = pg ? "BIGINT" : "INTEGER";
        // Version 1's tables as it made them.
        const QStringList version1 = {
            "CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)",
            "INSERT INTO meta (key, value) VALUES ('schema_version', '1')",
            QStringLiteral(
                "CREATE TABLE units (id %1, mmsi %2 NOT NULL CHECK (mmsi BETWEEN 1 AND 999999999), state TEXT NOT "
                "NULL CHECK (state IN ('writing', 'verified', 'mismatch', 'write-failed', 'read-failed', 'not-sent', "
                "'released')), bench_host TEXT NOT NULL, bench_name TEXT, port TEXT NOT NULL DEFAULT '', record_json "
                "TEXT, vendor_serial TEXT, pid %2, started_utc TEXT NOT NULL, finished_utc TEXT, mismatched_fields "
                "TEXT NOT NULL DEFAULT '', detail TEXT NOT NULL DEFAULT '', replaces %2 REFERENCES units (id), "
                "released_by TEXT, release_reason TEXT, CHECK ((state = 'writing') = (finished_utc IS NULL)), CHECK "
                "((state = 'released') = (released_by IS NOT NULL)))")
                .arg(id, integer),
            QStringLiteral("CREATE TABLE claims (mmsi %1 PRIMARY KEY CHECK (mmsi BETWEEN 1 AND 999999999), unit_id "
                           "%1 NOT NULL REFERENCES units (id))")
                .arg(integer),
            "CREATE UNIQUE INDEX units_verified_mmsi ON units (mmsi) WHERE state = 'verified'",
            // A verified unit, a write left by another machine, and its reprogramming's history.
            QStringLiteral("INSERT INTO units (mmsi, state, bench_host, started_utc, finished_utc, vendor_serial) "
                           "VALUES (%1, 'verified', 'bench-a', '2024-05-01T08:00:00.000Z', "
                           "'2024-05-01T08:00:05.000Z', 'TMK-5-1')")
                .arg(First),
            QStringLiteral("INSERT INTO units (mmsi, state, bench_host, pid, started_utc, replaces) VALUES "
                           "(%1, 'writing', 'bench-b', 4242, '2024-05-01T09:00:00.000Z', 1)")
                .arg(First + 1),
            QStringLiteral("INSERT INTO claims (mmsi, unit_id) VALUES (%1, 1), (%2, 2)").arg(First).arg(First + 1),
        };
        // The statements run in order, and a failure prints the statement that failed.
        for (const QString &statement : version1)
            QVERIFY2(raw.exec(statement), qPrintable(statement));
    }

    QString error;
    Registry registry;
    // Opening runs the upgrade; created() must stay false because the tables already existed.
    QVERIFY2(registry.open(*RegistryTarget::parse(address, &error), &error), qPrintable(error));
    QVERIFY(!registry.created());
    std::optional<UnitRow> verified;
    QVERIFY2(registry.verifiedByMmsi(First, &verified, &error), qPrintable(error));
    QVERIFY(verified);
    QCOMPARE(verified->vendorSerial, QStringLiteral("TMK-5-1"));
    RegistryStatus status;
    QVERIFY2(registry.status(First, Last, &status, &error), qPrintable(error));
    QCOMPARE(status.writing.size(), 1);
    QCOMPARE(status.writing.first().unit.replaces, std::optional<qint64>(1));
    // First is verified and First + 1 is still claimed by the old writing row, so the first free
    // number is First + 2.
    QCOMPARE(status.nextFree, std::optional<qint64>(First + 2));

    // The new state is taken, holds its claim, and rows go on numbering after the old ones.
    const std::optional<Reservation> gone = reserveOne(registry);
    QVERIFY(gone);
    QCOMPARE(gone->mmsi, First + 2);
    QCOMPARE(gone->unitId, qint64(3));
    // Version 1's state check does not allow 'unit-gone', so this finish succeeding shows that the
    // upgraded table accepts the new state.
    QVERIFY(finishAs(registry, *gone, UnitState::UnitGone));
    const std::optional<Reservation> next = reserveOne(registry);
    QVERIFY(next);
    // The unit-gone row keeps its claim on First + 2, so the next reservation moves on to First +
    // 3.
    QCOMPARE(next->mmsi, First + 3);

    RawConnection raw(address);
    QCOMPARE(raw.value("SELECT value FROM meta WHERE key = 'schema_version'").toString(), QStringLiteral("2"));
    // Four claims: the verified First, the old writing First + 1, the unit-gone First + 2 and the
    // new writing First + 3.
    QCOMPARE(raw.value("SELECT COUNT(*) FROM claims").toInt(), 4);
    // The claims still refer to the units, and an MMSI still has one verified row at most.
    QVERIFY(!raw.exec(QStringLiteral("INSERT INTO units (mmsi, state, bench_host, started_utc, finished_utc) VALUES "
                                     "(%1, 'verified', 'x', '2024-05-01T08:00:00.000Z', '2024-05-01T08:00:00.000Z')")
                          .arg(First)));
    if (!pg) {
        // On SQLite no schema object may be named with, or mention in its SQL, the pattern checked
        // here.
        QCOMPARE(raw.value("SELECT COUNT(*) FROM sqlite_master WHERE name LIKE '%_v2' OR sql LIKE '%_v2%'").toInt(), 0);
        QVERIFY(raw.exec("PRAGMA foreign_keys = ON"));
    }
    // A claim that refers to a unit id no row has must be rejected by the foreign key.
    QVERIFY(!raw.exec(QStringLiteral("INSERT INTO claims (mmsi, unit_id) VALUES (%1, 999)").arg(First + 9)));
}

// Rows are built by hand, one for each pair of backend and final state, named for example "sqlite
// verified" from unitStateWord. keepsMmsi is true only for Verified and UnitGone.
void TestRegistry::outcomes_data()
{
    QTest::addColumn<Backend>("backend");
    QTest::addColumn<UnitState>("state");
    QTest::addColumn<bool>("keepsMmsi");

    const QList<QPair<UnitState, bool>> states = {{UnitState::Verified, true},     {UnitState::Mismatch, false},
                                                  {UnitState::WriteFailed, false}, {UnitState::ReadFailed, false},
                                                  {UnitState::NotSent, false},     {UnitState::UnitGone, true}};
    for (Backend backend : {Backend::Sqlite, Backend::Postgres}) {
        for (const auto &state : states) {
            const QString name =
                (backend == Backend::Sqlite ? QStringLiteral("sqlite ") : QStringLiteral("postgresql ")) +
                unitStateWord(state.first);
            QTest::newRow(qPrintable(name)) << backend << state.first << state.second;
        }
    }
}

// Which results give the MMSI back to the pool: a verified unit keeps it, and so does one that
// went away after its frame (until released).
void TestRegistry::outcomes()
{
    QFETCH(Backend, backend);
    QFETCH(UnitState, state);
    QFETCH(bool, keepsMmsi);
    REQUIRE_BACKEND(backend);
    Registry registry;
    QString address;
    QVERIFY(openFresh(registry, backend, &address));

    const std::optional<Reservation> first = reserveOne(registry);
    QVERIFY(first);
    QCOMPARE(first->mmsi, First);
    // While it is being written, nobody else gets it.
    const std::optional<Reservation> meanwhile = reserveOne(registry);
    QVERIFY(meanwhile);
    QCOMPARE(meanwhile->mmsi, First + 1);
    QVERIFY(finishAs(registry, *meanwhile, UnitState::NotSent));

    QVERIFY(finishAs(registry, *first, state));
    const std::optional<Reservation> next = reserveOne(registry);
    QVERIFY(next);
    QCOMPARE(next->mmsi, keepsMmsi ? First + 1 : First);

    QString error;
    std::optional<UnitRow> verified;
    QVERIFY2(registry.verifiedByMmsi(First, &verified, &error), qPrintable(error));
    // Only a Verified unit is found by verifiedByMmsi; a UnitGone unit holds its MMSI without
    // being verified.
    QCOMPARE(verified.has_value(), state == UnitState::Verified);
    RawConnection raw(address);
    QCOMPARE(raw.value(QStringLiteral("SELECT state FROM units WHERE id = %1").arg(first->unitId)).toString(),
             unitStateWord(state));
    // In either case one claim on First remains: the one first kept, or the new writing claim of
    // next.
    QCOMPARE(raw.value(QStringLiteral("SELECT COUNT(*) FROM claims WHERE mmsi = %1").arg(First)).toInt(),
             keepsMmsi || next->mmsi == First ? 1 : 0);
}

void TestRegistry::reserveAndFinishRules_data()
{
    addBackendRows();
}

// Uses a single-number range, First to First, so the later "nothing left" check is exact.
void TestRegistry::reserveAndFinishRules()
{
    QFETCH(Backend, backend);
    REQUIRE_BACKEND(backend);
    Registry registry;
    QString address;
    QVERIFY(openFresh(registry, backend, &address));
    QString error;

    // A finished attempt cannot be finished again, nor can an attempt end as "writing".
    const std::optional<Reservation> unit = reserveOne(registry, First, First);
    QVERIFY(unit);
    // Writing is refused as a final state, a second finish of the same attempt is refused with the
    // state it already has, and an id that holds no unit is refused.
    QVERIFY(!registry.finish(unit->unitId, UnitState::Writing, {}, {}, {}, &error));
    QVERIFY2(error.contains(QLatin1String("is not the final result")), qPrintable(error));
    QVERIFY(finishAs(registry, *unit, UnitState::Verified, QStringLiteral("TMK-5-1")));
    QVERIFY(!registry.finish(unit->unitId, UnitState::Mismatch, {}, {}, {}, &error));
    QVERIFY2(error.contains(QLatin1String("is no longer being written (it is verified)")), qPrintable(error));
    QVERIFY(!registry.finish(unit->unitId + 1000, UnitState::Verified, {}, {}, {}, &error));
    QVERIFY2(error.contains(QLatin1String("holds no unit")), qPrintable(error));

    // A range whose every MMSI is verified, and ranges that are not ranges.
    QVERIFY(!registry.reserve(ReserveRequest{First, First, {}, {}, {}, {}}, &error));
    QVERIFY2(error.contains(QLatin1String("no MMSI is left from 412000001 to 412000001")), qPrintable(error));
    // 0 lies below the valid MMSI range and 1000000000 has ten digits, so both requests are
    // refused before anything is claimed.
    QVERIFY(!registry.reserve(ReserveRequest{0, 5, {}, {}, {}, {}}, &error));
    QVERIFY2(error.contains(QLatin1String("is not valid")), qPrintable(error));
    QVERIFY(!registry.reserve(ReserveRequest{First, 1000000000, {}, {}, {}, {}}, &error));

    // A record that is not a JSON object claims nothing.
    ReserveRequest broken{First, Last, {}, {}, [](qint64) { return QByteArray("{\"mmsi\": 4"); }, {}};
    QVERIFY(!registry.reserve(broken, &error));
    QVERIFY2(error.contains(QLatin1String("not a JSON object")), qPrintable(error));
    RegistryStatus status;
    QVERIFY2(registry.status(First, Last, &status, &error), qPrintable(error));
    QVERIFY(status.writing.isEmpty());
    // Nothing was claimed by the failed request: no writing row, and the next free number is still
    // First + 1, since only First is verified.
    QCOMPARE(status.nextFree, std::optional<qint64>(First + 1));

    // The same-unit guard's lookups, and a reprogrammed unit: its old MMSI stays taken.
    std::optional<UnitRow> found;
    // A lookup succeeds whether or not a row exists; an unknown serial returns true with found
    // left empty.
    QVERIFY(registry.verifiedByVendorSerial(QStringLiteral("TMK-5-1"), &found, &error));
    QVERIFY(found);
    QCOMPARE(found->mmsi, First);
    QCOMPARE(found->recordJson, QByteArray("{\"shipType\": 30}"));
    QVERIFY(registry.verifiedByVendorSerial(QStringLiteral("TMK-5-2"), &found, &error));
    QVERIFY(!found);
    // Reprogramming the verified unit gets a new MMSI, First + 1, because First stays verified.
    // The new row records the unit it replaces and the bench name given here.
    ReserveRequest again{First, Last, QStringLiteral("/dev/ttyUSB1"), QStringLiteral("bench 2"), {}, unit->unitId};
    const std::optional<Reservation> reprogram = registry.reserve(again, &error);
    QVERIFY2(reprogram, qPrintable(error));
    QCOMPARE(reprogram->mmsi, First + 1);
    QVERIFY(finishAs(registry, *reprogram, UnitState::Verified, QStringLiteral("TMK-5-1")));
    QVERIFY(registry.verifiedByVendorSerial(QStringLiteral("TMK-5-1"), &found, &error));
    QCOMPARE(found->id, reprogram->unitId);
    QCOMPARE(found->replaces, std::optional<qint64>(unit->unitId));
    QCOMPARE(found->benchName, QStringLiteral("bench 2"));
    QVERIFY(registry.verifiedByMmsi(First, &found, &error));
    QVERIFY(found);

    // Only a verified unit can be reprogrammed.
    const std::optional<Reservation> failed = reserveOne(registry);
    QVERIFY(failed && finishAs(registry, *failed, UnitState::WriteFailed));
    again.replaces = failed->unitId;
    QVERIFY(!registry.reserve(again, &error));
    QVERIFY2(error.contains(QLatin1String("is not a verified unit")), qPrintable(error));

    // A claim removed by hand does not free a verified MMSI.
    RawConnection raw(address);
    // Deleting the claim on the verified First by hand must not make First free. First + 2 was
    // freed by WriteFailed, so it is the expected next number, and reserve writes the claim on
    // First again for the original unit.
    QVERIFY(raw.exec(QStringLiteral("DELETE FROM claims WHERE mmsi = %1").arg(First)));
    const std::optional<Reservation> afterEdit = reserveOne(registry);
    QVERIFY(afterEdit);
    QCOMPARE(afterEdit->mmsi, First + 2);
    QCOMPARE(raw.value(QStringLiteral("SELECT unit_id FROM claims WHERE mmsi = %1").arg(First)).toLongLong(),
             unit->unitId);
}

void TestRegistry::concurrentWorkers_data()
{
    addBackendRows();
}

// Eight benches on one registry that none of them has opened before.
void TestRegistry::concurrentWorkers()
{
    QFETCH(Backend, backend);
    REQUIRE_BACKEND(backend);
    const QString address = freshAddress(backend);
    QVERIFY(!address.isEmpty());
    constexpr int Workers = 8;
    constexpr int Attempts = 25; // of which 5 end as mismatch
    // A thousand numbers are more than the 8 × 25 = 200 attempts, so the range never runs out.
    const qint64 last = First + 999;

    std::vector<std::unique_ptr<QProcess>> processes;
    // Every worker is started before any is waited on, so they run at the same time.
    for (int i = 0; i < Workers; ++i) {
        auto &process = processes.emplace_back(std::make_unique<QProcess>());
        process->start(WorkerPath, {QStringLiteral("produce"), address, QString::number(First), QString::number(last),
                                    QString::number(Attempts)});
    }
    QMap<qint64, int> verifiedTimes;
    int mismatches = 0;
    for (const auto &process : processes) {
        QVERIFY(process->waitForFinished(240000));
        const QString err = QString::fromUtf8(process->readAllStandardError());
        QVERIFY2(process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0, qPrintable(err));
        const QStringList lines =
            QString::fromUtf8(process->readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), Attempts);
        for (const QString &line : lines) {
            const QStringList words = line.split(QLatin1Char(' '));
            // Counts how many times each MMSI was reported verified; any other first word counts
            // as a mismatch.
            if (words.first() == QLatin1String("verified"))
                ++verifiedTimes[words.at(1).toLongLong()];
            else
                ++mismatches;
        }
    }
    // With the expected 40 mismatches this is 200 − 40 = 160 verified attempts.
    const int verified = Workers * Attempts - mismatches;
    int duplicates = 0;
    // An MMSI verified n times adds n − 1, so zero means no MMSI was verified twice.
    for (int times : verifiedTimes)
        duplicates += times - 1;
    qInfo("%d workers x %d attempts: %d verified, %d mismatch, %d MMSIs verified twice", Workers, Attempts, verified,
          mismatches, duplicates);
    QCOMPARE(duplicates, 0);
    // Five mismatches per worker: 8 × (25 / 5) = 40.
    QCOMPARE(mismatches, Workers * (Attempts / 5));

    // Every freed MMSI was taken again, lowest first: the verified ones are one unbroken run.
    QCOMPARE(verifiedTimes.firstKey(), First);
    // With 160 distinct MMSIs from First to First + 159, there is no gap in the run.
    QCOMPARE(verifiedTimes.lastKey(), First + verified - 1);

    // A new Registry must see the same result: only verified and mismatch states, no attempt left
    // writing, the next free number right after the run, and one claim per verified MMSI, so every
    // mismatch gave its claim back.
    Registry registry;
    QString error;
    QVERIFY2(registry.open(*RegistryTarget::parse(address, &error), &error), qPrintable(error));
    RegistryStatus status;
    QVERIFY2(registry.status(First, last, &status, &error), qPrintable(error));
    QCOMPARE(count(status, UnitState::Verified), qint64(verified));
    QCOMPARE(count(status, UnitState::Mismatch), qint64(mismatches));
    QCOMPARE(status.counts.size(), 2);
    QVERIFY(status.writing.isEmpty());
    QCOMPARE(status.nextFree, std::optional<qint64>(First + verified));
    RawConnection raw(address);
    QCOMPARE(raw.value(QStringLiteral("SELECT COUNT(*) FROM claims")).toInt(), verified);
    QCOMPARE(raw.value(QStringLiteral("SELECT COUNT(DISTINCT mmsi) FROM units WHERE state = 'verified'")).toInt(),
             verified);
}

void TestRegistry::killedWorker_data()
{
    addBackendRows();
}

// A bench that dies between the claim and the result: its MMSI may be on a unit, so it is never
// given again until an operator releases it, and only once its process is gone.
void TestRegistry::killedWorker()
{
    QFETCH(Backend, backend);
    REQUIRE_BACKEND(backend);
    Registry registry;
    QString address;
    QVERIFY(openFresh(registry, backend, &address));
    const std::optional<Reservation> verified = reserveOne(registry);
    QVERIFY(verified && finishAs(registry, *verified, UnitState::Verified));

    QProcess worker;
    worker.start(WorkerPath, {QStringLiteral("hold"), address, QString::number(First), QString::number(Last)});
    // Waits up to a minute for the worker's first line.
    QVERIFY(worker.waitForReadyRead(60000));
    const QStringList words = QString::fromUtf8(worker.readLine()).trimmed().split(QLatin1Char(' '));
    QCOMPARE(words.first(), QStringLiteral("reserved"));
    const qint64 held = words.at(1).toLongLong();
    QCOMPARE(held, First + 1);

    // The pid is read while the worker runs, since QProcess reports 0 once the process has ended.
    const qint64 pid = worker.processId();
    QString error;
    // The release is refused while the holding process is alive on this machine, and the message
    // names its pid.
    QVERIFY(!registry.release(held, QStringLiteral("Li"), QStringLiteral("bench froze"), &error));
    QVERIFY2(error.contains(QStringLiteral("process %1 on this machine").arg(pid)), qPrintable(error));

    worker.kill(); // SIGKILL: no chance to clean up
    QVERIFY(worker.waitForFinished(10000));

    // After the kill, staleWriting lists the abandoned attempt with its MMSI, pid, port, start
    // time, the same host, and a process that is gone.
    QList<WritingRow> stale;
    QVERIFY2(registry.staleWriting(&stale, &error), qPrintable(error));
    QCOMPARE(stale.size(), 1);
    QCOMPARE(stale.first().unit.mmsi, held);
    QCOMPARE(stale.first().unit.pid, pid);
    QCOMPARE(stale.first().unit.port, QStringLiteral("/dev/ttyUSB0"));
    QVERIFY(stale.first().unit.started.isValid());
    QVERIFY(stale.first().sameHost);
    QCOMPARE(stale.first().process, ProcessState::Gone);

    // The abandoned claim still holds First + 1, so the next reservation takes First + 2 and gives
    // it back by ending as NotSent.
    const std::optional<Reservation> next = reserveOne(registry);
    QVERIFY(next);
    QCOMPARE(next->mmsi, held + 1);
    QVERIFY(finishAs(registry, *next, UnitState::NotSent));

    // A reason made only of a space is refused, a verified MMSI is never released, and an MMSI
    // with no writing attempt is refused.
    QVERIFY(!registry.release(held, QStringLiteral("Li"), QStringLiteral(" "), &error));
    QVERIFY(!registry.release(verified->mmsi, QStringLiteral("Li"), QStringLiteral("test"), &error));
    QVERIFY2(error.contains(QLatin1String("a verified MMSI is never released")), qPrintable(error));
    QVERIFY(!registry.release(held + 5, QStringLiteral("Li"), QStringLiteral("test"), &error));
    QVERIFY2(error.contains(QLatin1String("no attempt is writing MMSI")), qPrintable(error));

    // With the process gone the release succeeds, and the stale list is empty afterwards.
    QVERIFY2(registry.release(held, QStringLiteral("Li"), QStringLiteral("bench lost power; unit set aside"), &error),
             qPrintable(error));
    QVERIFY(registry.staleWriting(&stale, &error));
    QVERIFY(stale.isEmpty());
    RawConnection raw(address);
    // The state, releaser and reason are read in one value by joining them with '|', which both
    // SQLite and PostgreSQL accept for text.
    QCOMPARE(raw.value(QStringLiteral("SELECT state || '|' || released_by || '|' || release_reason FROM units "
                                      "WHERE mmsi = %1")
                           .arg(held))
                 .toString(),
             QStringLiteral("released|Li|bench lost power; unit set aside"));
    // The release freed First + 1, and it is the lowest free number, since First + 2 was freed as
    // well.
    const std::optional<Reservation> again = reserveOne(registry);
    QVERIFY(again);
    QCOMPARE(again->mmsi, held);
}

// The disk fills while a bench reserves: the reservation fails with the system's reason and
// leaves nothing behind, and the registry goes on working once there is room.
void TestRegistry::fullDisk()
{
    QString address;
    {
        Registry registry;
        QVERIFY(openFresh(registry, Backend::Sqlite, &address));
        const std::optional<Reservation> verified = reserveOne(registry);
        QVERIFY(verified && finishAs(registry, *verified, UnitState::Verified));
    }
    const WorkerRun run =
        runWorker({QStringLiteral("nospace"), address, QString::number(First), QString::number(Last)});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.lines.isEmpty(), qPrintable(run.lines.join('\n')));
    QVERIFY2(run.err.contains(QLatin1String("registry error")) && run.err.contains(address), qPrintable(run.err));
    qInfo("The full disk as reported: %s", qPrintable(run.err.trimmed()));

    // After the failed reservation the file must pass SQLite's integrity check and still hold only
    // the one unit and its claim.
    RawConnection raw(address);
    QCOMPARE(raw.value(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    QCOMPARE(raw.value(QStringLiteral("SELECT COUNT(*) FROM units")).toInt(), 1);
    QCOMPARE(raw.value(QStringLiteral("SELECT COUNT(*) FROM claims")).toInt(), 1);

    // A new Registry on the same file reserves the next number, First + 1, as usual.
    Registry registry;
    QString error;
    QVERIFY2(registry.open(*RegistryTarget::parse(address, &error), &error), qPrintable(error));
    const std::optional<Reservation> next = reserveOne(registry);
    QVERIFY(next);
    QCOMPARE(next->mmsi, First + 1);
}

void TestRegistry::importLog_data()
{
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QString>("error"); // empty: accepted
    QTest::addColumn<int>("verified");
    QTest::addColumn<int>("history");

    const QByteArray header = "time_utc,mmsi,vendor_serial,port,result,mismatched_fields\n";
    const QByteArray verified = "2024-05-01T08:30:12Z,412000001,TMK-5-1,/dev/ttyUSB0,verified,\n";
    const QByteArray mismatch = "2024-05-01T08:31:40Z,412000002,TMK-5-2,/dev/ttyUSB0,mismatch,name;port\n";
    const QByteArray refused = "2024-05-01T08:32:05Z,412000002,,/dev/ttyUSB0,wrong-password,\n";

    // The verified row counts as verified; the mismatch and the refused-password row are both
    // history, giving 1 and 2.
    QTest::newRow("log as written") << header + verified + mismatch + refused << "" << 1 << 2;
    // A last line without a line break is still read as a full row.
    QTest::newRow("no final line break") << header + verified + mismatch.chopped(1) << "" << 1 << 1;
    QTest::newRow("CRLF line breaks") << QByteArray(header + verified + mismatch).replace("\n", "\r\n") << "" << 1 << 1;
    QTest::newRow("quoted field with a comma")
        << header + "2024-05-01T08:30:12.250Z,412000001,\"TMK,5,3\",\"/dev/ttyUSB0\",verified,\n"
        << "" << 1 << 0;
    // A UTF-8 byte order mark at the start and blank lines at the very end are accepted, unlike
    // the blank line between rows below.
    QTest::newRow("byte order mark and a blank line at the end") << "\xEF\xBB\xBF" + header + verified + "\n\n"
                                                                 << "" << 1 << 0;
    // A header with no rows is accepted and imports nothing.
    QTest::newRow("header only") << header << "" << 0 << 0;

    // The result word must match exactly: a leading space or capital letters are refused.
    QTest::newRow("space before the result")
        << header + verified + "2024-05-01T08:33:00Z,412000004,TMK-5-4,/dev/ttyUSB0, verified,\n"
        << "line 3: result \" verified\" is not one of" << 0 << 0;
    QTest::newRow("result in capitals") << header + "2024-05-01T08:33:00Z,412000004,TMK-5-4,p,VERIFIED,\n"
                                        << "line 2: result \"VERIFIED\"" << 0 << 0;
    // An MMSI shown in exponent form, one of ten digits, and 0 are all refused.
    QTest::newRow("mmsi as a spreadsheet shows it")
        << header + verified + "2024-05-01T08:33:00Z,4.127E+08,,p,mismatch,\n"
        << "line 3: mmsi \"4.127E+08\"" << 0 << 0;
    QTest::newRow("mmsi of ten digits") << header + "2024-05-01T08:33:00Z,4120000010,,p,verified,\n"
                                        << "line 2: mmsi \"4120000010\"" << 0 << 0;
    QTest::newRow("mmsi zero") << header + "2024-05-01T08:33:00Z,0,,p,verified,\n"
                               << "line 2: mmsi \"0\"" << 0 << 0;
    // A row cut off after its first field gives 1 field instead of the 6 of the header.
    QTest::newRow("half a line") << header + verified + "2026-12-"
                                 << "line 3: 1 fields, expected 6" << 0 << 0;
    // A time without a zone and a day that does not exist are both refused.
    QTest::newRow("time without zone") << header + "2024-05-01T08:33:00,412000004,,p,verified,\n"
                                       << "line 2: time_utc \"2024-05-01T08:33:00\"" << 0 << 0;
    QTest::newRow("no such day") << header + "2024-02-30T08:33:00Z,412000004,,p,verified,\n"
                                 << "line 2: time_utc" << 0 << 0;
    QTest::newRow("quote never closed") << header + verified + "2024-05-01T08:33:00Z,412000004,\"TMK,p,verified,\n"
                                        << "line 3: a quoted field is never closed" << 0 << 0;
    QTest::newRow("text after a closing quote") << header + "2024-05-01T08:33:00Z,412000004,\"TMK\"5,p,verified,\n"
                                                << "line 2: characters after the closing quote" << 0 << 0;
    QTest::newRow("quote inside a field") << header + "2024-05-01T08:33:00Z,412000004,TMK\"5,p,verified,\n"
                                          << "line 2: a double quote inside a field" << 0 << 0;
    QTest::newRow("blank line between rows")
        << header + verified + "\n" + mismatch << "line 3: an empty line" << 0 << 0;
    QTest::newRow("not UTF-8") << header + "2024-05-01T08:33:00Z,412000004,\xff\xfe,p,verified,\n"
                               << "line 2: not UTF-8" << 0 << 0;
    QTest::newRow("another file") << QByteArray("time,mmsi\n1,2\n") << "line 1: the first line is not" << 0 << 0;
    QTest::newRow("empty file") << QByteArray() << "the file is empty" << 0 << 0;
}

// A log from before the registry, perhaps edited by hand: all of it or none.
void TestRegistry::importLog()
{
    QFETCH(QByteArray, csv);
    QFETCH(QString, error);
    QFETCH(int, verified);
    QFETCH(int, history);
    Registry registry;
    QString address;
    QVERIFY(openFresh(registry, Backend::Sqlite, &address));

    ImportSummary summary;
    QString message;
    const bool imported = registry.importCsv(csv, QStringLiteral("production.csv"), &summary, &message);
    RegistryStatus status;
    QVERIFY(registry.status(1, 999999999, &status, &message));
    if (!error.isEmpty()) {
        QVERIFY(!imported);
        QVERIFY2(message.contains(error), qPrintable(message));
        QVERIFY(status.counts.isEmpty());
        return;
    }
    QVERIFY2(imported, qPrintable(message));
    QCOMPARE(summary.verified, verified);
    QCOMPARE(summary.history, history);
    QCOMPARE(count(status, UnitState::Verified), qint64(verified));
    // Every imported row counts as either verified or history.
    QCOMPARE(summary.rows, verified + history);
    // An imported verified MMSI is never given again.
    const std::optional<Reservation> next = reserveOne(registry, 412000001, 412000009);
    QVERIFY(next);
    QCOMPARE(next->mmsi, verified ? 412000002 : 412000001);
}

void TestRegistry::importConflicts_data()
{
    addBackendRows();
}

// The registry starts with 412000001 verified and 412000002 being written.
void TestRegistry::importConflicts()
{
    QFETCH(Backend, backend);
    REQUIRE_BACKEND(backend);
    Registry registry;
    QString address;
    QVERIFY(openFresh(registry, backend, &address));
    const std::optional<Reservation> unit = reserveOne(registry);
    QVERIFY(unit && finishAs(registry, *unit, UnitState::Verified));
    const std::optional<Reservation> writing = reserveOne(registry);
    QVERIFY(writing);

    const QByteArray header = "time_utc,mmsi,vendor_serial,port,result,mismatched_fields\n";
    const QByteArray other = "2024-05-01T08:29:00Z,412000100,TMK-5-100,/dev/ttyUSB0,verified,\n";
    ImportSummary summary;
    QString error;
    // The registry already verified 412000001 and is writing 412000002.
    const QByteArray clash = header + other + "2024-05-01T08:30:12Z,412000001,TMK-5-1,/dev/ttyUSB0,verified,\n" +
                             "2024-05-01T08:31:12Z,412000002,TMK-5-2,/dev/ttyUSB0,verified,\n";
    // Both conflicts are reported together rather than stopping at the first, and the message says
    // that nothing was imported.
    QVERIFY(!registry.importCsv(clash, QStringLiteral("a.csv"), &summary, &error));
    QVERIFY2(
        error.contains(
            QStringLiteral("MMSI 412000001 (line 3) is already verified in the registry, unit %1").arg(unit->unitId)),
        qPrintable(error));
    QVERIFY2(error.contains(QLatin1String("MMSI 412000002 (line 4) is being written")), qPrintable(error));
    QVERIFY2(error.contains(QLatin1String("nothing was imported")), qPrintable(error));
    QCOMPARE(summary.conflicts.size(), 2);

    // The same MMSI verified on two lines of one log is refused, even with different serials and
    // ports.
    const QByteArray twice = header + other + "2024-05-02T08:00:00Z,412000100,TMK-5-101,/dev/ttyUSB1,verified,\n";
    QVERIFY(!registry.importCsv(twice, QStringLiteral("b.csv"), &summary, &error));
    QVERIFY2(error.contains(QLatin1String("MMSI 412000100 is verified twice in the log, at lines 2 and 3")),
             qPrintable(error));

    // The unconflicted 412000100 was imported from neither refused log: there is one verified
    // unit, the registry's own, and only the verified and writing states are present.
    RegistryStatus status;
    QVERIFY(registry.status(1, 999999999, &status, &error));
    QCOMPARE(count(status, UnitState::Verified), qint64(1));
    QCOMPARE(status.counts.size(), 2);

    // A failed attempt of a registered MMSI is only history.
    const QByteArray history = header + other + "2024-05-01T08:30:12Z,412000001,TMK-5-7,/dev/ttyUSB0,mismatch,name\n";
    QVERIFY2(registry.importCsv(history, QStringLiteral("c.csv"), &summary, &error), qPrintable(error));
    QCOMPARE(summary.verified, 1);
    QCOMPARE(summary.history, 1);
    std::optional<UnitRow> found;
    QVERIFY(registry.verifiedByMmsi(412000100, &found, &error));
    QVERIFY(found);
    QCOMPARE(found->vendorSerial, QStringLiteral("TMK-5-100"));
    // The imported row's start time is the log's time_utc, and its detail names the file and line
    // it came from.
    QCOMPARE(found->started, QDateTime(QDate(2024, 5, 1), QTime(8, 29), Qt::UTC));
    QVERIFY2(found->detail.contains(QLatin1String("imported from c.csv, line 2")), qPrintable(found->detail));
}

void TestRegistry::statusAndExport_data()
{
    addBackendRows();
}

// Units made here have start times after before, which is one second in the past.
void TestRegistry::statusAndExport()
{
    QFETCH(Backend, backend);
    REQUIRE_BACKEND(backend);
    Registry registry;
    QString address;
    QVERIFY(openFresh(registry, backend, &address));
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);

    // A record with what CSV must quote: commas, quotes, a line break.
    const QByteArray record = "{\"name\": \"NET, 7 \\\"A\\\"\",\n \"shipType\": 30}";
    const std::optional<Reservation> failed = reserveOne(registry, First, Last, record);
    QVERIFY(failed);
    QString error;
    QVERIFY(registry.finish(failed->unitId, UnitState::Mismatch, QStringLiteral("TMK-5-1"),
                            {QStringLiteral("name"), QStringLiteral("port")}, QStringLiteral("read back NET 8"),
                            &error));
    // The mismatch gave First back, so again takes First and verifies it; writing then holds First
    // + 1, and elsewhere verifies a number outside First to Last.
    const std::optional<Reservation> again = reserveOne(registry, First, Last, record);
    QVERIFY(again && finishAs(registry, *again, UnitState::Verified));
    const std::optional<Reservation> writing = reserveOne(registry);
    QVERIFY(writing);
    const std::optional<Reservation> elsewhere = reserveOne(registry, 413000000, 413000009);
    QVERIFY(elsewhere && finishAs(registry, *elsewhere, UnitState::Verified));

    RegistryStatus status;
    // status counts only units inside the range, so the unit in the other range is missing from
    // these counts.
    QVERIFY2(registry.status(First, Last, &status, &error), qPrintable(error));
    QCOMPARE(count(status, UnitState::Verified), qint64(1));
    QCOMPARE(count(status, UnitState::Mismatch), qint64(1));
    QCOMPARE(count(status, UnitState::Writing), qint64(1));
    QCOMPARE(status.nextFree, std::optional<qint64>(First + 2));
    QCOMPARE(status.writing.size(), 1);
    QCOMPARE(status.writing.first().unit.mmsi, First + 1);
    QCOMPARE(status.writing.first().process, ProcessState::Alive); // this very process
    // The writing attempt belongs to this running process, so its release is refused.
    QVERIFY(!registry.release(First + 1, QStringLiteral("Li"), QStringLiteral("looks stuck"), &error));
    // A range whose only number is verified has no next free number, and a range whose first bound
    // is above its last is refused.
    QVERIFY(registry.status(413000000, 413000000, &status, &error));
    QCOMPARE(status.nextFree, std::nullopt);
    QVERIFY(!registry.status(5, 4, &status, &error));

    QByteArray csv;
    // An invalid QDateTime sets no lower bound, so the export holds the header and all four units.
    // Data rows follow the order the units were made: the mismatch, the verified one, the writing
    // one, then the one elsewhere.
    QVERIFY2(registry.exportCsv(QDateTime(), &csv, &error), qPrintable(error));
    QList<Csv::Record> rows;
    QVERIFY2(Csv::parse(csv, &rows, &error), qPrintable(error));
    QCOMPARE(rows.size(), 5);
    QCOMPARE(rows.first().fields.join(','), QString::fromLatin1(Registry::ExportHeader));
    const QStringList first = rows.at(1).fields;
    // Fields 1 to 6 of the mismatch row are the MMSI, serial, port, result, mismatched fields
    // joined with ';', and this machine's host name.
    QCOMPARE(first.mid(1, 6),
             QStringList({QString::number(First), QStringLiteral("TMK-5-1"), QStringLiteral("/dev/ttyUSB0"),
                          QStringLiteral("mismatch"), QStringLiteral("name;port"), QSysInfo::machineHostName()}));
    // The record comes back byte for byte after CSV quoting and parsing.
    QCOMPARE(first.at(7).toUtf8(), record);
    QVERIFY(ProductionLogCsv::parseUtcTime(first.at(0)) >= before);
    QCOMPARE(rows.at(3).fields.at(4), QStringLiteral("writing"));

    // A lower bound a minute ahead matches no unit, so only the header line is written; from
    // before, all four units come back.
    QVERIFY(registry.exportCsv(QDateTime::currentDateTimeUtc().addSecs(60), &csv, &error));
    QCOMPARE(csv, QByteArray(Registry::ExportHeader) + '\n');
    QVERIFY(registry.exportCsv(before, &csv, &error));
    QVERIFY(Csv::parse(csv, &rows, &error));
    QCOMPARE(rows.size(), 5);
}

void TestRegistry::unitGoneHeldUntilReleased_data()
{
    addBackendRows();
}

// A unit that went away after its frame may carry its MMSI: the MMSI is held, listed, and freed
// only by a release, which its running bench does not prevent.
void TestRegistry::unitGoneHeldUntilReleased()
{
    QFETCH(Backend, backend);
    REQUIRE_BACKEND(backend);
    Registry registry;
    QString address;
    QVERIFY(openFresh(registry, backend, &address));
    QString error;

    const std::optional<Reservation> gone = reserveOne(registry);
    QVERIFY(gone);
    QVERIFY(registry.finish(gone->unitId, UnitState::UnitGone, {}, {},
                            QStringLiteral("the device went away (at reading-back)"), &error));
    QVERIFY(!registry.finish(gone->unitId, UnitState::NotSent, {}, {}, {}, &error));
    QVERIFY2(error.contains(QLatin1String("(it is unit-gone)")), qPrintable(error));
    const std::optional<Reservation> next = reserveOne(registry);
    QVERIFY(next && finishAs(registry, *next, UnitState::NotSent));
    QCOMPARE(next->mmsi, First + 1);

    // The unit-gone row is counted, is not listed as writing, and is listed with its detail among
    // the gone units; the lowest free number is First + 1.
    RegistryStatus status;
    QVERIFY2(registry.status(First, Last, &status, &error), qPrintable(error));
    QCOMPARE(count(status, UnitState::UnitGone), qint64(1));
    QVERIFY(status.writing.isEmpty());
    QCOMPARE(status.gone.size(), 1);
    QCOMPARE(status.gone.first().mmsi, First);
    QCOMPARE(status.gone.first().detail, QStringLiteral("the device went away (at reading-back)"));
    QCOMPARE(status.nextFree, std::optional<qint64>(First + 1));
    QList<UnitRow> held;
    QVERIFY2(registry.unitsGone(&held, &error), qPrintable(error));
    QCOMPARE(held.size(), 1);
    QByteArray csv;
    // The export writes the state word unit-gone right after the port field.
    QVERIFY(registry.exportCsv(QDateTime(), &csv, &error));
    QVERIFY2(csv.contains(QByteArray(",/dev/ttyUSB0,unit-gone,")), csv.constData());

    // This very process made the row and still runs: no matter for a unit that is gone.
    RawConnection raw(address);
    const QString finished =
        raw.value(QStringLiteral("SELECT finished_utc FROM units WHERE id = %1").arg(gone->unitId)).toString();
    // A release with no reason is refused, even though the process that made the row is still
    // running.
    QVERIFY(!registry.release(First, QStringLiteral("Li"), QString(), &error));
    QVERIFY(registry.release(First, QStringLiteral("Li"), QStringLiteral("unit found, set aside"), &error));
    // The release changes the state and records who released it, but leaves the finish time that
    // was read before it.
    QCOMPARE(raw.value(QStringLiteral("SELECT state || ' ' || released_by || ' ' || finished_utc FROM units WHERE "
                                      "id = %1")
                           .arg(gone->unitId))
                 .toString(),
             QStringLiteral("released Li ") + finished);
    // The release removes the claim on First. A second release is refused because nothing holds
    // First any more, and status then lists no gone unit and gives First as free.
    QCOMPARE(raw.value(QStringLiteral("SELECT COUNT(*) FROM claims WHERE mmsi = %1").arg(First)).toInt(), 0);
    QVERIFY(!registry.release(First, QStringLiteral("Li"), QStringLiteral("again"), &error));
    QVERIFY2(error.contains(QLatin1String("no attempt is writing MMSI")), qPrintable(error));
    QVERIFY2(registry.status(First, Last, &status, &error), qPrintable(error));
    QVERIFY(status.gone.isEmpty());
    QCOMPARE(status.nextFree, std::optional<qint64>(First));
}

// Runs every slot under a QCoreApplication, which supplies the application name defaultPlace
// expects in its path.
QTEST_GUILESS_MAIN(TestRegistry)
#include "tst_registry.moc"
