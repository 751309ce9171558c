// A production bench as the registry sees it, for tst_registry to run as separate processes:
//
//   registryworker produce REGISTRY FIRST LAST COUNT   COUNT attempts; the 1st, 6th, 11th, ...
//                                                      fail as mismatch, the others verify.
//                                                      Prints "verified MMSI ID" or "mismatch MMSI ID".
//   registryworker hold REGISTRY FIRST LAST             reserves one MMSI, prints "reserved MMSI ID"
//                                                      and waits to be killed.
//   registryworker nospace REGISTRY FIRST LAST          opens the registry, then lets no file of the
//                                                      process grow, and tries to reserve.
//
// Exit status: 0 done, 1 a registry call failed (its message on standard error), 2 usage.

#include "registry/registry.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>

#include <csignal>
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

namespace {

QByteArray recordFor(qint64 mmsi)
{
    return QStringLiteral("{\"mmsi\": %1, \"name\": \"%1\"}").arg(mmsi).toUtf8();
}

int fail(const QString &error)
{
    QTextStream(stderr) << error << Qt::endl;
    return 1;
}

void say(const QString &line)
{
    QTextStream(stdout) << line << Qt::endl;
}

int produce(Registry &registry, qint64 first, qint64 last, int count)
{
    for (int attempt = 1; attempt <= count; ++attempt) {
        QString error;
        ReserveRequest request;
        request.first = first;
        request.last = last;
        request.port = QStringLiteral("/dev/ttyUSB%1").arg(attempt % 4);
        request.recordFor = recordFor;
        const std::optional<Reservation> reservation = registry.reserve(request, &error);
        if (!reservation)
            return fail(error);
        const bool verified = attempt % 5 != 1;
        const QString serial = QStringLiteral("TMK-%1-%2").arg(QCoreApplication::applicationPid()).arg(attempt);
        if (!registry.finish(reservation->unitId, verified ? UnitState::Verified : UnitState::Mismatch, serial,
                             verified ? QStringList() : QStringList{QStringLiteral("name")}, QString(), &error))
            return fail(error);
        say(QStringLiteral("%1 %2 %3")
                .arg(verified ? QStringLiteral("verified") : QStringLiteral("mismatch"))
                .arg(reservation->mmsi)
                .arg(reservation->unitId));
    }
    return 0;
}

int hold(Registry &registry, qint64 first, qint64 last)
{
    QString error;
    ReserveRequest request;
    request.first = first;
    request.last = last;
    request.port = QStringLiteral("/dev/ttyUSB0");
    request.recordFor = recordFor;
    const std::optional<Reservation> reservation = registry.reserve(request, &error);
    if (!reservation)
        return fail(error);
    say(QStringLiteral("reserved %1 %2").arg(reservation->mmsi).arg(reservation->unitId));
    for (;;)
        ::pause();
}

// A full disk, as the process sees it: the write-ahead log, which every commit appends to,
// cannot grow past its present size.
int noSpace(Registry &registry, const QString &path, qint64 first, qint64 last)
{
    std::signal(SIGXFSZ, SIG_IGN); // the write fails with EFBIG instead of killing the process
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = rlim_t(qMax<qint64>(0, QFileInfo(path + QStringLiteral("-wal")).size()));
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
        return fail(QStringLiteral("setrlimit failed"));
    QString error;
    ReserveRequest request;
    request.first = first;
    request.last = last;
    request.recordFor = recordFor;
    const std::optional<Reservation> reservation = registry.reserve(request, &error);
    if (!reservation)
        return fail(error);
    say(QStringLiteral("reserved %1 %2").arg(reservation->mmsi).arg(reservation->unitId));
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 5)
        return 2;
    const QString mode = args.at(1);
    QString error;
    const std::optional<RegistryTarget> target = RegistryTarget::parse(args.at(2), &error);
    if (!target)
        return fail(error);
    bool firstOk = false;
    bool lastOk = false;
    const qint64 first = args.at(3).toLongLong(&firstOk);
    const qint64 last = args.at(4).toLongLong(&lastOk);
    if (!firstOk || !lastOk)
        return 2;
    Registry registry;
    if (!registry.open(*target, &error))
        return fail(error);
    if (mode == QLatin1String("produce") && args.size() == 6)
        return produce(registry, first, last, args.at(5).toInt());
    if (mode == QLatin1String("hold"))
        return hold(registry, first, last);
    if (mode == QLatin1String("nospace"))
        return noSpace(registry, target->path, first, last);
    return 2;
}
