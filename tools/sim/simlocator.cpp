#include "tools/sim/simlocator.h"

#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pty.h>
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

} // namespace

SimLocator::SimLocator(QObject *parent) : QObject(parent), rec(defaultRecord())
{
    streamTimer = new QTimer(this);
    streamTimer->setTimerType(Qt::PreciseTimer);

    char name[256] = {};
    if (::openpty(&masterFd, &slaveFd, name, nullptr, nullptr) != 0) {
        error = QStringLiteral("openpty: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        masterFd = slaveFd = -1;
        return;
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

    notifier = new QSocketNotifier(masterFd, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &SimLocator::onReadable);
}

SimLocator::~SimLocator()
{
    stopPending();
    delete notifier;
    if (masterFd >= 0)
        ::close(masterFd);
    if (slaveFd >= 0)
        ::close(slaveFd);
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
    stopPending();
    delete notifier;
    notifier = nullptr;
    ::close(masterFd);
    ::close(slaveFd);
    masterFd = slaveFd = -1;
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

    const auto deliver = [this, reply] {
        switch (currentFault) {
        case Fault::Chunked:
            sendChunks(reply, faultValue > 0 ? faultValue : 1, faultPauseMs);
            break;
        case Fault::HangUp:
            send(reply.left(faultValue));
            later(faultPauseMs > 0 ? faultPauseMs : 30, [this] { hangUp(); });
            break;
        default:
            send(reply);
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
            pass = "000000"; // what an empty password field sends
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

void SimLocator::sendChunks(const QByteArray &bytes, int size, int pauseMs)
{
    send(bytes.left(size));
    if (bytes.size() <= size)
        return;
    const QByteArray rest = bytes.mid(size);
    later(pauseMs, [this, rest, size, pauseMs] { sendChunks(rest, size, pauseMs); });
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
