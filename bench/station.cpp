// What a production station gives: verified units per minute with 1, 2, 4 and 8 bays, against
// simulated benches (tidemark-sim processes, each a bench on a fixed cable whose units are
// swapped 20 ms after their read-back), the ratio to one bay (goal: at least 0.9 x N), the
// processor time per unit and the peak memory of the station's process. Each bay count runs in
// a process of its own, so that its peak memory is its own; the simulators are other processes
// and count in neither figure.
//
// Then the one-unit read of tidemark-cli, end to end through Cli::run (options, the concurrent
// search, the password check and the read, the JSON), with the locator behind 0, 2 and 4 silent
// ports (simulators in this process), as a ratio to 0 silent ports (goal: at most 1.1x).
//
//   bench_station [units-per-bay] [runs]      (defaults 10 and 3; medians are printed)
//   bench_station --bays N --units U          (one station run; prints "seconds cpu maxrss")

#include "station/station.h"
#include "registry/registrytarget.h"
#include "serial/serial.h"
#include "tools/cli/cli.h"
#include "tools/sim/simlocator.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sys/resource.h>
#include <vector>

namespace {

const QString SimPath = QStringLiteral(TIDEMARK_SIM_PATH);
constexpr int BayCounts[] = {1, 2, 4, 8};
constexpr int SilentCounts[] = {0, 2, 4};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double cpuSeconds()
{
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long maxRssKiB()
{
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

ConfigRecord profile()
{
    ConfigRecord record;
    record.intervalIndex = 5;
    record.shipType = 30;
    record.callSign = QStringLiteral("BQ7");
    record.vendorId = QStringLiteral("TMK");
    record.modelCode = QStringLiteral("5");
    record.serialNumber = QStringLiteral("7");
    record.a = QStringLiteral("0");
    record.b = QStringLiteral("12");
    record.c = QStringLiteral("2");
    record.d = QStringLiteral("2");
    return record;
}

// One station run with `bays` simulated benches of `units` units each; prints
// "seconds cpu-seconds maxrss-KiB", or returns non-zero.
int stationRun(int bays, int units)
{
    std::vector<std::unique_ptr<QProcess>> sims;
    QStringList ports;
    for (int i = 0; i < bays; ++i) {
        auto sim = std::make_unique<QProcess>();
        sim->setProcessChannelMode(QProcess::SeparateChannels);
        sim->setStandardErrorFile(QProcess::nullDevice());
        sim->start(SimPath, {QStringLiteral("--units"), QString::number(units), QStringLiteral("--swap-ms"),
                             QStringLiteral("20")});
        if (!sim->waitForStarted(5000) || !sim->waitForReadyRead(5000)) {
            std::fprintf(stderr, "bench_station: tidemark-sim did not start\n");
            return 1;
        }
        ports << QString::fromLocal8Bit(sim->readLine()).trimmed();
        sims.push_back(std::move(sim));
    }
    QTemporaryDir dir;
    QString error;
    Station::Settings settings;
    settings.bay.job.profile = profile();
    settings.bay.job.firstMmsi = 412000001;
    settings.bay.registry =
        RegistryTarget::parse(dir.filePath(QStringLiteral("registry.sqlite")), &error).value_or(RegistryTarget());
    settings.ports = ports;
    settings.count = bays * units;

    Station station(settings);
    QSignalSpy finished(&station, &Station::finished);
    const double cpuBefore = cpuSeconds();
    QElapsedTimer clock;
    clock.start();
    station.start();
    if (!finished.wait(600000) || station.totals().verified != bays * units) {
        std::fprintf(stderr, "bench_station: %d of %d units verified\n", station.totals().verified, bays * units);
        return 1;
    }
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    const double cpu = cpuSeconds() - cpuBefore;
    for (const auto &sim : sims) {
        sim->terminate();
        sim->waitForFinished(5000);
    }
    std::printf("%.4f %.4f %ld\n", seconds, cpu, maxRssKiB());
    return 0;
}

struct StationFigures
{
    double perMinute = 0;
    double cpuMsPerUnit = 0;
    double maxRssMiB = 0;
};

bool measureStation(int bays, int units, int runs, StationFigures *figures)
{
    std::vector<double> perMinute, cpu, rss;
    for (int run = 0; run < runs; ++run) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--bays"), QString::number(bays),
                                                              QStringLiteral("--units"), QString::number(units)});
        if (!child.waitForFinished(900000) || child.exitCode() != 0) {
            std::fprintf(stderr, "%s", child.readAllStandardError().constData());
            return false;
        }
        const QStringList fields = QString::fromLatin1(child.readAllStandardOutput()).split(QLatin1Char(' '));
        const double seconds = fields.value(0).toDouble();
        perMinute.push_back(bays * units * 60.0 / seconds);
        cpu.push_back(fields.value(1).toDouble() * 1000.0 / (bays * units));
        rss.push_back(fields.value(2).toDouble() / 1024.0);
    }
    *figures = {median(perMinute), median(cpu), median(rss)};
    return true;
}

