// The serial wrapper over pseudo-terminals, with a real QSerialPort and the simulated
// locator at the far end: opening, sending hex text, and how long a reply is waited for.

#include "serial/serial.h"
#include "tools/sim/simlocator.h"

#include <QElapsedTimer>
#include <QSerialPortInfo>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// 59 01 42 06 and the password 000000: the password check of an empty field.
const QString PasswordCheck = QStringLiteral("59014206303030303030");

// Opens the simulator's pseudo-terminal at 115200 baud, eight data bits, no parity, one stop bit
// and no flow control, the settings every test here uses, and hands back openPort's result so the
// caller can verify it.
bool openOn(Serial &serial, const SimLocator &sim)
{
    return serial.openPort(sim.portName(), 115200, QSerialPort::Data8, QSerialPort::NoParity, QSerialPort::OneStop,
                           QSerialPort::NoFlowControl);
}

} // namespace

// Each test makes its own SimLocator and Serial as locals, so the pseudo-terminal and the
// wrapper's port go away when the test function returns.
class TestSerial : public QObject
{
    Q_OBJECT

private slots:
    // A lister set by one test would otherwise stay in force for the next. An empty lister means
    // the machine's real ports, as emptyListerRestoresMachinePorts shows.
    void cleanup() { Serial::setPortLister({}); }

    void openPortOnPseudoTerminal();
    void openPortUnknownName();
    void writeHexSendsBytesAndKeepsCommand();
    void waitReplyTiming_data();
    void waitReplyTiming();
    void waitKeepsEventsFlowing();
    void waitReplyRetry_data();
    void waitReplyRetry();
    void babblingLineEndsWithinLimit();
    void fullBufferEndsWait();
    void vanishedDeviceEndsWait();
    void vanishedDeviceOutsideWaitClosesPort();
    void scanPorts_data();
    void scanPorts();
    void emptyListerRestoresMachinePorts();
};

// The simulator is checked first so that a pseudo-terminal that could not be made is reported with
// its own error string rather than as a failed openPort.
void TestSerial::openPortOnPseudoTerminal()
{
    SimLocator sim;
    QVERIFY2(sim.isOpen(), qPrintable(sim.errorString()));
    Serial serial;
    QSignalSpy errors(&serial, &Serial::serial_error_report_signal);
    // A pseudo-terminal refuses RTS; that must not count as a failure to open.
    QVERIFY(openOn(serial, sim));
    QVERIFY(serial.port->isOpen());
    QCOMPARE(serial.port->error(), QSerialPort::NoError);
    QCOMPARE(serial.port->baudRate(), 115200);
    QCOMPARE(errors.count(), 0);
    QCOMPARE(serial.receivedHex(), QString());
}

// A name with no device behind it makes openPort return false and emit exactly one error report,
// whose text carries the port name.
void TestSerial::openPortUnknownName()
{
    Serial serial;
    QSignalSpy errors(&serial, &Serial::serial_error_report_signal);
    QVERIFY(!serial.openPort(QStringLiteral("/dev/tidemark-no-such-port"), 115200, QSerialPort::Data8,
                             QSerialPort::NoParity, QSerialPort::OneStop, QSerialPort::NoFlowControl));
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).toString(),
             QStringLiteral("[Serial info]:串口 /dev/tidemark-no-such-port:打开失败!!!"));
}

// A silent simulator is used so that only the bytes this test writes reach it. QTRY_COMPARE is
// needed because the bytes cross the pseudo-terminal asynchronously.
void TestSerial::writeHexSendsBytesAndKeepsCommand()
{
    SimLocator sim;
    sim.setFault(SimLocator::Fault::Silent);
    Serial serial;
    QVERIFY(openOn(serial, sim));

    serial.writeHex(QStringLiteral("59 01 42 06"));
    QTRY_COMPARE(sim.received(), QByteArray::fromHex("59014206"));
    QCOMPARE(serial.receivedHex(), QString());

    // The re-send goes out from the stored command: the same four bytes, spaces gone.
    QCOMPARE(serial.waitReplyRetry(100, 2), QString());
    // Two attempts on a silent line mean one send from writeHex and one re-send, so the simulator
    // holds the same four bytes twice, eight in all.
    QCOMPARE(sim.received(), QByteArray::fromHex("5901420659014206"));
}

