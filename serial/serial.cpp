#include "serial/serial.h"

#include "protocol/messages.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QSerialPortInfo>
#include <QTimer>

#include <cstring>

namespace {

constexpr int ReadChunk = 1024;   // at most this much per readyRead, and the read buffer while a port opens
constexpr int OpenSettleMs = 100; // events processed right after opening, without waiting for new ones
constexpr int WriteWaitMs = 5000;

const QLatin1String InfoPrefix("[Serial info]:");

Serial::PortLister &portLister()
{
    static Serial::PortLister lister;
    return lister;
}

QStringList machinePorts()
{
    QStringList names;
    const auto ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &info : ports)
        names.append(info.portName());
    return names;
}

} // namespace

Serial::Serial(QObject *parent) : QObject(parent)
{
    timer = new QTimer(this);
    // A coarse timer may fire up to 5% early; the locator's quiet gap and the silent wait are exact.
    timer->setTimerType(Qt::PreciseTimer);
    connect(timer, &QTimer::timeout, this, &Serial::timerUpDate);
    timer->stop();
}

Serial::~Serial()
{
    if (port && port->isOpen())
        port->close();
    delete port;
}

void Serial::setPortLister(PortLister lister)
{
    portLister() = std::move(lister);
}

QStringList Serial::listedPorts()
{
    const PortLister &lister = portLister();
    return lister ? lister() : machinePorts();
}

bool Serial::openPort(const QString &portName, qint32 baudRate, QSerialPort::DataBits dataBits,
                      QSerialPort::Parity parity, QSerialPort::StopBits stopBits, QSerialPort::FlowControl flowControl)
{
    QSerialPort *previous = port;
    port = new QSerialPort;
    delete previous;
    portFailed = false;
    replyOverran = false;

    port->setPortName(portName);
    port->setBaudRate(baudRate, QSerialPort::AllDirections);
    port->setDataBits(dataBits);
    port->setParity(parity);
    port->setStopBits(stopBits);
    port->setFlowControl(flowControl);
    port->setReadBufferSize(ReadChunk);

    if (!port->open(QIODevice::ReadWrite)) {
        emit serial_error_report_signal(InfoPrefix + tr("串口 ") + portName + tr(":打开失败!!!"));
        return false;
    }

    port->setRequestToSend(false);
    port->setRequestToSend(true);
    // A pseudo-terminal has no modem lines: the port is open and works all the same.
    if (port->error() == QSerialPort::UnsupportedOperationError)
        port->clearError();
    port->flush();
    std::memset(rxBuffer, 0, sizeof rxBuffer);
    rxCount = 0;
    connect(port, &QSerialPort::readyRead, this, &Serial::readMyCom, Qt::DirectConnection);
    connect(port, &QSerialPort::errorOccurred, this, &Serial::onPortError, Qt::DirectConnection);
    QCoreApplication::processEvents(QEventLoop::AllEvents, OpenSettleMs);
    return true;
}

void Serial::readMyCom()
{
    if (!port)
        return;
    const qint64 space = RxBufferSize - rxCount;
    if (space <= 0) {
        // Nothing more fits: drop what arrives so the port does not keep signalling, and let
        // the quiet-gap timer end the wait; no locator reply is anywhere near this long.
        port->readAll();
        replyOverran = true;
        return;
    }
    const qint64 got = port->read(rxBuffer + rxCount, qMin<qint64>(ReadChunk, space));
    if (got > 0)
        rxCount += static_cast<qint32>(got);
    timer->start(QuietGapMs);
}

void Serial::timerUpDate()
{
    // On a busy machine the process may stall past the quiet gap and find the timer overdue
    // with the line's next bytes already waiting unread: read them first, so that a line that
    // kept talking is not taken for one that went quiet. Reading them restarts the gap.
    if (portUsable() && port->waitForReadyRead(0))
        return;
    timer->stop();
    timedOut = true;
}

