// Read and Write through the window against every fault a serial line can produce: what the
// user is told, what happens to the form, and that the tool neither hangs, spins nor leaks a port.

#include "app/mainwindow.h"
#include "serial/serial.h"
#include "support/windowonsimulator.h"
#include "tools/sim/simlocator.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QSerialPort>
#include <QtTest>

#include <sys/resource.h>

#include <functional>
#include <memory>

namespace {

int openDescriptors()
{
    return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot).size();
}

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// What a row does to the line before the button is pressed.
struct Fault
{
    SimLocator::Fault mode = SimLocator::Fault::None;
    int value = 0;
    int pauseMs = 0;
    bool noPorts = false;
    bool portHeldElsewhere = false;
};

} // namespace

Q_DECLARE_METATYPE(Fault)

class TestFaults : public QObject, private WindowOnSimulator
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void matrix_data();
    void matrix();
    void closingTheWindowDuringAnExchange();
};

void TestFaults::init()
{
    QVERIFY(start());
}

void TestFaults::cleanup()
{
    stop();
}

void TestFaults::matrix_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("boundMs");

    using F = SimLocator::Fault;
    const QString notFound = QString::fromUtf8("找不到设备！");
    const QString readFailed = QString::fromUtf8("读取数据失败！");
    const QString readDone = QString::fromUtf8("读取数据成功！");
    const QString writeFailed = QString::fromUtf8("写入数据失败！");
    const QString writeDone = QString::fromUtf8("写入数据成功！");

    struct Row
    {
        const char *name;
        Fault fault;
        QString read, write; // what each button reports
        int boundMs;         // generous: three silent waits of 1000 ms take about 3 s
    };
    const Row rows[] = {
        {"silent locator", {F::Silent}, notFound, notFound, 8000},
        {"wrong first byte", {F::WrongFirstByte, 0x42}, notFound, notFound, 3000},
        // Twenty bytes of the 44-byte record reply; the password and write replies are shorter.
        {"truncated reply", {F::Truncated, 20}, readFailed, writeDone, 3000},
        {"chunks 40 ms apart", {F::Chunked, 7, 40}, readDone, writeDone, 4000},
        // The quiet gap ends the reply at the pause: a record cut in two is no record.
        {"pause of 250 ms mid-reply", {F::Chunked, 22, 250}, readFailed, writeDone, 4000},
        {"endless stream", {F::EndlessStream, 0, 10}, notFound, notFound, 10000},
        {"hang-up mid-reply", {F::HangUp, 1, 30}, readFailed, writeFailed, 4000},
        {"port held by another program", {F::None, 0, 0, false, true}, notFound, notFound, 3000},
        {"zero ports", {F::None, 0, 0, true}, notFound, notFound, 1000},
        {"44 bytes of garbage after the right first byte", {F::Garbage, 44}, readDone, writeDone, 3000},
        {"answers only the third send", {F::AnswerAfterSends, 3}, readDone, writeDone, 8000},
    };
    for (const Row &row : rows) {
        QTest::addRow("read: %s", row.name) << "pushButton" << row.fault << row.read << row.boundMs;
        QTest::addRow("write: %s", row.name) << "pushButton_2" << row.fault << row.write << row.boundMs;
    }
}

void TestFaults::matrix()
{
    QFETCH(QString, button);
    QFETCH(Fault, fault);
    QFETCH(QString, message);
    QFETCH(int, boundMs);

    const int descriptors = openDescriptors();
    sim->setFault(fault.mode, fault.value, fault.pauseMs);
    if (fault.noPorts)
        Serial::setPortLister([] { return QStringList(); });
    QSerialPort otherProgram(sim->portName());
    if (fault.portHeldElsewhere)
        QVERIFY(otherProgram.open(QIODevice::ReadWrite));
    bool hungUp = false;
    connect(sim.get(), &SimLocator::hungUp, this, [&] { hungUp = true; });

    const QStringList before = formState();
    const double cpuBefore = cpuSeconds();
    QElapsedTimer wall;
    wall.start();

    click(button);

    const qint64 elapsedMs = wall.elapsed();
    const double cpu = cpuSeconds() - cpuBefore;
    QCOMPARE(catcher->boxes.size(), 1);
    QCOMPARE(catcher->boxes[0].text, message);
    const bool readSucceeded = button == "pushButton" && message == QString::fromUtf8("读取数据成功！");
    if (!readSucceeded)
        QCOMPARE(formState(), before); // Write never changes the form outside production mode
    else if (fault.mode == SimLocator::Fault::Chunked)
        QCOMPARE(widget<QLineEdit>("lineEdit")->text(), QString("123456789")); // reassembled record
    QCOMPARE(lockedControlsEnabled(), QVector<bool>(7, true));
    otherProgram.close();
    // A simulator that hangs up closes its own two descriptors.
    QCOMPARE(openDescriptors(), descriptors - (hungUp ? 2 : 0));
    QVERIFY2(elapsedMs < boundMs, qPrintable(QString("took %1 ms").arg(elapsedMs)));
    // The waits sleep in the event loop: the CPU stays far below the wall time.
    QVERIFY2(cpu < 0.5 * elapsedMs / 1000.0 + 0.3, qPrintable(QString("%1 s CPU in %2 ms").arg(cpu).arg(elapsedMs)));
}

// The user closes the window while Write waits for the locator: the operation runs to its end,
// the frame reaches the locator whole, no box is left behind, and the event loop ends with 0.
void TestFaults::closingTheWindowDuringAnExchange()
{
    QList<QByteArray> heard;
    connect(sim.get(), &SimLocator::commandReceived, this, [&](const QByteArray &command) {
        heard << command;
        if (heard.size() == 1)
            window->close();
    });
    type("lineEdit", "211000001");
    bool operationOver = false;
    QTimer::singleShot(0, this, [&] {
        click("pushButton_2");
        operationOver = true;
    });

    const int exitCode = QApplication::exec(); // quits once the last window has closed

    QCOMPARE(exitCode, 0);
    QVERIFY(operationOver);
    QCOMPARE(heard.size(), 2);
    QCOMPARE(heard[1].size(), 66);
    QCOMPARE(sim->record().mid(1, 4), QByteArray::fromHex("c19a930c")); // MMSI 211000001, little-endian
    QVERIFY(catcher->boxes.isEmpty());
    QVERIFY(!QApplication::activeModalWidget());
}

QTEST_MAIN(TestFaults)
#include "tst_faults.moc"
