// What a search costs the machine. A silent port holds one exchange for three waits of
// 1000 ms; during that time the tool should sleep, not spin. Prints the processor time
// used over one such exchange, and the wall time of one exchange with a prompt locator
// against its floor: the reply's bytes at 115200 baud plus the 100 ms of quiet that ends it.

#include "serial/serial.h"
#include "tools/sim/simlocator.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <sys/resource.h>

namespace {

double cpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Run
{
    QString reply;
    double wallSeconds;
    double cpuSeconds;
};

Run exchange(SimLocator &sim, const QString &command, const QString &prefix)
{
    Serial::setPortLister([&sim] { return QStringList{sim.portName()}; });
    Serial serial;
    QElapsedTimer clock;
    const double cpuStart = cpuSeconds();
    clock.start();
    const QString reply = serial.exchangeWithDevice(command, 3, prefix);
    return {reply, double(clock.nsecsElapsed()) / 1e9, cpuSeconds() - cpuStart};
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    qSetMessagePattern(QStringLiteral("%{if-debug}%{endif}")); // keep the search's trace off the figures

    SimLocator silent;
    if (!silent.isOpen()) {
        std::fprintf(stderr, "silent_wait: %s\n", qPrintable(silent.errorString()));
        return 1;
    }
    silent.setFault(SimLocator::Fault::Silent);
    const Run quiet = exchange(silent, QStringLiteral("59014206303030303030"), QStringLiteral("95"));
    std::printf("silent port: %s after %.3f s wall, %.4f s CPU = %.3f%% of one core (goal < 1%%)\n",
                qPrintable(quiet.reply), quiet.wallSeconds, quiet.cpuSeconds,
                100.0 * quiet.cpuSeconds / quiet.wallSeconds);

    SimLocator prompt;
    const struct
    {
        const char *what;
        QString command;
        QString prefix;
    } prompts[] = {
        {"password check", QStringLiteral("59014206303030303030"), QStringLiteral("95")},
        {"read configuration", QStringLiteral("5140"), QStringLiteral("25")},
    };
    for (const auto &p : prompts) {
        const Run run = exchange(prompt, p.command, p.prefix);
        const int replyBytes = run.reply.size() / 2;
        // 10 bits a byte on the line (start, 8 data, stop), then the quiet gap.
        const double floorSeconds = replyBytes * 10.0 / 115200.0 + 0.100;
        // A pseudo-terminal has no line time, so there the floor is the quiet gap alone.
        std::printf("prompt locator, %s: %d reply bytes in %.1f ms wall; floor %.1f ms at 115200 baud, "
                    "100.0 ms on a pseudo-terminal (+%.1f ms over it)\n",
                    p.what, replyBytes, run.wallSeconds * 1e3, floorSeconds * 1e3, run.wallSeconds * 1e3 - 100.0);
    }
    return 0;
}
