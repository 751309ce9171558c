// The production station: bays on pseudo-terminals served at once, each by a thread of its own
// with its own PortLink and its own registry connection, against simulated locators that play a
// production bench (bay mode, hot-plug) in this thread. The registry is a real SQLite file. And
// the concurrent search of the one-unit commands of tidemark-cli, run in this process.

#include "protocol/record.h"
#include "registry/registry.h"
#include "serial/serial.h"
#include "station/station.h"
#include "support/clirun.h"
#include "tools/cli/stationview.h"
#include "tools/sim/simlocator.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSerialPort>
#include <QSet>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

enum ExitCode { Ok = 0, NoLocator = 2, Usage = 64 };

// Simulated locators on pseudo-terminals, one letter each:
//   L a locator, S silent, B babbles without end, X a path that does not exist.
struct Ports
{
    explicit Ports(const QString &letters)
    {
        for (const QChar letter : letters) {
            if (letter == QLatin1Char('X')) {
                paths << QStringLiteral("/dev/tidemark-missing-%1").arg(paths.size());
                continue;
            }
            auto sim = std::make_unique<SimLocator>();
            if (letter == QLatin1Char('S'))
                sim->setFault(SimLocator::Fault::Silent);
            else if (letter == QLatin1Char('B'))
                sim->setFault(SimLocator::Fault::EndlessStream, 0, 20);
            else
                locator = sim.get();
            paths << sim->portName();
            sims.push_back(std::move(sim));
        }
    }

    std::vector<std::unique_ptr<SimLocator>> sims;
    SimLocator *locator = nullptr;
    QStringList paths;
};

// A profile as produce takes it, with the vendor fields: the simulated benches number their units
// alike (every bay has a unit with serial 1), which a station's units must not do when each keeps
// its own vendor serial.
ConfigRecord profile()
{
    ConfigRecord record;
    record.vendorId = QStringLiteral("TMK");
    record.modelCode = QStringLiteral("5");
    record.serialNumber = QStringLiteral("7");
    record.intervalIndex = 1;
    record.shipType = 30;
    record.callSign = QStringLiteral("BQ42");
    record.a = QStringLiteral("1");
    record.b = QStringLiteral("2");
    record.c = QStringLiteral("3");
    record.d = QStringLiteral("4");
    return record;
}

constexpr qint64 FirstMmsi = 412000001;

// What the registry holds: one "mmsi state" per row, and the MMSIs verified.
struct Rows
{
    QStringList all;
    QList<qint64> verified;
};

// The rows of a CSV text: fields in double quotes may hold commas, line breaks and "" for ".
QList<QStringList> csvRows(const QString &csv)
{
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    for (int i = 0; i < csv.size(); ++i) {
        const QChar c = csv.at(i);
        if (quoted) {
            if (c == QLatin1Char('"') && i + 1 < csv.size() && csv.at(i + 1) == QLatin1Char('"'))
                field += csv.at(++i);
            else if (c == QLatin1Char('"'))
                quoted = false;
            else
                field += c;
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            row << field;
            field.clear();
        } else if (c == QLatin1Char('\n')) {
            rows << (row << field);
            row.clear();
            field.clear();
        } else if (c != QLatin1Char('\r')) {
            field += c;
        }
    }
    if (!field.isEmpty() || !row.isEmpty())
        rows << (row << field);
    return rows;
}

// The detail of the newest row, which the export does not show.
QString lastDetail(const QString &path)
{
    QString detail;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("detail"));
        db.setDatabaseName(path);
        QSqlQuery query(db);
        if (db.open() && query.exec(QStringLiteral("SELECT detail FROM units ORDER BY id DESC LIMIT 1")) &&
            query.next())
            detail = query.value(0).toString();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("detail"));
    return detail;
}

// The MMSI a simulated locator holds now.
qint64 storedMmsi(const SimLocator &sim)
{
    return decodeReadReply(QStringLiteral("2540") + QString::fromLatin1(sim.record().toHex())).mmsi.toLongLong();
}

