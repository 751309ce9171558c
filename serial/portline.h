#pragma once

#include "serial/link.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <QObject>
#include <QSerialPort>

#include <functional>

class QTimer;

// Traces of the links (ports, commands with passwords masked, replies); off unless enabled
// with QT_LOGGING_RULES="tidemark.link.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcLink)

// One port at 115200 8N1 and one wait at a time, with the window's timing (Serial's constants):
// a reply ends after 100 ms of quiet, a silent line after 1000 ms, and a babbling one at the
// wait limit.
// Nothing here blocks: a wait runs on the port's readyRead and two precise timers, so a link
// can keep several ports waiting at once and look at them between turns of the event loop.
class PortLine : public QObject
{
    Q_OBJECT

public:
    enum class Wait {
        Idle,    // nothing sent yet
        Waiting, // sent; the reply is not over
        Replied, // bytes came, then 100 ms of quiet
        Silent,  // nothing came within the silent wait
        Overran, // the line never went quiet, or sent more than a reply could be
        Gone,    // the device vanished during the wait (reply() holds what came before)
    };

    explicit PortLine(const QString &portName, QObject *parent = nullptr);
    ~PortLine() override;

    QString portName() const { return name; }

    // Opens the port; false with error() naming the reason. The file type is looked at before
    // anything opens it (a FIFO would hold an open without O_NONBLOCK), and a failure of
    // QSerialPort is looked at again with a plain non-blocking open of our own.
    bool open();
    void close();
    // Open, and not failed.
    bool isOpen() const;
    LinkError error() const { return lastError; }

    // Drops whatever the line holds, sends `bytes` and starts a wait.
    void send(const QByteArray &bytes);
    Wait wait() const { return state; }
    bool waiting() const { return state == Wait::Waiting; }
    // Gives up the wait in progress (the caller cancelled); the line stays open.
    void stop();
    QByteArray reply() const { return rx; }
    QString replyHex() const { return QString::fromLatin1(rx.toHex().toUpper()); }

    // Whether the last wait brought a reply that begins with `replyPrefix` (upper-case hex). A
    // reply the device's departure cut short still counts, as it does for Serial.
    bool answered(const QString &replyPrefix) const;
    // Why the last wait brought no answer; reason None when it did.
    LinkError outcome(const QString &replyPrefix) const;

    // The path the system opens for `portName` (a bare name is looked for under /dev).
    static QString systemLocation(const QString &portName);
    // Whether `portName` exists and is a character device (a link is followed).
    static bool present(const QString &portName);

    // Closes a port whose device has gone. Not safe inside QSerialPort's own notification, so
    // the line queues it, and the links call it after every wait.
    void closeIfFailed();

private:
    void onReadyRead();
    void onError(QSerialPort::SerialPortError error);
    void onQuietOrSilent();
    void end(Wait result);
    void explainOpenFailure(const QByteArray &path, QSerialPort::SerialPortError qtError, const QString &qtText);
    void setError(PortError reason, const QString &detail = QString());

    QString name;
    QSerialPort *port = nullptr;
    QTimer *timer = nullptr; // silent wait, then the quiet gap once bytes come
    QTimer *limit = nullptr; // the wait limit against a babbling line
    Wait state = Wait::Idle;
    QByteArray rx;
    LinkError lastError;
    bool failed = false; // the open port reported a lasting error and waits to be closed
    bool lost = false;   // the device went away since the last successful open
};

namespace LinkWait {
// Turns the event loop, sleeping until something happens, as Serial does while it waits,
// until `step` returns true; false when `cancelled` reported true first. `cancelled` is asked
// before every step and at least every 20 ms.
bool until(const std::function<bool()> &step, const std::function<bool()> &cancelled);

// One command on one line: up to `attempts` sends while the line stays silent. False when
// cancelled (nothing more is sent then); the line's wait() and outcome() tell the rest.
bool converse(PortLine &line, const QByteArray &command, quint8 attempts, const std::function<bool()> &cancelled);

// "59 01 42 06 ..." as bytes.
QByteArray commandBytes(const QString &commandHex);
} // namespace LinkWait