// Each row gives a lower and an upper bound on the wait. The upper bounds are wide to absorb
// scheduling delay on a loaded machine; the lower bounds show the wait did not end early.
void TestSerial::waitReplyTiming_data()
{
    QTest::addColumn<SimLocator::Fault>("fault");
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<int>("minMs");
    QTest::addColumn<int>("maxMs");

    // Nothing comes: the whole first time-out.
    QTest::newRow("silent line waits the time-out") << SimLocator::Fault::Silent << 0 << QString() << 980 << 1600;
    // Chunks at 300 and 350 ms: the wait ends 100 ms after the second, holding both.
    QTest::newRow("chunks at 300 and 350 ms end at 450 ms")
        << SimLocator::Fault::Chunked << 300 << QStringLiteral("950020") << 430 << 900;
    // The reply arrives at once, so the wait ends only after 100 ms of quiet: 95 ms allows for
    // timer rounding.
    QTest::newRow("prompt reply ends after 100 ms of quiet")
        << SimLocator::Fault::None << 0 << QStringLiteral("950020") << 95 << 600;
}

// The clock starts before writeHex, so the measured time covers the send as well as the wait.
void TestSerial::waitReplyTiming()
{
    QFETCH(SimLocator::Fault, fault);
    QFETCH(int, delayMs);
    QFETCH(QString, reply);
    QFETCH(int, minMs);
    QFETCH(int, maxMs);

    SimLocator sim;
    sim.setFault(fault, 2, 50); // chunks of two bytes, 50 ms apart
    sim.setReplyDelay(delayMs);
    Serial serial;
    QVERIFY(openOn(serial, sim));

    QElapsedTimer clock;
    clock.start();
    serial.writeHex(PasswordCheck);
    QCOMPARE(serial.waitReply(1000), reply);
    const qint64 elapsed = clock.elapsed();
    QVERIFY2(elapsed >= minMs && elapsed <= maxMs, qPrintable(QString::number(elapsed)));
    // No row lasts long enough or sends enough to reach the buffer or time limit, so the overrun
    // flag must stay clear.
    QVERIFY(!serial.lastReplyOverran());
}

// The single-shot lambda can only run while waitReply is spinning the event loop. If the wait
// blocked, handledAt would still be -1 when checked and the lower bound of 150 would fail.
void TestSerial::waitKeepsEventsFlowing()
{
    SimLocator sim;
    sim.setFault(SimLocator::Fault::Silent);
    Serial serial;
    QVERIFY(openOn(serial, sim));

    // A click or a repaint arriving mid-wait is handled then, not after the wait.
    qint64 handledAt = -1;
    QElapsedTimer clock;
    clock.start();
    QTimer::singleShot(200, this, [&] { handledAt = clock.elapsed(); });
    serial.writeHex(PasswordCheck);
    QCOMPARE(serial.waitReply(600), QString());
    QVERIFY2(handledAt >= 150 && handledAt < 550, qPrintable(QString::number(handledAt)));
}

// attempts is the most waitReplyRetry may make; sends is how many commands the simulator actually
// saw. For example, AnswerAfterSends with 2 stays silent for the first send and answers the
// second, so two sends.
void TestSerial::waitReplyRetry_data()
{
    QTest::addColumn<SimLocator::Fault>("fault");
    QTest::addColumn<int>("faultValue");
    QTest::addColumn<int>("attempts");
    QTest::addColumn<int>("sends");
    QTest::addColumn<QString>("reply");

    QTest::newRow("one attempt never re-sends") << SimLocator::Fault::Silent << 0 << 1 << 1 << QString();
    QTest::newRow("silent line gets three sends") << SimLocator::Fault::Silent << 0 << 3 << 3 << QString();
    QTest::newRow("prompt reply is not re-sent") << SimLocator::Fault::None << 0 << 3 << 1 << QStringLiteral("950020");
    QTest::newRow("answer to the second send")
        << SimLocator::Fault::AnswerAfterSends << 2 << 3 << 2 << QStringLiteral("950020");
    // Only an empty reply earns a re-send, not a wrong one.
    QTest::newRow("wrong first byte is not re-sent")
        << SimLocator::Fault::WrongFirstByte << 0x25 << 3 << 1 << QStringLiteral("250020");
}

