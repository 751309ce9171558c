#include "serial/portline.h"

#include "serial/serial.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcLink, "tidemark.link", QtInfoMsg)

namespace {

constexpr int CancelPollMs = 20;

PortError reasonForErrno(int code)
{
    switch (code) {
    case ENOENT:
    case ENOTDIR:
        return PortError::NoSuchFile;
    case EACCES:
    case EPERM:
    case EROFS:
        return PortError::PermissionDenied;
    case EBUSY:
        return PortError::Busy;
    default:
        return PortError::OpenFailed;
    }
}

QString errnoText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

} // namespace

PortLine::PortLine(const QString &portName, QObject *parent) : QObject(parent), name(portName)
{
    // A coarse timer may fire up to 5% early; the quiet gap and the silent wait are exact.
    timer = new QTimer(this);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, &PortLine::onQuietOrSilent);
    limit = new QTimer(this);
    limit->setTimerType(Qt::PreciseTimer);
    limit->setSingleShot(true);
    connect(limit, &QTimer::timeout, this, [this] { end(Wait::Overran); });
}

PortLine::~PortLine()
{
    close();
}

QString PortLine::systemLocation(const QString &portName)
{
    // As QSerialPort resolves a name: a bare "ttyUSB0" lives under /dev.
    if (portName.startsWith(QLatin1Char('/')) || portName.startsWith(QLatin1String("./")) ||
        portName.startsWith(QLatin1String("../")))
        return portName;
    return QLatin1String("/dev/") + portName;
}

bool PortLine::present(const QString &portName)
{
    struct stat info = {};
    return ::stat(QFile::encodeName(systemLocation(portName)).constData(), &info) == 0 && S_ISCHR(info.st_mode);
}

bool PortLine::open()
{
    if (isOpen())
        return true;
    close();
    lastError = LinkError();
    const QByteArray path = QFile::encodeName(systemLocation(name));

    // Only a character device can be a serial port. Looking first keeps a FIFO from holding the
    // open and a directory or a regular file from reaching QSerialPort at all.
    struct stat info = {};
    if (::stat(path.constData(), &info) != 0) {
        const int code = errno;
        setError(reasonForErrno(code), errnoText(code));
        return false;
    }
    if (!S_ISCHR(info.st_mode)) {
        setError(PortError::NotATerminal);
        return false;
    }

    port = new QSerialPort(this);
    port->setPortName(name);
    port->setBaudRate(115200, QSerialPort::AllDirections);
    port->setDataBits(QSerialPort::Data8);
    port->setParity(QSerialPort::NoParity);
    port->setStopBits(QSerialPort::OneStop);
    port->setFlowControl(QSerialPort::NoFlowControl);
    if (!port->open(QIODevice::ReadWrite)) {
        const QSerialPort::SerialPortError qtError = port->error();
        const QString qtText = port->errorString();
        delete port;
        port = nullptr;
        explainOpenFailure(path, qtError, qtText);
        return false;
    }

    port->setRequestToSend(false);
    port->setRequestToSend(true);
    // A pseudo-terminal has no modem lines: the port is open and works all the same.
    if (port->error() == QSerialPort::UnsupportedOperationError)
        port->clearError();
    connect(port, &QSerialPort::readyRead, this, &PortLine::onReadyRead);
    connect(port, &QSerialPort::errorOccurred, this, &PortLine::onError);
    failed = false;
    lost = false;
    state = Wait::Idle;
    return true;
}

void PortLine::explainOpenFailure(const QByteArray &path, QSerialPort::SerialPortError qtError, const QString &qtText)
{
    // QSerialPort folds a held lock file, a real permission problem and EBUSY into one
    // PermissionError, and a non-terminal into UnsupportedOperationError. A plain open of our
    // own (non-blocking, no controlling terminal) tells them apart.
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int code = errno;
        setError(reasonForErrno(code), errnoText(code));
        return;
    }
    const bool terminal = ::isatty(fd) == 1;
    ::close(fd);
    if (!terminal) {
        setError(PortError::NotATerminal);
        return;
    }
    // The device itself opens: what stopped QSerialPort is the lock file of another program.
    if (qtError == QSerialPort::PermissionError) {
        setError(PortError::Busy);
        return;
    }
    setError(PortError::OpenFailed, qtText);
}

void PortLine::setError(PortError reason, const QString &detail)
{
    // A port that was open a moment ago and now cannot be found or opened has gone with its
    // device, as a pulled adapter does.
    if (lost && (reason == PortError::NoSuchFile || reason == PortError::OpenFailed))
        reason = PortError::WentAway;
    // The reason says all there is to say, except where the system's words add something.
    const bool keepDetail = reason == PortError::OpenFailed;
    lastError = LinkError{reason, name, keepDetail ? detail : QString()};
}

