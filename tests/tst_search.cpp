// The search for the locator over every port (exchangeWithDevice), over pseudo-terminals
// with simulated locators. Only the ports a test made are searched.

#include "serial/serial.h"
#include "support/records.h"
#include "tools/sim/simlocator.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <vector>

namespace {

QStringList debugLines;

void collectDebug(QtMsgType, const QMessageLogContext &, const QString &message)
{
    debugLines << message;
}

const QString PasswordCheck = QStringLiteral("59014206303030303030"); // password 000000
const QString Password = QStringLiteral("95");

// Open descriptors of this process, all of them or those on one device.
int openFds(const QString &target = QString())
{
    const QFileInfoList entries =
        QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::NoDotAndDotDot);
    int count = 0;
    for (const QFileInfo &entry : entries)
        if (target.isEmpty() || entry.symLinkTarget() == target)
            ++count;
    return count;
}

} // namespace

class TestSearch : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { Serial::setPortLister({}); }

    void firstAnsweringPortWins_data();
    void firstAnsweringPortWins();
    void silentFirstPortIsClosedBeforeTheSecond();
    void noPortAnswers();
    void allPortsFailToOpen();
    void zeroPortsFailAtOnce();
    void traceShowsPortsButNoPassword();
};

void TestSearch::firstAnsweringPortWins_data()
{
    QTest::addColumn<SimLocator::Fault>("firstFault");
    QTest::addColumn<int>("firstValue");
    QTest::addColumn<int>("firstSends");
    QTest::addColumn<QByteArray>("secondPassword");
    QTest::addColumn<QString>("result");
    QTest::addColumn<int>("maxMs");

    // 25 00 20 to a command that expects 95: closed at once, no re-send, next port.
    QTest::newRow("wrong first byte moves on")
        << SimLocator::Fault::WrongFirstByte << 0x25 << 1 << QByteArray("000000") << QStringLiteral("950020") << 1500;
    // The status is the caller's business: a refusal is still the locator answering.
    QTest::newRow("95 21 is a match") << SimLocator::Fault::WrongFirstByte << 0x25 << 1 << QByteArray("123456")
                                      << QStringLiteral("950021") << 1500;
    // A line that never goes quiet is cut at the wait limit and is no locator: no re-send.
    QTest::newRow("endless stream is not an answer")
        << SimLocator::Fault::EndlessStream << 0 << 1 << QByteArray("000000") << QStringLiteral("950020")
        << Serial::WaitLimitMs + 1500;
    // The device vanishes before answering: the port is dropped without waiting out the attempts.
    QTest::newRow("vanished device moves on")
        << SimLocator::Fault::HangUp << 0 << 1 << QByteArray("000000") << QStringLiteral("950020") << 1500;
}