// writeHex makes the first send; waitReplyRetry re-sends the stored command only after a wait that
// ended empty.
void TestSerial::waitReplyRetry()
{
    QFETCH(SimLocator::Fault, fault);
    QFETCH(int, faultValue);
    QFETCH(int, attempts);
    QFETCH(int, sends);
    QFETCH(QString, reply);

    SimLocator sim;
    sim.setFault(fault, faultValue);
    Serial serial;
    QVERIFY(openOn(serial, sim));

    QElapsedTimer clock;
    clock.start();
    serial.writeHex(PasswordCheck);
    QCOMPARE(serial.waitReplyRetry(1000, quint8(attempts)), reply);
    QCOMPARE(sim.commandCount(), sends);
    // Three attempts on a silent line must take at least 3 × 980 = 2940 ms. A reply ends the wait
    // early, so the bound is checked only for empty replies.
    if (reply.isEmpty()) // every wait on a silent line lasts its full second
        QVERIFY(clock.elapsed() >= 980 * attempts);
}

// A reply every 20 ms never leaves 100 ms of quiet, so the wait runs to Serial::WaitLimitMs, well
// past the 1000 ms time-out. It still returns what it read, repeated replies first, and flags the
// overrun.
void TestSerial::babblingLineEndsWithinLimit()
{
    SimLocator sim;
    sim.setFault(SimLocator::Fault::EndlessStream, 0, 20); // the reply every 20 ms, never quiet
    Serial serial;
    QVERIFY(openOn(serial, sim));

    QElapsedTimer clock;
    clock.start();
    serial.writeHex(PasswordCheck);
    const QString reply = serial.waitReply(1000);
    const qint64 elapsed = clock.elapsed();
    QVERIFY2(elapsed >= Serial::WaitLimitMs - 50 && elapsed < Serial::WaitLimitMs + 700,
             qPrintable(QString::number(elapsed)));
    QVERIFY(reply.startsWith(QLatin1String("950020950020")));
    QVERIFY(serial.lastReplyOverran());
    serial.port->close();
}

// A 44-byte reply every millisecond reaches Serial::RxBufferSize quickly, and the hex text is two
// characters per byte. The reply to 5140 starts with 25 40.
void TestSerial::fullBufferEndsWait()
{
    SimLocator sim;
    sim.setFault(SimLocator::Fault::EndlessStream, 0, 1); // the 44-byte read reply every millisecond
    Serial serial;
    QVERIFY(openOn(serial, sim));

    QElapsedTimer clock;
    clock.start();
    serial.writeHex(QStringLiteral("5140"));
    const QString reply = serial.waitReply(1000);
    const qint64 elapsed = clock.elapsed();
    // The buffer keeps its 30720 bytes and nothing more; the wait ends once it is full.
    QCOMPARE(reply.size(), 2 * Serial::RxBufferSize);
    QVERIFY(reply.startsWith(QLatin1String("2540")));
    QVERIFY(serial.lastReplyOverran());
    QVERIFY2(elapsed < Serial::WaitLimitMs + 700, qPrintable(QString::number(elapsed)));
    serial.port->close();
}

