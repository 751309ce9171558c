// What the production registry costs a unit on the bench: the loop of produce (the password
// check that finds the unit, then UnitProgrammer: read, same-unit guard, claim, write, read-back,
// result) against the same exchanges with the locator and no registry, over a simulated bench
// that swaps its units at once.
//
//   bench_produce_cost [UNITS]
//
// Times a new SQLite file in a temporary directory, and, when TIDEMARK_TEST_PG names the socket
// directory of a PostgreSQL server (tests/pg/start.sh starts one), a new database on that server.
// Prints per unit, in milliseconds: the loop without the registry, with it, the registry's own
// calls (guard, claim, result) timed inside the loop, and the registry's share of a unit.

#include "operations/locator.h"
#include "pgdatabase.h"
#include "registry/registry.h"
#include "serial/portlink.h"
#include "station/recordjson.h"
#include "station/unitprogrammer.h"
#include "station/verifiedwrite.h"
#include "tools/sim/simlocator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

ConfigRecord profile()
{
    ConfigRecord record;
    record.intervalIndex = 1;
    record.shipType = 30;
    record.callSign = QStringLiteral("BQ42");
    record.a = QStringLiteral("1");
    record.b = QStringLiteral("2");
    record.c = QStringLiteral("3");
    record.d = QStringLiteral("4");
    return record;
}

// The same exchanges as a unit of produce, without the registry: milliseconds per unit.
double withoutRegistry(int units)
{
    SimLocator sim;
    sim.setUnits(units, 0);
    PortLink link(sim.portName());
    QElapsedTimer clock;
    clock.start();
    for (int unit = 1; unit <= units; ++unit) {
        if (Locator::checkPassword(link, QString()) != Locator::Answer::Accepted)
            return -1;
        const std::optional<ConfigRecord> found = Locator::readRecord(link);
        if (!found)
            return -1;
        ConfigRecord record = profile();
        record.vendorId = found->vendorId;
        record.modelCode = found->modelCode;
        record.serialNumber = found->serialNumber;
        record.mmsi = QString::number(412000000 + unit);
        record.name = record.mmsi;
        // What UnitProgrammer makes of the record for the registry, so that only the database differs.
        recordToJsonLine(record);
        if (writeAndVerify(link, QString(), record).result != WriteOutcome::Verified)
            return -1;
    }
    return double(clock.nsecsElapsed()) / 1e6 / units;
}

// The moments each step of a unit begins.
class StepClock : public UnitListener
{
public:
    explicit StepClock(const QElapsedTimer &clock) : clock(clock) {}
    void stepReached(UnitStep step, const UnitReport &) override { at[int(step)] = clock.nsecsElapsed(); }
    qint64 at[int(UnitStep::Recording) + 1] = {};

private:
    const QElapsedTimer &clock;
};

struct WithRegistry
{
    double unitMs = -1;     // the whole loop, per unit
    double registryMs = -1; // the registry's own calls, per unit
};

// The loop of produce on a registry: milliseconds per unit, and those of the registry's calls:
// the claim (Reserving to Writing) and the result (Recording to the end) timed in the loop, and
// the same-unit guard's two reads timed again beside it, as they share their step with the
// unit's read over the line.
WithRegistry withRegistry(const QString &address, int units, QTextStream &err)
{
    QString error;
    const std::optional<RegistryTarget> target = RegistryTarget::parse(address, &error);
    Registry registry;
    if (!target || !registry.open(*target, &error)) {
        err << address << ": " << error << Qt::endl;
        return {};
    }
    SimLocator sim;
    sim.setUnits(units, 0);
    PortLink link(sim.portName());
    UnitJob job;
    job.profile = profile();
    job.keepVendorSerial = true;
    job.firstMmsi = 412000001;
    UnitProgrammer programmer(link, registry, job);
    QElapsedTimer clock;
    StepClock steps(clock);
    programmer.setListener(&steps);

    qint64 loopNs = 0;
    qint64 registryNs = 0;
    for (int unit = 1; unit <= units; ++unit) {
        clock.start();
        if (programmer.probe() != Locator::Answer::Accepted) {
            err << "unit " << unit << " did not answer" << Qt::endl;
            return {};
        }
        const UnitReport report = programmer.program(true);
        const qint64 end = clock.nsecsElapsed();
        loopNs += end;
        if (report.result != UnitResult::Verified || !report.recorded) {
            err << "unit " << unit << ": " << unitResultWord(report.result) << " " << report.registryError << Qt::endl;
            return {};
        }
        registryNs += steps.at[int(UnitStep::Writing)] - steps.at[int(UnitStep::Reserving)];
        registryNs += end - steps.at[int(UnitStep::Recording)];
        QElapsedTimer guard;
        guard.start();
        std::optional<UnitRow> row;
        registry.verifiedByMmsi(decimalValue(report.found.mmsi), &row, &error);
        registry.verifiedByVendorSerial(UnitProgrammer::vendorSerial(report.found), &row, &error);
        registryNs += guard.nsecsElapsed();
    }
    return {double(loopNs) / 1e6 / units, double(registryNs) / 1e6 / units};
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    QTextStream out(stdout);
    QTextStream err(stderr);
    const QStringList args = app.arguments().mid(1);
    const int units = args.isEmpty() ? 20 : args.first().toInt();
    if (units < 1) {
        err << "usage: bench_produce_cost [UNITS]" << Qt::endl;
        return 2;
    }

    QTemporaryDir dir;
    QList<QPair<QString, QString>> registries = {{QStringLiteral("sqlite"), dir.filePath("registry.sqlite")}};
    const QString socket = qEnvironmentVariable("TIDEMARK_TEST_PG");
    if (!socket.isEmpty()) {
        QString error;
        const QString address = newPostgresDatabase(socket, QStringLiteral("produce_cost"), &error);
        if (address.isEmpty()) {
            err << "PostgreSQL in " << socket << ": " << error << Qt::endl;
            return 1;
        }
        registries.append({QStringLiteral("postgresql"), address});
    }

    const double bare = withoutRegistry(units);
    if (bare < 0) {
        err << "the loop without the registry failed" << Qt::endl;
        return 1;
    }
    out << "unit_without_registry_ms " << QString::number(bare, 'f', 2) << Qt::endl;
    for (const auto &registry : registries) {
        const WithRegistry with = withRegistry(registry.second, units, err);
        if (with.unitMs < 0)
            return 1;
        out << "unit_" << registry.first << "_ms " << QString::number(with.unitMs, 'f', 2) << Qt::endl;
        out << "registry_" << registry.first << "_ms " << QString::number(with.registryMs, 'f', 3) << Qt::endl;
        out << "registry_" << registry.first << "_share_percent "
            << QString::number(100 * with.registryMs / bare, 'f', 2) << Qt::endl;
    }
    return 0;
}