Rows registryRows(const QString &path)
{
    Rows rows;
    Registry registry;
    QString error;
    std::optional<RegistryTarget> target = RegistryTarget::parse(path, &error);
    if (!target || !registry.open(*target, &error)) {
        rows.all << QStringLiteral("cannot open: ") + error;
        return rows;
    }
    QByteArray csv;
    if (!registry.exportCsv(QDateTime(), &csv, &error)) {
        rows.all << QStringLiteral("cannot export: ") + error;
        return rows;
    }
    const QList<QStringList> lines = csvRows(QString::fromUtf8(csv));
    for (int i = 1; i < lines.size(); ++i) { // after the header
        const QStringList &columns = lines.at(i);
        rows.all << columns.value(1) + QLatin1Char(' ') + columns.value(4);
        if (columns.value(4) == QLatin1String("verified"))
            rows.verified << columns.value(1).toLongLong();
    }
    return rows;
}

} // namespace

Q_DECLARE_METATYPE(UnitStep)

char *toString(UnitStep step)
{
    return qstrdup(qPrintable(unitStepWord(step)));
}

class TestStation : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    // The station engine.
    void baysWorkAtOnce();
    void portAppearsAfterTheStart();
    void portGoesMidUnit_data();
    void portGoesMidUnit();
    void unitThatStaysIsNotProgrammedAgain_data();
    void unitThatStaysIsNotProgrammedAgain();
    void stopFinishesTheUnitsInFlight();
    void registryRefusalStopsTheStation();
    void produceRunsAStation_data();
    void produceRunsAStation();

    // The one-unit commands of tidemark-cli.
    void searchFindsTheLocator_data();
    void searchFindsTheLocator();
    void portThatCannotBeOpened_data();
    void portThatCannotBeOpened();

private:
    Station::Settings settings(const QStringList &ports, const QStringList &patterns, int count) const;
    QString registryPath() const { return dir->filePath(QStringLiteral("registry.sqlite")); }

    std::unique_ptr<QTemporaryDir> dir;
};

// Every change of every bay, in the order they arrived.
struct Events
{
    explicit Events(Station &station)
    {
        QObject::connect(&station, &Station::bayChanged, &station, [this](const BayStatus &bay) { all << bay; });
    }
    // The first change of `port` into `state` at or after `from`; nothing yet: state Starting.
    BayStatus find(const QString &port, BayState state, int from = 0) const
    {
        for (int i = from; i < all.size(); ++i)
            if (all.at(i).port == port && all.at(i).state == state)
                return all.at(i);
        return BayStatus();
    }
    bool seen(const QString &port, BayState state, int from = 0) const
    {
        return find(port, state, from).state == state;
    }
    BayStatus last(const QString &port) const
    {
        for (int i = all.size() - 1; i >= 0; --i)
            if (all.at(i).port == port)
                return all.at(i);
        return BayStatus();
    }

    QList<BayStatus> all;
};

Station::Settings TestStation::settings(const QStringList &ports, const QStringList &patterns, int count) const
{
    Station::Settings settings;
    settings.bay.job.profile = profile();
    settings.bay.job.keepVendorSerial = false;
    settings.bay.job.firstMmsi = FirstMmsi;
    settings.bay.job.lastMmsi = FirstMmsi + 999;
    QString error;
    settings.bay.registry = RegistryTarget::parse(registryPath(), &error).value_or(RegistryTarget());
    settings.bay.pollMs = 100;
    settings.ports = ports;
    settings.patterns = patterns;
    settings.count = count;
    return settings;
}

void TestStation::init()
{
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
}

void TestStation::cleanup()
{
    Serial::setPortLister({});
    dir.reset();
}