// tidemark-cli read, in this process, with the search over `ports`; milliseconds, or negative.
double cliRead(const QStringList &ports)
{
    Serial::setPortLister([ports] { return ports; });
    QBuffer in;
    in.open(QIODevice::ReadOnly);
    QString output;
    QTextStream out(&output);
    QTextStream err(&output);
    QElapsedTimer clock;
    clock.start();
    const int code = Cli::run({QStringLiteral("tidemark-cli"), QStringLiteral("read")}, out, err, &in);
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    Serial::setPortLister({});
    return code == 0 ? ms : -1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.value(1) == QLatin1String("--bays"))
        return stationRun(arguments.value(2).toInt(), arguments.value(4).toInt());

    const int units = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;

    std::printf("| bays | verified units per minute (median of %d, %d units per bay) | ratio to 1 bay | goal | "
                "CPU per unit | peak RSS |\n",
                runs, units);
    std::printf("|---|---|---|---|---|---|\n");
    double single = 0;
    for (const int bays : BayCounts) {
        StationFigures figures;
        if (!measureStation(bays, units, runs, &figures))
            return 1;
        if (bays == 1)
            single = figures.perMinute;
        const double ratio = figures.perMinute / single;
        std::printf("| %d | %.1f | %.2fx | >= %.1fx: %s | %.1f ms | %.1f MiB |\n", bays, figures.perMinute, ratio,
                    0.9 * bays, ratio >= 0.9 * bays ? "yes" : "**no**", figures.cpuMsPerUnit, figures.maxRssMiB);
        std::fflush(stdout);
    }

    std::printf("\n| silent ports before the locator | tidemark-cli read, ms (median of 7) | ratio to 0 | goal "
                "<= 1.1x |\n");
    std::printf("|---|---|---|---|\n");
    double none = 0;
    for (const int silent : SilentCounts) {
        std::vector<std::unique_ptr<SimLocator>> sims;
        QStringList ports;
        for (int i = 0; i <= silent; ++i) {
            sims.push_back(std::make_unique<SimLocator>());
            if (i < silent)
                sims.back()->setFault(SimLocator::Fault::Silent);
            ports << sims.back()->portName();
        }
        std::vector<double> times;
        for (int run = 0; run < 7; ++run) {
            const double ms = cliRead(ports);
            if (ms < 0) {
                std::fprintf(stderr, "bench_station: the read behind %d silent ports failed\n", silent);
                return 1;
            }
            times.push_back(ms);
        }
        const double ms = median(times);
        if (silent == 0)
            none = ms;
        std::printf("| %d | %.1f | %.2fx | %s |\n", silent, ms, ms / none, ms / none <= 1.1 ? "yes" : "**no**");
    }
    return 0;
}