void Serial::writeHex(QString hexText)
{
    std::memset(rxBuffer, 0, sizeof rxBuffer);
    rxCount = 0;
    replyOverran = false;
    lastCommand = hexText.remove(QLatin1Char(' '));
    const QByteArray bytes = QByteArray::fromHex(lastCommand.toLocal8Bit());
    if (!portUsable())
        return;

    port->flush();
    port->clearError();
    port->clear(QSerialPort::AllDirections);
    port->setReadBufferSize(RxBufferSize);
    port->write(bytes);
    // False when the bytes are already out; a failed write shows as a missing reply.
    port->waitForBytesWritten(WriteWaitMs);
}

QString Serial::receivedHex() const
{
    return QString::fromLatin1(QByteArray::fromRawData(rxBuffer, rxCount).toHex().toUpper());
}

QString Serial::waitReply(int timeoutMs)
{
    timedOut = false;
    timer->start(timeoutMs);
    const int limitMs = qMax(WaitLimitMs, timeoutMs);
    QElapsedTimer clock;
    clock.start();

    // Sleep in the event loop until the timer or the port wakes it: the window still gets
    // its paint events and clicks, and a silent line costs no processor time.
    while (!timedOut && !portFailed) {
        if (clock.elapsed() >= limitMs) {
            replyOverran = true;
            break;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    if (!timedOut)
        timer->stop();
    closeFailedPort();
    return receivedHex();
}

QString Serial::waitReplyRetry(int timeoutMs, quint8 attempts)
{
    QString reply = waitReply(timeoutMs);
    // `attempts` counts the waits; only an empty reply earns another send, and a port whose
    // device has gone gets none.
    for (int left = qMax<int>(attempts, 1) - 1; left > 0 && reply.isEmpty() && portUsable(); --left) {
        writeHex(lastCommand);
        reply = waitReply(timeoutMs);
    }
    return reply;
}

QStringList Serial::scanPorts()
{
    emit serial_event_report_signal(InfoPrefix + tr("串口检测中..."));
    portNames.clear();
    const QStringList found = listedPorts();
    for (const QString &name : found) {
        portNames.append(name);
        emit serial_event_report_signal(InfoPrefix + tr("找到可用串口：") + name);
    }
    if (portNames.isEmpty())
        emit serial_error_report_signal(InfoPrefix + tr("找不到可用的串口，请检查好串口连接！！！\n"));
    else
        emit serial_event_report_signal(InfoPrefix + tr("串口检测完毕！"));
    return portNames;
}

QString Serial::exchangeWithDevice(const QString &command, quint8 attempts, const QString &replyPrefix)
{
    portNames = scanPorts();
    qDebug() << portNames;
    const QStringList names = portNames;
    for (const QString &name : names) {
        if (!openPort(name, 115200, QSerialPort::Data8, QSerialPort::NoParity, QSerialPort::OneStop,
                      QSerialPort::NoFlowControl))
            continue;
        qDebug().noquote() << QStringLiteral("连接设备端口") + name;
        qDebug().noquote() << "command" << maskedForLog(command);
        writeHex(command);
        const QString reply = waitReplyRetry(SilentWaitMs, attempts);
        qDebug().noquote() << "reply" << reply;
        // A line that babbled past the wait limit is not a locator answering.
        const bool answered = !replyOverran && !reply.isEmpty() && reply.left(2) == replyPrefix;
        if (port->isOpen())
            port->close();
        if (answered)
            return reply;
    }
    return QStringLiteral("FALSE");
}

void Serial::onPortError(QSerialPort::SerialPortError error)
{
    if (error == QSerialPort::NoError || error == QSerialPort::TimeoutError)
        return;
    if (portFailed || !port || !port->isOpen())
        return;
    // The device has gone (Qt reports it again and again while the port stays open). Closing
    // inside QSerialPort's own notification is not safe: the wait loop closes it, or, outside
    // a wait, the next turn of the event loop.
    portFailed = true;
    QMetaObject::invokeMethod(this, &Serial::closeFailedPort, Qt::QueuedConnection);
}

void Serial::closeFailedPort()
{
    if (portFailed && port && port->isOpen())
        port->close();
}

bool Serial::portUsable() const
{
    return port && port->isOpen() && !portFailed;
}