void TestStation::baysWorkAtOnce()
{
    // Four benches on fixed cables, five units each, swapped 30 ms after each read-back.
    std::vector<std::unique_ptr<SimLocator>> sims;
    QStringList ports;
    for (int i = 0; i < 4; ++i) {
        sims.push_back(std::make_unique<SimLocator>());
        sims.back()->setUnits(5, 30);
        ports << sims.back()->portName();
    }
    Station station(settings(ports, {}, 20));
    Events events(station);
    QSignalSpy finished(&station, &Station::finished);
    station.start();
    QVERIFY(finished.wait(60000));

    QCOMPARE(station.totals().verified, 20);
    QCOMPARE(station.totals().failed, 0);
    QVERIFY(!station.totals().interrupted);
    // Every bay served each of its units once, and no unit twice.
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(events.last(ports.at(i)).state, BayState::Stopped);
        QCOMPARE(events.last(ports.at(i)).verified, 5);
        for (int unit = 1; unit <= 5; ++unit)
            QCOMPARE(sims[size_t(i)]->recordsWritten(unit).size(), 1);
    }
    // Twenty rows, twenty MMSIs, each verified once: the lowest twenty of the range.
    const Rows rows = registryRows(registryPath());
    QCOMPARE(rows.all.size(), 20);
    QCOMPARE(rows.verified.size(), 20);
    QSet<qint64> distinct(rows.verified.begin(), rows.verified.end());
    QCOMPARE(distinct.size(), 20);
    QCOMPARE(*std::min_element(rows.verified.begin(), rows.verified.end()), FirstMmsi);
    QCOMPARE(*std::max_element(rows.verified.begin(), rows.verified.end()), FirstMmsi + 19);
}

void TestStation::portAppearsAfterTheStart()
{
    QVERIFY(QDir(dir->path()).mkdir(QStringLiteral("bays")));
    Station station(settings({}, {dir->filePath(QStringLiteral("bays/*"))}, 0));
    Events events(station);
    QSignalSpy added(&station, &Station::bayAdded);
    station.start();
    QCOMPARE(station.totals().bays, 0);

    // A unit with its own USB port comes to a bay that did not exist when the station started.
    SimLocator sim;
    const QString link = dir->filePath(QStringLiteral("bays/b1"));
    QElapsedTimer clock;
    clock.start();
    QVERIFY2(sim.setLink(link), qPrintable(sim.errorString()));
    QVERIFY(added.wait(2000));
    // The station looks every 200 ms (and at once when the directory changes): well within
    // half a second, with a margin for a loaded machine.
    QVERIFY2(clock.elapsed() < 1500, qPrintable(QString::number(clock.elapsed()) + " ms"));
    QCOMPARE(added.first().first().value<BayStatus>().port, link);
    QTRY_VERIFY_WITH_TIMEOUT(events.seen(link, BayState::Verified), 10000);
    QCOMPARE(events.find(link, BayState::Verified).mmsi, FirstMmsi);
    QCOMPARE(sim.recordsWritten(1).size(), 1);

    station.stop();
    QSignalSpy finished(&station, &Station::finished);
    QVERIFY(finished.wait(5000));
}

void TestStation::portGoesMidUnit_data()
{
    QTest::addColumn<int>("command"); // the first byte of the command on which the port goes
    QTest::addColumn<int>("occurrence");
    QTest::addColumn<QString>("result");
    QTest::addColumn<UnitStep>("step");
    QTest::addColumn<bool>("frameSent");
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("detail"); // what the row's detail says, in part

    // The unit is read before anything is reserved for it: nothing went out, the attempt is a
    // not-sent row that says where it stopped, and its MMSI is free again.
    QTest::newRow("while the unit is read") << 0x51 << 1 << "port-gone" << UnitStep::ReadingUnit << false << "not-sent"
                                            << "the device went away (at reading-unit)";
    // The frame reached the line and the unit went with its port: it may carry the MMSI and is not
    // there to set aside, so the MMSI is held until released; the detail says at which step.
    QTest::newRow("with the frame on the line") << 0x55 << 1 << "unit-gone" << UnitStep::Writing << true << "unit-gone"
                                                << "the device went away (at writing)";
    QTest::newRow("at the read-back") << 0x51 << 2 << "unit-gone" << UnitStep::ReadingBack << true << "unit-gone"
                                      << "the device went away (at reading-back)";
}

