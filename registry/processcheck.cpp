#include "registry/processcheck.h"

#include <QFile>
#include <QList>

#include <cerrno>
#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace {

// A clock step or the rounding of the boot time must not make a live writer look like a
// newer process: when in doubt the process counts as alive, which only refuses a release.
constexpr qint64 StartSlackSeconds = 10;

// Field 3 (the state) onwards of /proc/PID/stat; the command name before it may hold spaces.
QList<QByteArray> statFields(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray stat = file.readAll();
    const int close = stat.lastIndexOf(')');
    if (close < 0)
        return {};
    return stat.mid(close + 1).simplified().split(' ');
}

qint64 bootTime()
{
    QFile file(QStringLiteral("/proc/stat"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith("btime "))
            return line.mid(6).trimmed().toLongLong();
    }
    return -1;
}

} // namespace

ProcessState localProcessState(qint64 pid, const QDateTime &started)
{
    if (pid <= 0 || pid > INT32_MAX)
        return ProcessState::Unknown;
    if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
        return ProcessState::Gone;

    const QList<QByteArray> fields = statFields(pid);
    constexpr int StateField = 0;      // field 3 of the file
    constexpr int StartTimeField = 19; // field 22: clock ticks after boot
    if (fields.size() <= StartTimeField)
        return ProcessState::Alive;
    // A killed process whose parent has not collected it yet still answers kill(pid, 0).
    if (fields.at(StateField) == "Z" || fields.at(StateField) == "X")
        return ProcessState::Gone;
    const qint64 boot = bootTime();
    const long ticks = ::sysconf(_SC_CLK_TCK);
    bool ok = false;
    const qint64 startTicks = fields.at(StartTimeField).toLongLong(&ok);
    if (boot < 0 || ticks <= 0 || !ok || !started.isValid())
        return ProcessState::Alive;
    const qint64 processStart = boot + startTicks / ticks;
    return processStart > started.toSecsSinceEpoch() + StartSlackSeconds ? ProcessState::Gone : ProcessState::Alive;
}
