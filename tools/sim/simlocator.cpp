#include "tools/sim/simlocator.h"

#include <QFile>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The same noise on every run, so that a test that fails on it fails again.
QByteArray noise(int size)
{
    QRandomGenerator generator(0x71de);
    QByteArray bytes(size, '\0');
    for (char &byte : bytes)
        byte = char(generator.bounded(256));
    return bytes;
}

constexpr char PasswordReply = char(0x95);
constexpr char ConfigReply = 0x25;
constexpr char WrittenReply = 0x75;
constexpr char Accepted = 0x20;
constexpr char Refused = 0x21;
constexpr int StaleInputMs = 200; // a command whose bytes stop arriving this long is dropped
constexpr int PasswordLength = 6;
constexpr int WriteFrameSize = 66;
constexpr char DefaultPassword[] = "000000"; // what an empty password field sends

// The model code and serial number share record bytes 25 to 27, little-endian: the serial
// number in bits 0 to 19, the model code above it.
constexpr int ModelSerialByte = 25;
constexpr quint32 SerialNumberMask = 0xFFFFF;

// Closing a pseudo-terminal throws away what the tool has not read yet, so a unit taken away
// after its read-back waits until the answer has left the line, checked this often; a tool
// that does not read it within the limit loses it, as it would with a unit pulled too soon.
constexpr int DrainPollMs = 10;
constexpr int DrainLimitMs = 2000;

QString systemError(const char *call)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(call), QString::fromLocal8Bit(std::strerror(errno)));
}

// Length of the command that `bytes` starts with: 0 while more bytes are needed to tell,
// -1 when no command starts with the first byte.
int commandLength(const QByteArray &bytes)
{
    const auto at = [&bytes](int i) { return quint8(bytes.at(i)); };
    const int n = bytes.size();
    switch (at(0)) {
    case 0x59: // password commands: 59, 01/02/03, 42 06, digits
        if (n < 2)
            return 0;
        if (at(1) < 1 || at(1) > 3)
            return -1;
        if (n >= 3 && at(2) != 0x42)
            return -1;
        if (n >= 4 && at(3) != 0x06)
            return -1;
        return at(1) == 3 ? 4 + 2 * PasswordLength : 4 + PasswordLength;
    case 0x51: // read configuration: 51 40
        if (n < 2)
            return 0;
        return at(1) == 0x40 ? 2 : -1;
    case 0x55: // write configuration: 55 40, record, 22 x FF
        if (n < 2)
            return 0;
        return at(1) == 0x40 ? WriteFrameSize : -1;
    default:
        return -1;
    }
}

bool isPasswordCommand(const QByteArray &command)
{
    return quint8(command.at(0)) == 0x59;
}

bool isReadCommand(const QByteArray &command)
{
    return quint8(command.at(0)) == 0x51;
}

bool isWriteCommand(const QByteArray &command)
{
    return quint8(command.at(0)) == 0x55;
}

} // namespace

SimLocator::SimLocator(QObject *parent) : QObject(parent), rec(defaultRecord())
{
    streamTimer = new QTimer(this);
    streamTimer->setTimerType(Qt::PreciseTimer);
    swapTimer = new QTimer(this);
    swapTimer->setTimerType(Qt::PreciseTimer);
    swapTimer->setSingleShot(true);
    connect(swapTimer, &QTimer::timeout, this, &SimLocator::presentNextUnit);
    drainTimer = new QTimer(this);
    drainTimer->setInterval(DrainPollMs);
    connect(drainTimer, &QTimer::timeout, this, &SimLocator::removeWhenDrained);
    openLine();
}

SimLocator::~SimLocator()
{
    dropLink();
    closeLine();
}