// The simulator sends two bytes and then hangs up. The wait must end in under 900 ms, less than
// one time-out, with the port closed. The reply is either empty or the partial 9500, depending on
// whether those bytes were read before the hang-up was seen.
void TestSerial::vanishedDeviceEndsWait()
{
    SimLocator sim;
    sim.setFault(SimLocator::Fault::HangUp, 2, 30); // 95 00, then the line goes dead
    Serial serial;
    QVERIFY(openOn(serial, sim));

    QElapsedTimer clock;
    clock.start();
    serial.writeHex(PasswordCheck);
    const QString reply = serial.waitReplyRetry(1000, 3);
    const qint64 elapsed = clock.elapsed();
    QVERIFY2(elapsed < 900, qPrintable(QString::number(elapsed)));
    QVERIFY(!serial.port->isOpen());
    QVERIFY(reply.isEmpty() || reply == QLatin1String("9500"));
    QCOMPARE(sim.commandCount(), 1); // nothing is re-sent down a dead line
}

// Destroying the simulator closes its end of the line, and the wrapper must close its port without
// any wait running. Writing and waiting afterwards on the closed port must return empty and not
// fail.
void TestSerial::vanishedDeviceOutsideWaitClosesPort()
{
    auto sim = std::make_unique<SimLocator>();
    Serial serial;
    QVERIFY(openOn(serial, *sim));
    sim.reset();
    QTRY_VERIFY_WITH_TIMEOUT(!serial.port->isOpen(), 2000);
    serial.writeHex(PasswordCheck); // a closed port: nothing is written, nothing breaks
    QCOMPARE(serial.waitReplyRetry(50, 3), QString());
}

// events holds the texts of serial_event_report_signal and errors those of
// serial_error_report_signal, both in order. With no port, only the start event goes out, followed
// by one error.
void TestSerial::scanPorts_data()
{
    QTest::addColumn<QStringList>("ports");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QStringList>("errors");

    QTest::newRow("two ports") << QStringList{QStringLiteral("ttyA"), QStringLiteral("ttyB")}
                               << QStringList{QStringLiteral("[Serial info]:串口检测中..."),
                                              QStringLiteral("[Serial info]:找到可用串口：ttyA"),
                                              QStringLiteral("[Serial info]:找到可用串口：ttyB"),
                                              QStringLiteral("[Serial info]:串口检测完毕！")}
                               << QStringList();
    QTest::newRow("no port") << QStringList() << QStringList{QStringLiteral("[Serial info]:串口检测中...")}
                             << QStringList{QStringLiteral("[Serial info]:找不到可用的串口，请检查好串口连接！！！\n")};
}

// The first scan runs before the spies exist, so they record only the second scan. That second
// list must equal the first, not the first's names repeated.
void TestSerial::scanPorts()
{
    QFETCH(QStringList, ports);
    QFETCH(QStringList, events);
    QFETCH(QStringList, errors);

    Serial::setPortLister([ports] { return ports; });
    Serial serial;
    QCOMPARE(serial.scanPorts(), ports);

    QSignalSpy eventSpy(&serial, &Serial::serial_event_report_signal);
    QSignalSpy errorSpy(&serial, &Serial::serial_error_report_signal);
    // A second scan gives the same list, not the first one's names twice.
    QCOMPARE(serial.scanPorts(), ports);
    QStringList eventTexts, errorTexts;
    for (const auto &args : qAsConst(eventSpy))
        eventTexts << args.at(0).toString();
    for (const auto &args : qAsConst(errorSpy))
        errorTexts << args.at(0).toString();
    QCOMPARE(eventTexts, events);
    QCOMPARE(errorTexts, errors);
}

// With the lister cleared, scanPorts must give QSerialPortInfo::availablePorts' names in the same
// order.
void TestSerial::emptyListerRestoresMachinePorts()
{
    Serial::setPortLister([] { return QStringList{QStringLiteral("ttyTest")}; });
    Serial serial;
    QCOMPARE(serial.scanPorts(), QStringList{QStringLiteral("ttyTest")});
    Serial::setPortLister({});
    QStringList machine;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        machine << info.portName();
    QCOMPARE(serial.scanPorts(), machine);
}

QTEST_GUILESS_MAIN(TestSerial)
#include "tst_serial.moc"
