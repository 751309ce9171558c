// The simulated locator as a production bench: units one after the other, each taken away once
// its read-back is answered, and hot-plug through a symbolic link that follows the unit's own
// pseudo-terminal. A real QSerialPort talks to it, in-process and through the tidemark-sim program.

#include "protocol/messages.h"
#include "protocol/record.h"
#include "support/records.h"
#include "tools/sim/simlocator.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMap>
#include <QProcess>
#include <QSerialPort>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {

const QString SimPath = QStringLiteral(TIDEMARK_SIM_PATH);

constexpr int ReadReplySize = 44;
constexpr int ReplyWaitMs = 3000;
constexpr int SilenceMs = 200; // how long a command that gets no answer is listened to

QByteArray bytes(const QString &hex)
{
    return QByteArray::fromHex(hex.toLatin1());
}

bool openPort(QSerialPort &port, const QString &path)
{
    port.setPortName(path);
    if (!port.open(QIODevice::ReadWrite))
        return false;
    // A pseudo-terminal has no RTS line; the port is open and works all the same.
    if (port.error() == QSerialPort::UnsupportedOperationError)
        port.clearError();
    return true;
}

// Sends `command` and gives back what arrived once `replySize` bytes are in, or after `waitMs`.
// Everything that came is returned, so a late answer to an earlier command shows as extra bytes.
QByteArray exchange(QSerialPort &port, const QByteArray &command, int replySize, int waitMs = ReplyWaitMs)
{
    port.write(command);
    QElapsedTimer clock;
    clock.start();
    while (port.bytesAvailable() < replySize && clock.elapsed() < waitMs)
        QTest::qWait(5);
    return port.readAll();
}

// Qt reports a pseudo-terminal whose far end has closed as a read error (or a resource error).
bool farEndVanishes(QSerialPort &port)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ReplyWaitMs) {
        if (port.error() == QSerialPort::ReadError || port.error() == QSerialPort::ResourceError)
            return true;
        QTest::qWait(5);
    }
    return false;
}

ConfigRecord decoded(const QByteArray &readReply)
{
    return decodeReadReply(QString::fromLatin1(readReply.toHex()));
}

// What a unit put in the bay holds: the default record with its own serial number.
ConfigRecord freshUnit(int unit)
{
    ConfigRecord record = decoded(QByteArray::fromHex("2540") + SimLocator::defaultRecord());
    record.serialNumber = QString::number(unit);
    return record;
}

QByteArray writeFrame(const QString &mmsi)
{
    ConfigRecord record = sampleRecord();
    record.mmsi = mmsi;
    return bytes(Command::writeConfig(record));
}

// The path of the link's target, or an empty text when there is no link.
QString linkTarget(const QString &link)
{
    const QFileInfo info(link);
    return info.isSymLink() ? info.symLinkTarget() : QString();
}

// One step of a bench session, as the production tool would take it.
struct Step
{
    enum Action { Read, Write, CheckPassword, ChangePassword, AwaitUnit, Pause } action;
    QString value;    // Read: "fresh", an MMSI, or "silent"; Write: the MMSI; passwords; AwaitUnit: unit; Pause: ms
    QString expected; // CheckPassword: the reply in hex, empty for none; ChangePassword: the new password
};

Step readFresh()
{
    return {Step::Read, QStringLiteral("fresh"), {}};
}
Step readMmsi(const QString &mmsi)
{
    return {Step::Read, mmsi, {}};
}
Step readSilent()
{
    return {Step::Read, QStringLiteral("silent"), {}};
}
Step write(const QString &mmsi)
{
    return {Step::Write, mmsi, {}};
}
Step checkPassword(const QString &digits, const QString &replyHex)
{
    return {Step::CheckPassword, digits, replyHex};
}
Step changePassword(const QString &from, const QString &to)
{
    return {Step::ChangePassword, from, to};
}
Step awaitUnit(int unit)
{
    return {Step::AwaitUnit, QString::number(unit), {}};
}
Step pause(int ms)
{
    return {Step::Pause, QString::number(ms), {}};
}

} // namespace