void TestStation::portGoesMidUnit()
{
    QFETCH(int, command);
    QFETCH(int, occurrence);
    QFETCH(QString, result);
    QFETCH(UnitStep, step);
    QFETCH(bool, frameSent);
    QFETCH(QString, row);
    QFETCH(QString, detail);

    QVERIFY(QDir(dir->path()).mkdir(QStringLiteral("bays")));
    const QString link = dir->filePath(QStringLiteral("bays/b1"));
    SimLocator sim;
    QVERIFY2(sim.setLink(link), qPrintable(sim.errorString()));
    int seen = 0;
    connect(&sim, &SimLocator::commandReceived, this, [&](const QByteArray &received) {
        if (quint8(received.at(0)) == command && ++seen == occurrence)
            sim.unplug(); // before it answers: the adapter is pulled with the command on the line
    });

    Station station(settings({}, {dir->filePath(QStringLiteral("bays/*"))}, 0));
    Events events(station);
    station.start();
    QTRY_VERIFY_WITH_TIMEOUT(events.seen(link, BayState::Failed), 10000);
    const BayStatus failed = events.find(link, BayState::Failed);
    QCOMPARE(unitResultWord(*failed.result), result);
    QCOMPARE(failed.reached, step);
    QCOMPARE(failed.frameSent, frameSent);
    QVERIFY(failed.recorded);
    QCOMPARE(registryRows(registryPath()).all, QStringList{QString::number(failed.mmsi) + " " + row});
    QVERIFY2(lastDetail(registryPath()).contains(detail), qPrintable(lastDetail(registryPath())));
    // The operator is told that the MMSI of a unit gone after its frame is held, and how to free it.
    QTRY_VERIFY_WITH_TIMEOUT(events.seen(link, BayState::PortGone), 5000);
    const BayStatus remove = events.find(link, BayState::Remove);
    const QString held = QStringLiteral("the unit went away after its frame: MMSI %1 is held until released with "
                                        "tidemark-cli registry release %1 --reason TEXT")
                             .arg(failed.mmsi);
    const QString line = StationView::bayLine(remove, 10, QDateTime(), Language::English);
    QVERIFY2(line.contains(held) == frameSent, qPrintable(line));
    QVERIFY2(!line.contains("set it aside"), qPrintable(line));
    if (frameSent)
        QVERIFY(StationView::bayLine(remove, 10, QDateTime(), Language::Chinese)
                    .contains(QStringLiteral("MMSI %1 保留").arg(failed.mmsi)));
    {
        Registry registry;
        QString error;
        QVERIFY2(registry.open(*RegistryTarget::parse(registryPath(), &error), &error), qPrintable(error));
        RegistryStatus status;
        QVERIFY2(registry.status(FirstMmsi, FirstMmsi + 999, &status, &error), qPrintable(error));
        QCOMPARE(status.nextFree.value_or(0), frameSent ? FirstMmsi + 1 : FirstMmsi);
        QCOMPARE(status.gone.size(), frameSent ? 1 : 0);
    }

    // Plugged back: the bay serves the unit as the next one.
    const int before = events.all.size();
    QVERIFY(sim.plug());
    QTRY_VERIFY_WITH_TIMEOUT(events.seen(link, BayState::Verified, before), 10000);
    const BayStatus verified = events.find(link, BayState::Verified, before);
    QCOMPARE(storedMmsi(sim), verified.mmsi);
    QCOMPARE(registryRows(registryPath()).verified, QList<qint64>{verified.mmsi});
    // A held MMSI is not given to the next unit, not even to the same unit come back.
    QCOMPARE(verified.mmsi, frameSent ? failed.mmsi + 1 : failed.mmsi);

    station.stop();
    QSignalSpy finished(&station, &Station::finished);
    QVERIFY(finished.wait(5000));

    // The registry's status lists it until an operator releases it.
    const QString mmsi = QString::number(failed.mmsi);
    const Run status = runCli({"registry", "status", "--registry", registryPath()});
    QCOMPARE(status.exitCode, int(Ok));
    QVERIFY2(status.out.contains("held until released:\n  MMSI " + mmsi) == frameSent, qPrintable(status.out));
    if (frameSent) {
        QVERIFY2(status.out.contains(detail), qPrintable(status.out));
        const Run release =
            runCli({"registry", "release", mmsi, "--reason", "unit found", "--registry", registryPath()});
        QCOMPARE(release.exitCode, int(Ok));
        QVERIFY2(!runCli({"registry", "status", "--registry", registryPath()}).out.contains("held until released"),
                 qPrintable(release.out));
    }
}

