// What a search costs the machine while it waits. A silent port holds one exchange for three
// sends and three waits of 1000 ms; during that time the tool should sleep, not spin. Prints
// the processor time (all threads) and the wall time of each such exchange.
//
//   bench_silent_wait [runs]     (default 9)

#include "serial/serial.h"
#include "tools/sim/simlocator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

double cpuSeconds()
{
    timespec used{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
    return double(used.tv_sec) + double(used.tv_nsec) / 1e9;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false")); // keep the trace off the figures
    const int runs = argc > 1 ? std::atoi(argv[1]) : 9;

    SimLocator silent;
    if (!silent.isOpen()) {
        std::fprintf(stderr, "bench_silent_wait: %s\n", qPrintable(silent.errorString()));
        return 1;
    }
    silent.setFault(SimLocator::Fault::Silent);
    const QString port = silent.portName();
    Serial::setPortLister([port] { return QStringList{port}; });

    for (int i = 0; i < runs; ++i) {
        silent.clearLog();
        Serial serial;
        QElapsedTimer clock;
        const double cpuStart = cpuSeconds();
        clock.start();
        const QString reply =
            serial.exchangeWithDevice(QStringLiteral("59014206303030303030"), 3, QStringLiteral("95"));
        const double wall = double(clock.nsecsElapsed()) / 1e9;
        const double cpu = cpuSeconds() - cpuStart;
        if (reply != QLatin1String("FALSE") || silent.commandCount() != 3) {
            std::fprintf(stderr, "bench_silent_wait: got \"%s\" after %d sends\n", qPrintable(reply),
                         silent.commandCount());
            return 1;
        }
        std::printf("silent_cpu_s %.6f\nsilent_wall_s %.6f\n", cpu, wall);
    }
    return 0;
}