Q_DECLARE_METATYPE(Step)
using Steps = QVector<Step>;
using WrittenMmsis = QVector<QStringList>; // per unit, from unit 1: the MMSI of each write

class TestSimBay : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void bench_data();
    void bench();
    void hotPlugFollowsUnits();
    void unplugAndPlug_data();
    void unplugAndPlug();
    void linkReplacesOnlyALink_data();
    void linkReplacesOnlyALink();

    void programLinkGoesWithSignal_data();
    void programLinkGoesWithSignal();
    void programRefusesBadOptions_data();
    void programRefusesBadOptions();

private:
    // Runs one step against the unit in the bay; false, with a test failure, when it goes wrong.
    void run(const Step &step, QSerialPort &port, SimLocator &sim, int swapMs);

    int unitInBay = 1;          // the unit the steps talk to
    QMap<int, qint64> swapTime; // per unit presented: milliseconds since the one before was removed
};

void TestSimBay::initTestCase()
{
    // The record encoder's developer traces, in this process.
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
}

void TestSimBay::bench_data()
{
    QTest::addColumn<int>("units");
    QTest::addColumn<int>("swapMs");
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<int>("unitAfter");
    QTest::addColumn<WrittenMmsis>("writes");

    // The tool looks at a unit before programming it: no read-back yet, the unit stays.
    QTest::newRow("reads before a write keep the unit")
        << 3 << 300 << Steps{readFresh(), readFresh(), checkPassword("000000", "950020"), readFresh()} << 1
        << WrittenMmsis{{}, {}, {}};
    // A changed password must not follow the unit out: the next one has the default.
    QTest::newRow("read-back brings the next unit with a fresh record and password")
        << 3 << 300
        << Steps{readFresh(),
                 changePassword("000000", "135790"),
                 write("211000001"),
                 readMmsi("211000001"),
                 awaitUnit(2),
                 checkPassword("135790", "950021"),
                 checkPassword("000000", "950020"),
                 readFresh()}
        << 2 << WrittenMmsis{{"211000001"}, {}, {}};
    QTest::newRow("password commands between write and read-back")
        << 2 << 300
        << Steps{write("211000001"), checkPassword("000000", "950020"), readMmsi("211000001"), awaitUnit(2),
                 readFresh()}
        << 2 << WrittenMmsis{{"211000001"}, {}};
    // A command sent to an empty bench is lost, not answered once the next unit is in.
    QTest::newRow("silent while the units are swapped")
        << 2 << 600
        << Steps{write("211000001"), readMmsi("211000001"), readSilent(), awaitUnit(2), readFresh(), readFresh()} << 2
        << WrittenMmsis{{"211000001"}, {}};
    QTest::newRow("a unit written twice is read back once")
        << 3 << 300 << Steps{write("211000001"), write("211000002"),    readMmsi("211000002"), awaitUnit(2),
                             write("211000003"), readMmsi("211000003"), awaitUnit(3),          readFresh()}
        << 3 << WrittenMmsis{{"211000001", "211000002"}, {"211000003"}, {}};
    QTest::newRow("empty for good after the last unit")
        << 2 << 100 << Steps{write("211000001"), readMmsi("211000001"),      awaitUnit(2),
                             write("211000002"), readMmsi("211000002"),      pause(400),
                             readSilent(),       checkPassword("000000", "")}
        << 0 << WrittenMmsis{{"211000001"}, {"211000002"}};
}