void TestStation::unitThatStaysIsNotProgrammedAgain_data()
{
    QTest::addColumn<QByteArray>("password"); // the unit's; the station sends 000000
    QTest::addColumn<QString>("row");
    QTest::addColumn<int>("writes");
    QTest::addColumn<qint64>("nextMmsi"); // the MMSI of the unit put in its place

    QTest::newRow("verified") << QByteArray("000000") << "412000001 verified" << 1 << FirstMmsi + 1;
    // Refused before anything was sent: the attempt is a row, its MMSI is free again.
    QTest::newRow("wrong password") << QByteArray("123456") << "412000001 not-sent" << 0 << FirstMmsi;
}

void TestStation::unitThatStaysIsNotProgrammedAgain()
{
    QFETCH(QByteArray, password);
    QFETCH(QString, row);
    QFETCH(int, writes);
    QFETCH(qint64, nextMmsi);

    // One locator on a fixed cable that nobody takes away.
    SimLocator sim;
    sim.setPassword(password);
    Station station(settings({sim.portName()}, {}, 0));
    Events events(station);
    station.start();
    QTRY_VERIFY_WITH_TIMEOUT(events.seen(sim.portName(), BayState::Remove), 10000);

    // The bay keeps looking at it, and leaves it alone: it is the unit it has just done.
    int looks = 0;
    connect(&sim, &SimLocator::commandReceived, this,
            [&](const QByteArray &received) { looks += quint8(received.at(0)) == 0x59; });
    QTRY_VERIFY_WITH_TIMEOUT(looks >= 4, 10000);
    QCOMPARE(events.last(sim.portName()).state, BayState::Remove);
    QCOMPARE(sim.recordsWritten(1).size(), writes);
    QCOMPARE(registryRows(registryPath()).all, QStringList{row});

    // Another unit on the same cable, put in between two looks without a silence: the bay
    // tells it apart by its answer or by what it holds, and programs it.
    sim.setPassword("000000");
    sim.setRecord(SimLocator::freshRecord(2));
    QTRY_VERIFY_WITH_TIMEOUT(events.last(sim.portName()).verified == 1 + (writes == 1), 10000);
    QCOMPARE(sim.recordsWritten(1).size(), writes + 1);
    QCOMPARE(storedMmsi(sim), nextMmsi);

    station.stop();
    QSignalSpy finished(&station, &Station::finished);
    QVERIFY(finished.wait(5000));
}

void TestStation::stopFinishesTheUnitsInFlight()
{
    // Two bays with units whose write takes a while to be acknowledged, and a bay that waits.
    std::vector<std::unique_ptr<SimLocator>> sims;
    QStringList ports;
    for (int i = 0; i < 3; ++i) {
        sims.push_back(std::make_unique<SimLocator>());
        ports << sims.back()->portName();
    }
    sims[2]->setFault(SimLocator::Fault::Silent);
    int writes = 0;
    for (int i = 0; i < 2; ++i) {
        SimLocator *sim = sims[size_t(i)].get();
        sim->setUnits(3, 30);
        connect(sim, &SimLocator::commandReceived, this, [sim, &writes](const QByteArray &received) {
            if (quint8(received.at(0)) == 0x55) {
                sim->setReplyDelay(400);
                ++writes;
            }
        });
    }
    Station station(settings(ports, {}, 0));
    Events events(station);
    QSignalSpy finished(&station, &Station::finished);
    station.start();
    QTRY_VERIFY_WITH_TIMEOUT(writes == 2, 10000);

    // Ctrl+C with both frames on the line.
    station.stop();
    QVERIFY(finished.wait(10000));
    QVERIFY(station.totals().interrupted);
    QCOMPARE(station.totals().verified, 2);
    const Rows rows = registryRows(registryPath());
    QCOMPARE(rows.verified.size(), 2);
    QCOMPARE(rows.all.size(), 2);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(events.last(ports.at(i)).state, BayState::Stopped);
    // The next units came into the bays, and nobody started them.
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(sims[size_t(i)]->recordsWritten(1).size(), 1);
        QTRY_COMPARE(sims[size_t(i)]->currentUnit(), 2);
        QCOMPARE(sims[size_t(i)]->recordsWritten(2).size(), 0);
    }
}