bool SimLocator::openLine()
{
    char name[256] = {};
    if (::openpty(&masterFd, &slaveFd, name, nullptr, nullptr) != 0) {
        error = systemError("openpty");
        masterFd = slaveFd = -1;
        return false;
    }
    slavePath = QString::fromLocal8Bit(name);
    // Raw bytes both ways: no echo, no line editing, no CR/LF translation.
    termios tio{};
    ::tcgetattr(slaveFd, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(slaveFd, TCSANOW, &tio);
    ::fcntl(masterFd, F_SETFL, ::fcntl(masterFd, F_GETFL) | O_NONBLOCK);
    ::fcntl(masterFd, F_SETFD, FD_CLOEXEC);
    ::fcntl(slaveFd, F_SETFD, FD_CLOEXEC);

    input.clear();
    notifier = new QSocketNotifier(masterFd, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &SimLocator::onReadable);
    return true;
}

void SimLocator::closeLine()
{
    stopPending();
    delete notifier;
    notifier = nullptr;
    if (masterFd >= 0)
        ::close(masterFd);
    if (slaveFd >= 0)
        ::close(slaveFd);
    masterFd = slaveFd = -1;
}

QByteArray SimLocator::defaultRecord()
{
    // A programmed unit: interval 2 min, MMSI 123456789, name "AB", model 15, serial 1,
    // manufacturer "XY", ship type 30, call sign "CALL", A 10, B 20, C 3, D 4.
    return QByteArray::fromHex("0415CD5B074142"
                               "202020202020202020202020202020202020"
                               "0100F06086011E2008324C3000014140C4");
}

void SimLocator::setPassword(const QByteArray &digits)
{
    pass = digits;
}

void SimLocator::setRecord(const QByteArray &record)
{
    if (record.size() == RecordSize)
        rec = record;
}

void SimLocator::setFault(Fault fault, int value, int pauseMs)
{
    stopPending();
    // A read-back answer that was still to come is dropped with the rest; the next read is the
    // read-back then.
    if (!drainTimer->isActive())
        removalPending = false;
    currentFault = fault;
    faultValue = value;
    faultPauseMs = pauseMs;
    ignoredSinceFault = 0;
}

void SimLocator::clearLog()
{
    rxLog.clear();
    commandLog.clear();
}

void SimLocator::hangUp()
{
    if (masterFd < 0)
        return;
    drainTimer->stop();
    removalPending = false;
    dropLink();
    closeLine();
    emit hungUp();
}

void SimLocator::onReadable()
{
    if (!input.isEmpty() && lastByte.isValid() && lastByte.elapsed() > StaleInputMs)
        input.clear();
    lastByte.start();

    char chunk[4096];
    for (;;) {
        const ssize_t got = ::read(masterFd, chunk, sizeof chunk);
        if (got > 0) {
            input.append(chunk, int(got));
            rxLog.append(chunk, int(got));
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && errno == EAGAIN)
            break;
        // The line is gone (cannot happen while the simulator holds its own slave end).
        notifier->setEnabled(false);
        break;
    }
    frameInput();
}

void SimLocator::frameInput()
{
    while (!input.isEmpty()) {
        const int length = commandLength(input);
        if (length < 0) {
            input.remove(0, 1);
            continue;
        }
        if (length == 0 || input.size() < length)
            return;
        const QByteArray command = input.left(length);
        input.remove(0, length);
        commandLog.append(command);
        emit commandReceived(command);
        answer(command);
        if (masterFd < 0)
            return;
    }
}

void SimLocator::answer(const QByteArray &command)
{
    if (unit == 0)
        return; // an empty bench
    switch (currentFault) {
    case Fault::Silent:
        return;
    case Fault::AnswerAfterSends:
        if (++ignoredSinceFault < faultValue)
            return;
        break;
    default:
        break;
    }

    QByteArray reply = replyTo(command);
    switch (currentFault) {
    case Fault::WrongFirstByte:
        reply[0] = char(faultValue);
        break;
    case Fault::OddStatus:
        if (isPasswordCommand(command))
            reply[reply.size() - 1] = char(faultValue ? faultValue : 0x22);
        break;
    case Fault::Truncated:
        reply.truncate(faultValue);
        break;
    case Fault::Garbage:
        reply = reply.left(1) + noise(faultValue > 0 ? faultValue : 44);
        break;
    case Fault::EndlessStream:
        if (!streamTimer->isActive())
            startStream(reply);
        return;
    default:
        break;
    }

    // The unit goes once its read-back answer is out; a second read meanwhile is no read-back.
    const bool readBack = units > 0 && isReadCommand(command) && writeAcknowledged && !removalPending;
    if (readBack)
        removalPending = true;
    const bool write = isWriteCommand(command);
    const auto deliver = [this, reply, readBack, write] {
        if (write)
            writeAcknowledged = true;
        const auto sent = [this, readBack] {
            if (readBack)
                unitTaken();
        };
        switch (currentFault) {
        case Fault::Chunked:
            sendChunks(reply, faultValue > 0 ? faultValue : 1, faultPauseMs, sent);
            break;
        case Fault::HangUp:
            send(reply.left(faultValue));
            later(faultPauseMs > 0 ? faultPauseMs : 30, [this] { hangUp(); });
            break;
        default:
            send(reply);
            sent();
            break;
        }
    };
    if (replyDelayMs > 0)
        later(replyDelayMs, deliver);
    else
        deliver();
}

QByteArray SimLocator::replyTo(const QByteArray &command)
{
    const auto passwordReply = [](bool accepted) {
        QByteArray reply(3, '\0');
        reply[0] = PasswordReply;
        reply[2] = accepted ? Accepted : Refused;
        return reply;
    };

    switch (quint8(command.at(0))) {
    case 0x59: {
        const QByteArray old = command.mid(4, PasswordLength);
        const bool accepted = old == pass;
        if (accepted && command.at(1) == 0x02)
            pass = DefaultPassword;
        if (accepted && command.at(1) == 0x03)
            pass = command.mid(4 + PasswordLength, PasswordLength);
        return passwordReply(accepted);
    }
    case 0x51: {
        QByteArray reply;
        reply.append(ConfigReply);
        reply.append(char(0x40));
        reply.append(rec);
        return reply;
    }
    default: { // 0x55, write
        rec = command.mid(2, RecordSize);
        if (corruptIndex >= 0 && corruptIndex < RecordSize)
            rec[corruptIndex] = char(~quint8(rec.at(corruptIndex)));
        written[unit].append(rec);
        QByteArray reply(2, '\0');
        reply[0] = WrittenReply;
        return reply;
    }
    }
}

void SimLocator::send(const QByteArray &bytes)
{
    if (masterFd < 0)
        return;
    const char *data = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const ssize_t put = ::write(masterFd, data, size_t(left));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return; // the line is full: a real line would lose them too
        data += put;
        left -= put;
    }
}

