// What the registry adds to each unit on the bench: one reserve (the claim, committed before the
// frame goes out) and one finish (the result), timed over many units in a row.
//
//   bench_registry_cost [UNITS] [REGISTRY...]
//
// Without a registry it times a new SQLite file in a temporary directory, and, when
// TIDEMARK_TEST_PG names the socket directory of a PostgreSQL server (tests/pg/start.sh
// starts one), a new database on that server. Prints "registry_<kind>_ms <per unit>" lines.

#include "pgdatabase.h"
#include "registry/registry.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

// Milliseconds per reserve + finish, or a negative number with the error printed.
double timeUnits(const QString &address, int units, QTextStream &err)
{
    QString error;
    const std::optional<RegistryTarget> target = RegistryTarget::parse(address, &error);
    Registry registry;
    if (!target || !registry.open(*target, &error)) {
        err << address << ": " << error << Qt::endl;
        return -1;
    }
    const QByteArray record = R"({"intervalSeconds": 60, "shipType": 30, "callSign": "BQ42", "vendorId": "TMK"})";
    ReserveRequest request;
    request.first = 412000001;
    request.port = QStringLiteral("/dev/ttyUSB0");
    request.recordFor = [&record](qint64) { return record; };
    QElapsedTimer clock;
    clock.start();
    for (int unit = 0; unit < units; ++unit) {
        const std::optional<Reservation> reservation = registry.reserve(request, &error);
        if (!reservation || !registry.finish(reservation->unitId, UnitState::Verified,
                                             QStringLiteral("TMK-5-%1").arg(unit), {}, QString(), &error)) {
            err << address << ": " << error << Qt::endl;
            return -1;
        }
    }
    return double(clock.nsecsElapsed()) / 1e6 / units;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    const QStringList args = app.arguments().mid(1);
    const int units = args.isEmpty() ? 500 : args.first().toInt();
    if (units < 1) {
        err << "usage: bench_registry_cost [UNITS] [REGISTRY...]" << Qt::endl;
        return 2;
    }

    QList<QPair<QString, QString>> registries; // kind, address
    QTemporaryDir dir;
    for (const QString &address : args.mid(1))
        registries.append(
            {address.contains(QLatin1String("://")) ? QStringLiteral("postgresql") : QStringLiteral("sqlite"),
             address});
    if (registries.isEmpty()) {
        registries.append({QStringLiteral("sqlite"), dir.filePath(QStringLiteral("registry.sqlite"))});
        const QString socket = qEnvironmentVariable("TIDEMARK_TEST_PG");
        if (!socket.isEmpty()) {
            QString error;
            const QString address = newPostgresDatabase(socket, QStringLiteral("bench"), &error);
            if (address.isEmpty()) {
                err << "PostgreSQL in " << socket << ": " << error << Qt::endl;
                return 1;
            }
            registries.append({QStringLiteral("postgresql"), address});
        }
    }
    for (const auto &registry : registries) {
        const double ms = timeUnits(registry.second, units, err);
        if (ms < 0)
            return 1;
        out << "registry_" << registry.first << "_ms " << QString::number(ms, 'f', 3) << Qt::endl;
    }
    return 0;
}