void TestStation::registryRefusalStopsTheStation()
{
    // A range of one MMSI and two bays with units to program: the second claim is refused.
    std::vector<std::unique_ptr<SimLocator>> sims;
    QStringList ports;
    int writes = 0;
    for (int i = 0; i < 2; ++i) {
        sims.push_back(std::make_unique<SimLocator>());
        sims.back()->setUnits(2, 30);
        ports << sims.back()->portName();
        connect(sims.back().get(), &SimLocator::commandReceived, this,
                [&writes](const QByteArray &received) { writes += quint8(received.at(0)) == 0x55; });
    }
    Station::Settings oneMmsi = settings(ports, {}, 0);
    oneMmsi.bay.job.lastMmsi = FirstMmsi;
    Station station(oneMmsi);
    Events events(station);
    QSignalSpy finished(&station, &Station::finished);
    station.start();

    // The station stops by itself; the unit that had its claim is finished, the other got nothing.
    QVERIFY(finished.wait(20000));
    QVERIFY2(!station.totals().registryError.isEmpty(), "no registry error");
    QVERIFY(!station.totals().interrupted);
    QCOMPARE(station.totals().verified, 1);
    QCOMPARE(writes, 1);
    QCOMPARE(registryRows(registryPath()).all, QStringList{QString::number(FirstMmsi) + " verified"});
    const auto refused = std::find_if(events.all.begin(), events.all.end(), [](const BayStatus &bay) {
        return bay.state == BayState::Failed && bay.result == UnitResult::RegistryFailed;
    });
    QVERIFY(refused != events.all.end());
    QVERIFY(!refused->frameSent);
    QVERIFY(!refused->recorded);
    for (const QString &port : ports)
        QCOMPARE(events.last(port).state, BayState::Stopped);
}

void TestStation::produceRunsAStation_data()
{
    QTest::addColumn<bool>("hotPlug"); // the bays' ports come and go with their units
    QTest::addColumn<bool>("json");

    QTest::newRow("--ports, units with their own ports, JSON") << true << true;
    QTest::newRow("--port twice, fixed cables, JSON") << false << true;
    QTest::newRow("--ports, a line per event") << true << false;
}