void TestSearch::firstAnsweringPortWins()
{
    QFETCH(SimLocator::Fault, firstFault);
    QFETCH(int, firstValue);
    QFETCH(int, firstSends);
    QFETCH(QByteArray, secondPassword);
    QFETCH(QString, result);
    QFETCH(int, maxMs);

    SimLocator first, second, third;
    first.setFault(firstFault, firstValue);
    second.setPassword(secondPassword);
    const QStringList ports{first.portName(), second.portName(), third.portName()};
    Serial::setPortLister([ports] { return ports; });

    const int fdsBefore = openFds();
    Serial serial;
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(serial.exchangeWithDevice(PasswordCheck, 3, Password), result);
    QVERIFY2(clock.elapsed() < maxMs, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(first.commandCount(), firstSends);
    QCOMPARE(second.received(), QByteArray::fromHex(PasswordCheck.toLatin1()));
    QCOMPARE(third.commandCount(), 0); // ports after the match are not tried
    // No port is left open (a simulator that hung up has closed its own two ends).
    QCOMPARE(openFds(), fdsBefore - (first.isOpen() ? 0 : 2));
}

void TestSearch::silentFirstPortIsClosedBeforeTheSecond()
{
    SimLocator first, second;
    first.setFault(SimLocator::Fault::Silent);
    Serial::setPortLister([&] { return QStringList{first.portName(), second.portName()}; });

    // When the second port hears the command, only the simulator's own end of the first is open.
    int firstEndsWhileSecondAsked = -1;
    connect(&second, &SimLocator::commandReceived, this,
            [&] { firstEndsWhileSecondAsked = openFds(first.portName()); });

    Serial serial;
    QSignalSpy errors(&serial, &Serial::serial_error_report_signal);
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(serial.exchangeWithDevice(QStringLiteral("5140"), 3, QStringLiteral("25")),
             replyHolding(SimLocator::defaultRecord()));
    QVERIFY(clock.elapsed() >= 2900); // three silent waits of 1000 ms on the first port
    QCOMPARE(first.commandCount(), 3);
    QCOMPARE(first.received(), QByteArray::fromHex("514051405140"));
    QCOMPARE(second.commandCount(), 1);
    QCOMPARE(firstEndsWhileSecondAsked, 1);
    QCOMPARE(errors.count(), 0);
    QVERIFY(!serial.port->isOpen());
}

void TestSearch::noPortAnswers()
{
    SimLocator silent, wrong;
    silent.setFault(SimLocator::Fault::Silent);
    wrong.setFault(SimLocator::Fault::WrongFirstByte, 0x25);
    Serial::setPortLister([&] { return QStringList{silent.portName(), wrong.portName()}; });

    const int fdsBefore = openFds();
    Serial serial;
    QCOMPARE(serial.exchangeWithDevice(PasswordCheck, 3, Password), QStringLiteral("FALSE"));
    QCOMPARE(silent.commandCount(), 3);
    QCOMPARE(wrong.commandCount(), 1);
    QCOMPARE(openFds(), fdsBefore);
}

void TestSearch::allPortsFailToOpen()
{
    const QStringList ports{QStringLiteral("/dev/tidemark-missing-1"), QStringLiteral("/dev/tidemark-missing-2")};
    Serial::setPortLister([ports] { return ports; });
    Serial serial;
    QSignalSpy errors(&serial, &Serial::serial_error_report_signal);
    QCOMPARE(serial.exchangeWithDevice(PasswordCheck, 3, Password), QStringLiteral("FALSE"));
    QCOMPARE(errors.count(), 2);
    QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("[Serial info]:串口 /dev/tidemark-missing-1:打开失败!!!"));
    QCOMPARE(errors.at(1).at(0).toString(), QStringLiteral("[Serial info]:串口 /dev/tidemark-missing-2:打开失败!!!"));
}

void TestSearch::zeroPortsFailAtOnce()
{
    Serial::setPortLister([] { return QStringList(); });
    Serial serial;
    QSignalSpy errors(&serial, &Serial::serial_error_report_signal);
    QTest::ignoreMessage(QtDebugMsg, "()");
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(serial.exchangeWithDevice(PasswordCheck, 3, Password), QStringLiteral("FALSE"));
    QVERIFY(clock.elapsed() < 500);
    QCOMPARE(errors.count(), 1); // the scan's own "no port" report
}

void TestSearch::traceShowsPortsButNoPassword()
{
    SimLocator sim;
    sim.setPassword("135791");
    Serial::setPortLister([&] { return QStringList{sim.portName()}; });
    Serial serial;
    debugLines.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collectDebug);
    const QString reply = serial.exchangeWithDevice(QStringLiteral("59014206313335373931"), 3, Password);
    qInstallMessageHandler(previous);

    QCOMPARE(reply, QStringLiteral("950020"));
    QVERIFY2(debugLines.contains(QStringLiteral("(\"%1\")").arg(sim.portName())), qPrintable(debugLines.join('|')));
    QVERIFY(debugLines.contains(QStringLiteral("连接设备端口") + sim.portName()));
    // The digits travel as 31 33 35 37 39 31; neither they nor the password reach the log.
    for (const QString &line : qAsConst(debugLines)) {
        QVERIFY2(!line.contains(QLatin1String("313335373931")), qPrintable(line));
        QVERIFY2(!line.contains(QLatin1String("135791")), qPrintable(line));
    }
}

QTEST_GUILESS_MAIN(TestSearch)
#include "tst_search.moc"