void TestSimBay::bench()
{
    QFETCH(int, units);
    QFETCH(int, swapMs);
    QFETCH(Steps, steps);
    QFETCH(int, unitAfter);
    QFETCH(WrittenMmsis, writes);

    QElapsedTimer sinceRemoval;
    SimLocator sim;
    QVERIFY2(sim.isOpen(), qPrintable(sim.errorString()));
    sim.setUnits(units, swapMs);
    QCOMPARE(sim.currentUnit(), 1);

    unitInBay = 1;
    swapTime.clear();
    connect(&sim, &SimLocator::unitRemoved, this, [&sinceRemoval] { sinceRemoval.start(); });
    connect(&sim, &SimLocator::unitPresented, this,
            [this, &sinceRemoval](int unit) { swapTime.insert(unit, sinceRemoval.elapsed()); });

    QSerialPort port;
    QVERIFY2(openPort(port, sim.portName()), qPrintable(port.errorString()));
    for (int i = 0; i < steps.size(); ++i) {
        run(steps.at(i), port, sim, swapMs);
        if (QTest::currentTestFailed()) {
            qInfo("at step %d", i + 1);
            return;
        }
    }
    QCOMPARE(sim.currentUnit(), unitAfter);

    // Which unit got which record.
    for (int unit = 1; unit <= units; ++unit) {
        QStringList mmsis;
        for (const QByteArray &record : sim.recordsWritten(unit))
            mmsis << decoded(QByteArray::fromHex("2540") + record).mmsi;
        QCOMPARE(mmsis, writes.at(unit - 1));
    }
    port.close();
}

void TestSimBay::run(const Step &step, QSerialPort &port, SimLocator &sim, int swapMs)
{
    switch (step.action) {
    case Step::Read: {
        const QByteArray reply = exchange(port, bytes(Command::readConfig()), ReadReplySize,
                                          step.value == QLatin1String("silent") ? SilenceMs : ReplyWaitMs);
        if (step.value == QLatin1String("silent")) {
            QCOMPARE(reply.toHex(), QByteArray());
            return;
        }
        QCOMPARE(reply.size(), ReadReplySize);
        QCOMPARE(reply.left(2).toHex(), QByteArray("2540"));
        if (step.value == QLatin1String("fresh"))
            QCOMPARE(decoded(reply), freshUnit(unitInBay));
        else
            QCOMPARE(decoded(reply).mmsi, step.value);
        return;
    }
    case Step::Write:
        QCOMPARE(exchange(port, writeFrame(step.value), 2).toHex(), QByteArray("7500"));
        return;
    case Step::CheckPassword:
        QCOMPARE(QString::fromLatin1(exchange(port, bytes(Command::passwordCheck(step.value)), 3,
                                              step.expected.isEmpty() ? SilenceMs : ReplyWaitMs)
                                         .toHex()),
                 step.expected);
        return;
    case Step::ChangePassword:
        QCOMPARE(exchange(port, bytes(Command::setPassword(step.value, step.expected)), 3).toHex(),
                 QByteArray("950020"));
        QCOMPARE(sim.password(), step.expected.toLatin1());
        return;
    case Step::AwaitUnit: {
        const int unit = step.value.toInt();
        QTRY_COMPARE_WITH_TIMEOUT(sim.currentUnit(), unit, swapMs + ReplyWaitMs);
        // The bench stays empty for the whole swap time; the simulator's timer never fires early.
        QVERIFY2(swapTime.value(unit) >= swapMs - 2,
                 qPrintable(QStringLiteral("unit %1 came after %2 ms").arg(unit).arg(swapTime.value(unit))));
        unitInBay = unit;
        return;
    }
    case Step::Pause:
        QTest::qWait(step.value.toInt());
        return;
    }
}