void TestStation::produceRunsAStation()
{
    QFETCH(bool, hotPlug);
    QFETCH(bool, json);

    QVERIFY(QDir(dir->path()).mkdir(QStringLiteral("bays")));
    std::vector<std::unique_ptr<SimLocator>> sims;
    QStringList ports;
    for (int i = 0; i < 2; ++i) {
        sims.push_back(std::make_unique<SimLocator>());
        sims.back()->setUnits(2, 30);
        if (hotPlug)
            QVERIFY(sims.back()->setLink(dir->filePath(QStringLiteral("bays/b%1").arg(i + 1))));
        ports << (hotPlug ? sims.back()->linkPath() : sims.back()->portName());
    }
    const QString profilePath = dir->filePath(QStringLiteral("profile.json"));
    QFile profileFile(profilePath);
    QVERIFY(profileFile.open(QIODevice::WriteOnly));
    profileFile.write(R"({"intervalSeconds": 60, "shipType": 30, "callSign": "BQ42", "vendorId": "TMK",
        "modelCode": 5, "serialNumber": 7, "referenceA": 1, "referenceB": 2, "referenceC": 3, "referenceD": 4})");
    profileFile.close();

    QStringList arguments{"produce", "--profile", profilePath,  "--first-mmsi", QString::number(FirstMmsi),
                          "--count", "4",         "--registry", registryPath()};
    if (hotPlug)
        arguments << "--ports" << dir->filePath(QStringLiteral("bays/*"));
    else
        arguments << "--port" << ports.at(0) << "--port" << ports.at(1);
    if (json)
        arguments << "--json";
    const Run run = runCli(arguments);
    QVERIFY2(run.exitCode == Ok, qPrintable(run.err));
    QVERIFY2(run.err.contains("Done: 4 units verified, 0 failed, 2 bays, registry "), qPrintable(run.err));

    QList<qint64> verified;
    QSet<QString> bays;
    const QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (json) {
        QJsonObject last;
        for (const QString &line : lines) {
            last = QJsonDocument::fromJson(line.toUtf8()).object();
            QVERIFY2(!last.isEmpty(), qPrintable(line));
            const QString event = last.value("event").toString();
            // Every event of a bay names it; the run's own events (start, stop) do not.
            QCOMPARE(last.contains("bay"), event != "start" && event != "stop");
            if (event == "result" && last.value("result") == "verified") {
                verified << qint64(last.value("mmsi").toDouble());
                bays.insert(last.value("bay").toString());
            }
        }
        QCOMPARE(last.value("event").toString(), QStringLiteral("stop"));
        QCOMPARE(last.value("verified").toInt(), 4);
        QVERIFY(last.value("complete").toBool());
    } else {
        const QRegularExpression verifiedLine(QStringLiteral("  (\\S+)  verified\\s+MMSI (\\d+)"));
        for (const QString &line : lines) {
            const QRegularExpressionMatch match = verifiedLine.match(line);
            if (match.hasMatch()) {
                verified << match.captured(2).toLongLong();
                bays.insert(match.captured(1));
            }
        }
        QVERIFY2(run.out.contains("verified 4/4"), qPrintable(run.out));
    }
    std::sort(verified.begin(), verified.end());
    QCOMPARE(verified, (QList<qint64>{FirstMmsi, FirstMmsi + 1, FirstMmsi + 2, FirstMmsi + 3}));
    QCOMPARE(bays, QSet<QString>(ports.begin(), ports.end()));
    std::sort(verified.begin(), verified.end());
    QList<qint64> recorded = registryRows(registryPath()).verified;
    std::sort(recorded.begin(), recorded.end());
    QCOMPARE(recorded, verified);
}

void TestStation::searchFindsTheLocator_data()
{
    QTest::addColumn<QString>("letters");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("told");

    QTest::newRow("first") << "LSS" << int(Ok) << QStringList{"Read the data successfully!"};
    QTest::newRow("last") << "SBL" << int(Ok) << QStringList{"Read the data successfully!"};
    // The window would spend three silent seconds on each port first, for each exchange.
    QTest::newRow("behind two silent ports") << "SSL" << int(Ok) << QStringList{"Read the data successfully!"};
    QTest::newRow("behind a babbling port") << "BL" << int(Ok) << QStringList{"Read the data successfully!"};
    // Silence is what "not found" says; a port that babbles or is missing is worth a line.
    QTest::newRow("absent") << "SBX" << int(NoLocator)
                            << QStringList{"Fail: Can not find Net locator!\n",
                                           "  @1: the line never went quiet\n  @2: no such file\n"};
    QTest::newRow("absent, two silent ports")
        << "SS" << int(NoLocator) << QStringList{"Fail: Can not find Net locator!\n"};
    QTest::newRow("no port at all") << "" << int(NoLocator)
                                    << QStringList{"Fail: Can not find Net locator!\n  no serial port found\n"};
}

