#pragma once

#include <QObject>
#include <QSerialPort>
#include <QStringList>

#include <functional>

class QTimer;

// One serial port at a time, for a request-and-reply dialogue with the locator.
// Commands and replies cross this interface as hex text. A reply is whatever arrives
// until the line has been quiet for 100 ms; while it waits, the GUI keeps its events.
class Serial : public QObject
{
    Q_OBJECT

public:
    explicit Serial(QObject *parent = nullptr);
    ~Serial() override;

    bool openPort(const QString &portName, qint32 baudRate, QSerialPort::DataBits dataBits, QSerialPort::Parity parity,
                  QSerialPort::StopBits stopBits, QSerialPort::FlowControl flowControl);
    void writeHex(QString hexText);
    QString receivedHex() const;
    QString waitReply(int timeoutMs);
    QString waitReplyRetry(int timeoutMs, quint8 attempts);
    QStringList scanPorts();

    // Tries every port with `command` until one answers with a reply whose first byte
    // reads `replyPrefix`; returns that whole reply as upper-case hex, or "FALSE".
    QString exchangeWithDevice(const QString &command, quint8 attempts, const QString &replyPrefix);

    // Where scanPorts() finds its port names. The window never sets it: it searches the
    // machine's ports. Tests and tools point it at ports they made (pseudo-terminals are
    // never listed by the system). An empty function restores the machine's list.
    using PortLister = std::function<QStringList()>;
    static void setPortLister(PortLister lister);
    // The port names scanPorts() goes by, without its reports.
    static QStringList listedPorts();

    // The locator's timing, shared with the links that talk to it (PortLine). A reply ends
    // after this much silence on the line.
    static constexpr int QuietGapMs = 100;
    // How long the search waits for a port to begin its reply, for each send.
    static constexpr int SilentWaitMs = 1000;
    // A wait never lasts longer than this (or its own time-out, if that is longer), even
    // while bytes keep arriving less than 100 ms apart: a babbling line cannot hold the tool.
    static constexpr int WaitLimitMs = 3000;
    static constexpr int RxBufferSize = 30720;

    // Whether the last wait was cut short by a babbling line (the wait limit, or more bytes
    // than the receive buffer holds). Such a reply is no answer from a locator.
    bool lastReplyOverran() const { return replyOverran; }

    // The port object in use; the caller closes it when done with the port.
    QSerialPort *port = nullptr;

signals:
    void serial_error_report_signal(QString err);
    void serial_event_report_signal(QString event);

public slots:
    void readMyCom();
    void timerUpDate();

private:
    void onPortError(QSerialPort::SerialPortError error);
    void closeFailedPort();
    bool portUsable() const;

    QTimer *timer = nullptr;
    bool timedOut = false;
    QStringList portNames;
    QString lastCommand;
    char rxBuffer[RxBufferSize] = {};
    qint32 rxCount = 0;

    // Set when the open port reports a lasting error (device gone, read or write failure);
    // the port is then closed outside QSerialPort's own notification.
    bool portFailed = false;
    bool replyOverran = false;
};
