#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sys/resource.h>

// Ends a start-up measurement once the window is on screen: at the window's first Expose,
// after its first paint, it prints the time since the launcher's timestamp and the peak
// resident memory so far, then quits. Both start-up programs use it, so Tidemark and the
// minimal window are measured the same way.
//
// The launcher puts its clock in BENCH_T0 (CLOCK_REALTIME as "seconds.microseconds", which
// is bash's $EPOCHREALTIME) right before it starts the program, so loading the libraries
// counts as start-up too.
class WindowProbe : public QObject
{
public:
    explicit WindowProbe(QWidget *window) : window(window) { QCoreApplication::instance()->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Expose && !seen && watched == window->windowHandle()) {
            seen = true;
            // Queued, so the report comes after the widget has painted itself for this Expose.
            QMetaObject::invokeMethod(this, &WindowProbe::report, Qt::QueuedConnection);
        }
        return false;
    }

private:
    static double millisecondsSinceLaunch()
    {
        const char *launched = std::getenv("BENCH_T0");
        if (!launched) {
            std::fprintf(stderr, "BENCH_T0 is not set: run through bench/run.sh, or as BENCH_T0=$EPOCHREALTIME %s\n",
                         qPrintable(QCoreApplication::applicationFilePath()));
            return -1;
        }
        char *fraction = nullptr;
        const long long seconds = std::strtoll(launched, &fraction, 10);
        const long long micros = (*fraction == '.') ? std::strtoll(fraction + 1, nullptr, 10) : 0;
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        return double(now.tv_sec - seconds) * 1e3 + (double(now.tv_nsec) / 1e3 - double(micros)) / 1e3;
    }

    void report()
    {
        const double startupMs = millisecondsSinceLaunch();
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        std::printf("startup_ms %.3f\nrss_kb %ld\n", startupMs, usage.ru_maxrss);
        std::fflush(stdout);
        QCoreApplication::exit(startupMs < 0 ? 2 : 0);
    }

    QWidget *window;
    bool seen = false;
};
