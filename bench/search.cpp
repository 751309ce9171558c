// What finding the locator costs when silent ports come before it. One unit's read is two
// exchanges through Locator (the password check, then the read request); the locator sits
// behind 0, 2 and 4 silent ports. The concurrent search (SearchLink) asks every port at once
// and keeps the one that answered, so its time should stay that of 0 silent ports (goal: at
// most 1.1x). The window's one-by-one search (Serial) is timed beside it for comparison: each
// silent port costs it three waits of 1000 ms per exchange.
//
//   bench_search [runs] [serial-runs]     (defaults 7 and 1; medians are printed)

#include "operations/locator.h"
#include "serial/searchlink.h"
#include "serial/serial.h"
#include "tools/sim/simlocator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace {

const QString Password = QStringLiteral("000000");
constexpr int SilentCounts[] = {0, 2, 4};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// `silent` silent simulators, then the locator; the ports in that order.
struct Bench
{
    explicit Bench(int silent)
    {
        for (int i = 0; i <= silent; ++i) {
            sims.push_back(std::make_unique<SimLocator>());
            if (i < silent)
                sims.back()->setFault(SimLocator::Fault::Silent);
            ports << sims.back()->portName();
        }
    }
    bool usable() const
    {
        return std::all_of(sims.begin(), sims.end(), [](const auto &sim) { return sim->isOpen(); });
    }

    std::vector<std::unique_ptr<SimLocator>> sims;
    QStringList ports;
};

// One unit's read; the wall time in milliseconds, or a negative number when it failed.
template <typename Line> double unitRead(Line &line)
{
    QElapsedTimer clock;
    clock.start();
    if (Locator::checkPassword(line, Password) != Locator::Answer::Accepted)
        return -1;
    if (!Locator::readRecord(line))
        return -1;
    return double(clock.nsecsElapsed()) / 1e6;
}

double medianOf(int runs, const std::function<double()> &run)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const double ms = run();
        if (ms < 0)
            return -1;
        times.push_back(ms);
    }
    return median(times);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false")); // keep the trace off the figures
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const int serialRuns = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;

    std::vector<double> searchMs, serialMs;
    for (const int silent : SilentCounts) {
        Bench bench(silent);
        if (!bench.usable()) {
            std::fprintf(stderr, "bench_search: %s\n", qPrintable(bench.sims.back()->errorString()));
            return 1;
        }
        const double search = medianOf(runs, [&bench] {
            SearchLink link(bench.ports);
            return unitRead(link);
        });
        Serial::setPortLister([&bench] { return bench.ports; });
        const double serial = medianOf(serialRuns, [] {
            Serial serial;
            return unitRead(serial);
        });
        Serial::setPortLister({});
        if (search < 0 || serial < 0) {
            std::fprintf(stderr, "bench_search: the locator behind %d silent ports was not read\n", silent);
            return 1;
        }
        searchMs.push_back(search);
        serialMs.push_back(serial);
    }

    std::printf("| silent ports before the locator | SearchLink ms (median of %d) | ratio to 0 | "
                "one-by-one Serial ms (median of %d) | ratio to 0 |\n",
                runs, serialRuns);
    std::printf("|---|---|---|---|---|\n");
    for (size_t i = 0; i < searchMs.size(); ++i)
        std::printf("| %d | %.1f | %.2fx | %.1f | %.2fx |\n", SilentCounts[i], searchMs[i], searchMs[i] / searchMs[0],
                    serialMs[i], serialMs[i] / serialMs[0]);
    return 0;
}