void TestSimBay::hotPlugFollowsUnits()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString link = dir.filePath(QStringLiteral("bay1"));
    constexpr int swapMs = 300;

    SimLocator sim;
    QVERIFY2(sim.isOpen(), qPrintable(sim.errorString()));
    sim.setUnits(2, swapMs);
    QVERIFY2(sim.setLink(link), qPrintable(sim.errorString()));
    QCOMPARE(sim.linkPath(), link);
    QCOMPARE(linkTarget(link), sim.portName());
    QSignalSpy removed(&sim, &SimLocator::unitRemoved);
    QSignalSpy presented(&sim, &SimLocator::unitPresented);

    for (int unit = 1; unit <= 2; ++unit) {
        QSerialPort port;
        QVERIFY2(openPort(port, link), qPrintable(port.errorString()));
        const QByteArray first = exchange(port, bytes(Command::readConfig()), ReadReplySize);
        QCOMPARE(decoded(first), freshUnit(unit));

        const QString mmsi = QStringLiteral("21100000%1").arg(unit);
        QCOMPARE(exchange(port, writeFrame(mmsi), 2).toHex(), QByteArray("7500"));
        // The read-back answer reaches the tool whole before the unit and its terminal go.
        const QByteArray readBack = exchange(port, bytes(Command::readConfig()), ReadReplySize);
        QCOMPARE(decoded(readBack).mmsi, mmsi);
        QVERIFY(farEndVanishes(port));
        port.close();

        QCOMPARE(removed.count(), unit);
        QCOMPARE(removed.last().at(0).toInt(), unit);
        QCOMPARE(sim.currentUnit(), 0);
        QVERIFY(!sim.isOpen());
        QVERIFY(!QFileInfo(link).isSymLink());
        QVERIFY(!QFileInfo::exists(link));
        QVERIFY(!sim.plug()); // nothing to plug in while the bay is empty
        if (unit == 1) {
            QVERIFY(presented.wait(swapMs + ReplyWaitMs));
            QCOMPARE(presented.last().at(0).toInt(), 2);
            QCOMPARE(linkTarget(link), sim.portName());
        }
    }

    // After the last unit the link stays away.
    QTest::qWait(2 * swapMs);
    QCOMPARE(presented.count(), 1);
    QVERIFY(!QFileInfo(link).isSymLink());
    QCOMPARE(sim.currentUnit(), 0);
}

void TestSimBay::unplugAndPlug_data()
{
    QTest::addColumn<int>("units");

    QTest::newRow("a single locator") << 0;
    QTest::newRow("a bay of two") << 2;
}

void TestSimBay::unplugAndPlug()
{
    QFETCH(int, units);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString link = dir.filePath(QStringLiteral("bay1"));

    SimLocator sim;
    QVERIFY2(sim.isOpen(), qPrintable(sim.errorString()));
    sim.setUnits(units, 100);
    QVERIFY2(sim.setLink(link), qPrintable(sim.errorString()));
    QSignalSpy removed(&sim, &SimLocator::unitRemoved);

    QSerialPort port;
    QVERIFY2(openPort(port, link), qPrintable(port.errorString()));
    QCOMPARE(exchange(port, writeFrame(QStringLiteral("211000001")), 2).toHex(), QByteArray("7500"));

    // Pulled between the write and its read-back.
    QVERIFY(sim.unplug());
    QVERIFY(!sim.unplug());
    QVERIFY(!sim.isOpen());
    QVERIFY(!QFileInfo(link).isSymLink());
    QVERIFY(farEndVanishes(port));
    port.close();
    QCOMPARE(sim.currentUnit(), 1);

    QVERIFY2(sim.plug(), qPrintable(sim.errorString()));
    QVERIFY(!sim.plug());
    QCOMPARE(linkTarget(link), sim.portName());
    QVERIFY2(openPort(port, link), qPrintable(port.errorString()));
    // The same unit is back, with what was written to it; this read is still its read-back.
    QCOMPARE(decoded(exchange(port, bytes(Command::readConfig()), ReadReplySize)).mmsi, QStringLiteral("211000001"));
    QCOMPARE(sim.recordsWritten(1).size(), 1);
    if (units == 0) {
        QCOMPARE(exchange(port, bytes(Command::readConfig()), ReadReplySize).size(), ReadReplySize);
        QCOMPARE(removed.count(), 0);
        QCOMPARE(sim.currentUnit(), 1);
    } else {
        QVERIFY(farEndVanishes(port));
        QCOMPARE(removed.count(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(sim.currentUnit(), 2, ReplyWaitMs);
    }
    port.close();
}

void TestSimBay::linkReplacesOnlyALink_data()
{
    QTest::addColumn<QString>("inTheWay");
    QTest::addColumn<bool>("replaced");

    // A link left by a simulator that was killed.
    QTest::newRow("stale link") << QStringLiteral("link") << true;
    QTest::newRow("a file of the user's") << QStringLiteral("file") << false;
}

void TestSimBay::linkReplacesOnlyALink()
{
    QFETCH(QString, inTheWay);
    QFETCH(bool, replaced);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString link = dir.filePath(QStringLiteral("bay1"));
    if (inTheWay == QLatin1String("link")) {
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("gone")), link));
    } else {
        QFile file(link);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("notes");
    }

    SimLocator sim;
    QVERIFY2(sim.isOpen(), qPrintable(sim.errorString()));
    QCOMPARE(sim.setLink(link), replaced);
    if (replaced) {
        QCOMPARE(linkTarget(link), sim.portName());
        return;
    }
    QVERIFY(sim.errorString().contains(link));
    QCOMPARE(sim.linkPath(), QString());
    QFile file(link);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("notes"));
}