void PortLine::close()
{
    timer->stop();
    limit->stop();
    if (state == Wait::Waiting)
        state = Wait::Idle;
    if (!port)
        return;
    if (port->isOpen())
        port->close();
    delete port;
    port = nullptr;
    failed = false;
}

bool PortLine::isOpen() const
{
    return port && port->isOpen() && !failed;
}

void PortLine::send(const QByteArray &bytes)
{
    rx.clear();
    if (!isOpen()) {
        end(Wait::Gone);
        return;
    }
    state = Wait::Waiting;
    timer->start(Serial::SilentWaitMs);
    limit->start(qMax(Serial::WaitLimitMs, Serial::SilentWaitMs));
    // What came after the last wait ended belongs to no command of ours.
    port->clearError();
    port->clear(QSerialPort::AllDirections);
    if (state != Wait::Waiting)
        return;
    port->write(bytes);
}

void PortLine::stop()
{
    if (state == Wait::Waiting)
        end(Wait::Idle);
}

bool PortLine::answered(const QString &replyPrefix) const
{
    const bool hasReply = state == Wait::Replied || (state == Wait::Gone && !rx.isEmpty());
    return hasReply && replyHex().startsWith(replyPrefix.toUpper());
}

LinkError PortLine::outcome(const QString &replyPrefix) const
{
    if (answered(replyPrefix))
        return LinkError();
    switch (state) {
    case Wait::Idle:
    case Wait::Waiting:
        return LinkError();
    case Wait::Replied:
        return LinkError{PortError::WrongReply, name, QString()};
    case Wait::Silent:
        return LinkError{PortError::NoAnswer, name, QString()};
    case Wait::Overran:
        return LinkError{PortError::Babbling, name, QString()};
    case Wait::Gone:
        break;
    }
    return LinkError{PortError::WentAway, name, QString()};
}

void PortLine::onReadyRead()
{
    const QByteArray got = port->readAll();
    // Bytes after a wait has ended answer no command now; the next send drops the rest.
    if (state != Wait::Waiting)
        return;
    const int room = Serial::RxBufferSize - rx.size();
    rx.append(got.left(room));
    if (got.size() > room) {
        // No locator reply is anywhere near this long.
        end(Wait::Overran);
        return;
    }
    timer->start(Serial::QuietGapMs);
}

void PortLine::onQuietOrSilent()
{
    // After a stall of this process the timer can fire late, with bytes that came within the
    // gap still unread: then the line was not quiet. Reading them restarts the gap.
    if (isOpen() && port->waitForReadyRead(0))
        return;
    end(rx.isEmpty() ? Wait::Silent : Wait::Replied);
}

void PortLine::onError(QSerialPort::SerialPortError error)
{
    if (error == QSerialPort::NoError || error == QSerialPort::TimeoutError)
        return;
    if (failed || !port || !port->isOpen())
        return;
    // The device has gone (Qt reports it again and again while the port stays open). The wait
    // ends now; closing inside QSerialPort's own notification is not safe, so that comes after.
    failed = true;
    lost = true;
    lastError = LinkError{PortError::WentAway, name, QString()};
    if (state == Wait::Waiting)
        end(Wait::Gone);
    QMetaObject::invokeMethod(this, &PortLine::closeIfFailed, Qt::QueuedConnection);
}

void PortLine::closeIfFailed()
{
    if (failed && port && port->isOpen())
        port->close();
}

void PortLine::end(Wait result)
{
    timer->stop();
    limit->stop();
    state = result;
}

namespace LinkWait {

bool until(const std::function<bool()> &step, const std::function<bool()> &cancelled)
{
    // The poll timer only wakes the loop, so that a flag set from a signal handler is seen.
    QTimer poll;
    if (cancelled)
        poll.start(CancelPollMs);
    for (;;) {
        if (cancelled && cancelled())
            return false;
        if (step())
            return true;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

bool converse(PortLine &line, const QByteArray &command, quint8 attempts, const std::function<bool()> &cancelled)
{
    for (int sent = 0; sent < qMax<int>(attempts, 1); ++sent) {
        if (cancelled && cancelled())
            return false;
        line.send(command);
        const bool ended = until([&line] { return !line.waiting(); }, cancelled);
        line.closeIfFailed();
        if (!ended) {
            line.stop();
            return false;
        }
        // Only a silent line earns another send, and a line whose device has gone gets none.
        if (line.wait() != PortLine::Wait::Silent || !line.isOpen())
            break;
    }
    return true;
}

QByteArray commandBytes(const QString &commandHex)
{
    QString hex = commandHex;
    hex.remove(QLatin1Char(' '));
    return QByteArray::fromHex(hex.toLatin1());
}

} // namespace LinkWait