void TestStation::searchFindsTheLocator()
{
    QFETCH(QString, letters);
    QFETCH(int, exitCode);
    QFETCH(QStringList, told);

    Ports ports(letters);
    const QStringList paths = ports.paths;
    Serial::setPortLister([paths] { return paths; });
    QElapsedTimer clock;
    clock.start();
    const Run run = runCli({"read", "--password", "000000"});
    const qint64 elapsed = clock.elapsed();

    QCOMPARE(run.exitCode, exitCode);
    for (QString text : told) {
        for (int i = 0; i < paths.size(); ++i)
            text.replace(QStringLiteral("@%1").arg(i), paths.at(i));
        QVERIFY2(run.err.contains(text), qPrintable(run.err));
    }
    if (exitCode != Ok)
        return;
    QCOMPARE(QJsonDocument::fromJson(run.out.toUtf8()).object().value("serialNumber").toInt(), 1);
    // Every exchange after the first goes to the port that answered: the others heard one command.
    for (const auto &sim : ports.sims)
        if (sim.get() != ports.locator)
            QVERIFY(sim->commandCount() <= 1 || sim->fault() == SimLocator::Fault::EndlessStream);
    QCOMPARE(ports.locator->commandCount(), 2); // the password check and the read
    // The time of the locator's own two exchanges, not three silent seconds per port before it
    // (a generous margin; bench/station.cpp has the figures).
    QVERIFY2(elapsed < 2500, qPrintable(QString::number(elapsed) + " ms"));
}

void TestStation::portThatCannotBeOpened_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("told");

    const QStringList read = {"read"};
    QTest::newRow("missing") << "missing" << read << "Fail: @: no such file\n";
    QTest::newRow("directory") << "directory" << read << "Fail: @: not a serial port\n";
    QTest::newRow("held by another program")
        << "busy" << QStringList{"clear-password"} << "Fail: @: busy: another program has it open\n";
    QTest::newRow("missing, in Chinese") << "missing" << QStringList{"write", "--mmsi", "412000001", "--lang", "zh"}
                                         << "失败：@: 没有这个文件\n";
    // An open port that stays silent is still "no locator", with the port named.
    QTest::newRow("silent") << "silent" << QStringList{"set-password", "--new-password", "1"}
                            << "Fail: Can not find Net locator!\n  @: no answer\n";
    // Two ports for one unit: neither is dropped silently; nothing is sent.
    QTest::newRow("two ports") << "two" << QStringList{"read", "--port", "/dev/ttyUSB7"}
                               << "--port: give one port; this command talks to one locator\nNothing was sent.\n";
}

void TestStation::portThatCannotBeOpened()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, arguments);
    QFETCH(QString, told);

    SimLocator sim;
    QSerialPort holder;
    QString path = dir->filePath(QStringLiteral("port"));
    if (kind == QLatin1String("directory")) {
        QVERIFY(QDir(dir->path()).mkdir(QStringLiteral("port")));
    } else if (kind == QLatin1String("busy")) {
        path = sim.portName();
        holder.setPortName(path);
        QVERIFY2(holder.open(QIODevice::ReadWrite), qPrintable(holder.errorString()));
    } else if (kind == QLatin1String("silent")) {
        path = sim.portName();
        sim.setFault(SimLocator::Fault::Silent);
    }

    // A write is checked before its port is opened: give it a whole record.
    if (arguments.first() == QLatin1String("write")) {
        const QString record = dir->filePath(QStringLiteral("record.json"));
        QFile file(record);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(R"({"name": "N", "intervalSeconds": 60, "shipType": 30, "callSign": "BQ42",
                      "vendorId": "XY", "modelCode": 15, "serialNumber": 1,
                      "referenceA": 1, "referenceB": 2, "referenceC": 3, "referenceD": 4})");
        file.close();
        arguments.insert(1, record);
    }
    if (kind == QLatin1String("two"))
        path = sim.portName();
    const Run run = runCli(arguments + QStringList{"--port", path});
    QCOMPARE(run.exitCode, kind == QLatin1String("two") ? int(Usage) : int(NoLocator));
    QVERIFY2(run.err.contains(QString(told).replace(QLatin1Char('@'), path)), qPrintable(run.err));
    QVERIFY(!run.err.contains(QLatin1String("Can not find")) || kind == QLatin1String("silent"));
    if (kind != QLatin1String("silent"))
        QCOMPARE(sim.commandCount(), 0);
    if (holder.isOpen())
        holder.close();
}

QTEST_GUILESS_MAIN(TestStation)
#include "tst_station.moc"