void TestSimBay::programLinkGoesWithSignal_data()
{
    QTest::addColumn<int>("signal");

    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void TestSimBay::programLinkGoesWithSignal()
{
    QFETCH(int, signal);
    QVERIFY2(QFileInfo(SimPath).isExecutable(), qPrintable(SimPath + " is not built"));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString link = dir.filePath(QStringLiteral("bay1"));

    QProcess sim;
    sim.start(SimPath, {"--units", "2", "--swap-ms", "100", "--link", link});
    QVERIFY(sim.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(sim.canReadLine(), ReplyWaitMs);
    QCOMPARE(QString::fromLocal8Bit(sim.readLine()).trimmed(), link);
    QVERIFY(linkTarget(link).startsWith(QLatin1String("/dev/pts/")));

    {
        QSerialPort port;
        QVERIFY2(openPort(port, link), qPrintable(port.errorString()));
        QCOMPARE(decoded(exchange(port, bytes(Command::readConfig()), ReadReplySize)), freshUnit(1));
    }

    ::kill(pid_t(sim.processId()), signal);
    QVERIFY(sim.waitForFinished(ReplyWaitMs));
    QCOMPARE(sim.exitStatus(), QProcess::NormalExit);
    QCOMPARE(sim.exitCode(), 0);
    QVERIFY(!QFileInfo(link).isSymLink());
    QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System), QStringList());
}

void TestSimBay::programRefusesBadOptions_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");

    QTest::newRow("no units") << QStringList{"--units", "0"} << QStringLiteral("--units");
    QTest::newRow("units not a number") << QStringList{"--units", "two"} << QStringLiteral("--units");
    QTest::newRow("negative swap time") << QStringList{"--units", "2", "--swap-ms=-5"} << QStringLiteral("--swap-ms");
    QTest::newRow("swap time without units") << QStringList{"--swap-ms", "100"} << QStringLiteral("--swap-ms");
    // {file} stands for a file of the user's at the link's path; it must be left as it is.
    QTest::newRow("link over a file") << QStringList{"--units", "2", "--link", "{file}"} << QStringLiteral("--link");
}

void TestSimBay::programRefusesBadOptions()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("bay1"));
    {
        QFile notes(file);
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.write("notes");
    }
    arguments.replaceInStrings(QStringLiteral("{file}"), file);

    QProcess sim;
    sim.start(SimPath, arguments);
    QVERIFY(sim.waitForFinished(ReplyWaitMs));
    QCOMPARE(sim.exitStatus(), QProcess::NormalExit);
    QCOMPARE(sim.exitCode(), 2);
    QCOMPARE(sim.readAllStandardOutput(), QByteArray());
    const QString error = QString::fromLocal8Bit(sim.readAllStandardError());
    QVERIFY2(error.startsWith(QStringLiteral("tidemark-sim: ") + message), qPrintable(error));
    QFile notes(file);
    QVERIFY(notes.open(QIODevice::ReadOnly));
    QCOMPARE(notes.readAll(), QByteArray("notes"));
}

QTEST_GUILESS_MAIN(TestSimBay)
#include "tst_simbay.moc"