void SimLocator::sendChunks(const QByteArray &bytes, int size, int pauseMs, const std::function<void()> &sent)
{
    send(bytes.left(size));
    if (bytes.size() <= size) {
        sent();
        return;
    }
    const QByteArray rest = bytes.mid(size);
    later(pauseMs, [this, rest, size, pauseMs, sent] { sendChunks(rest, size, pauseMs, sent); });
}

void SimLocator::startStream(const QByteArray &reply)
{
    disconnect(streamTimer, nullptr, this, nullptr);
    connect(streamTimer, &QTimer::timeout, this, [this, reply] { send(reply); });
    send(reply);
    streamTimer->start(faultPauseMs > 0 ? faultPauseMs : 20);
}

void SimLocator::later(int ms, const std::function<void()> &step)
{
    const quint64 scheduledIn = generation;
    QTimer::singleShot(ms, Qt::PreciseTimer, this, [this, scheduledIn, step] {
        if (scheduledIn == generation)
            step();
    });
}

void SimLocator::stopPending()
{
    streamTimer->stop();
    ++generation; // answers already scheduled are dropped
}

QByteArray SimLocator::freshRecord(int unit)
{
    QByteArray record = defaultRecord();
    const auto byte = [&record](int i) { return quint32(quint8(record.at(ModelSerialByte + i))); };
    const quint32 modelSerial = byte(0) | byte(1) << 8 | byte(2) << 16;
    const quint32 serial = (modelSerial + quint32(unit - 1)) & SerialNumberMask;
    const quint32 value = (modelSerial & ~SerialNumberMask) | serial;
    for (int i = 0; i < 3; ++i)
        record[ModelSerialByte + i] = char(value >> (8 * i));
    return record;
}

void SimLocator::setUnits(int count, int swapMs)
{
    const bool wasEmpty = unit == 0;
    swapTimer->stop();
    drainTimer->stop();
    removalPending = false;
    writeAcknowledged = false;
    units = qMax(0, count);
    swapTimeMs = qMax(0, swapMs);
    unit = 1;
    lastRemoved = 0;
    written.clear();
    // A bay emptied by hot-plug had no line; unit 1 brings its own.
    if (wasEmpty && !link.isEmpty() && masterFd < 0 && openLine())
        makeLink();
}

bool SimLocator::setLink(const QString &path)
{
    dropLink();
    link.clear();
    if (path.isEmpty())
        return true;

    // Only a link is replaced (one left by a simulator that was killed); a file or directory
    // that happens to be at the path is the user's, and stays.
    struct stat info = {};
    if (::lstat(QFile::encodeName(path).constData(), &info) == 0 && !S_ISLNK(info.st_mode)) {
        error = QStringLiteral("%1 exists and is not a symbolic link").arg(path);
        return false;
    }
    link = path;
    if (masterFd < 0 || unit == 0)
        return true;
    if (makeLink())
        return true;
    link.clear();
    return false;
}

bool SimLocator::makeLink()
{
    if (link.isEmpty() || masterFd < 0)
        return true;
    // The link changes in one step: a tool that opens it meanwhile gets the old terminal or
    // the new one, never a missing link.
    const QByteArray target = QFile::encodeName(slavePath);
    const QByteArray path = QFile::encodeName(link);
    const QByteArray temporary = path + ".tmp" + QByteArray::number(qint64(::getpid()));
    ::unlink(temporary.constData());
    if (::symlink(target.constData(), temporary.constData()) != 0) {
        error = systemError("symlink");
        return false;
    }
    if (::rename(temporary.constData(), path.constData()) != 0) {
        error = systemError("rename");
        ::unlink(temporary.constData());
        return false;
    }
    return true;
}

void SimLocator::dropLink()
{
    if (link.isEmpty())
        return;
    // Only while it still points at this simulator's terminal: whatever replaced it is not ours.
    const QByteArray path = QFile::encodeName(link);
    char target[4096];
    const ssize_t size = ::readlink(path.constData(), target, sizeof target);
    if (size > 0 && QByteArray(target, int(size)) == QFile::encodeName(slavePath))
        ::unlink(path.constData());
}

bool SimLocator::unplug()
{
    if (masterFd < 0)
        return false;
    dropLink();
    closeLine();
    if (removalPending)
        removeUnit();
    return true;
}

bool SimLocator::plug()
{
    if (masterFd >= 0 || (unit == 0 && !link.isEmpty()))
        return false;
    if (!openLine())
        return false;
    if (unit > 0)
        makeLink();
    return true;
}

void SimLocator::unitTaken()
{
    if (link.isEmpty()) {
        // The line stays, and so does the answer in it.
        removeUnit();
        return;
    }
    drainClock.start();
    drainTimer->start();
}

void SimLocator::removeWhenDrained()
{
    int unread = 0;
    if (slaveFd >= 0 && ::ioctl(slaveFd, TIOCINQ, &unread) != 0)
        unread = 0;
    if (unread > 0 && drainClock.elapsed() < DrainLimitMs)
        return;
    removeUnit();
}

void SimLocator::removeUnit()
{
    drainTimer->stop();
    removalPending = false;
    if (unit == 0)
        return;
    stopPending();
    input.clear();
    lastRemoved = unit;
    unit = 0;
    if (!link.isEmpty()) {
        dropLink();
        closeLine();
    }
    emit unitRemoved(lastRemoved);
    if (lastRemoved < units)
        swapTimer->start(swapTimeMs);
}

void SimLocator::presentNextUnit()
{
    unit = lastRemoved + 1;
    rec = freshRecord(unit);
    pass = DefaultPassword;
    writeAcknowledged = false;
    input.clear();
    if (!link.isEmpty() && masterFd < 0 && openLine())
        makeLink();
    emit unitPresented(unit);
}
