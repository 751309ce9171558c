/*
 * Watches glob patterns for serial ports and reports each port as it appears or vanishes. A timer
 * and a directory watcher both drive scan(), which expands every pattern through matches() and
 * compares the result with the ports already reported. A match no longer found is dropped at once
 * with portVanished. A new match waits in candidates and becomes present, with portAppeared, only
 * when a later scan finds it at least ConfirmMs after it was first seen. Scans do nothing until
 * start() has run: scan() returns early while the timer is stopped, unless starting is set.
 */
#include "station/portwatcher.h"

#include "serial/portlink.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>

#include <algorithm>
#include <glob.h>
#include <iterator>

namespace {

// The directory a pattern's matches live in, when the directory itself has no wildcard.
QString fixedDirectory(const QString &pattern)
{
    const QString directory = QFileInfo(pattern).path();
    const bool wild = std::any_of(directory.begin(), directory.end(), [](QChar c) {
        return c == QLatin1Char('*') || c == QLatin1Char('?') || c == QLatin1Char('[');
    });
    return wild ? QString() : directory;
}

} // namespace

PortWatcher::PortWatcher(const QStringList &patterns, QObject *parent)
    : QObject(parent), patterns(patterns), timer(new QTimer(this)), directories(new QFileSystemWatcher(this))
{
    timer->setInterval(PollMs);
    connect(timer, &QTimer::timeout, this, &PortWatcher::scan);
    connect(directories, &QFileSystemWatcher::directoryChanged, this, &PortWatcher::scan);
}

PortWatcher::~PortWatcher() = default;

void PortWatcher::start()
{
    for (const QString &pattern : patterns) {
        const QString directory = fixedDirectory(pattern);
        // Only an existing directory can be added to the watcher; one that is missing now is added
        // by a later scan(). The contains check keeps two patterns in one directory from adding it
        // twice.
        if (!directory.isEmpty() && QFileInfo(directory).isDir() && !directories->directories().contains(directory))
            directories->addPath(directory);
    }
    // Lets this first scan get past the guard in scan(), which would otherwise return because the
    // timer is not active yet.
    starting = true;
    scan();
    starting = false;
    timer->start();
}

void PortWatcher::stop()
{
    timer->stop();
    // removePaths is only called when there is something to remove. Afterwards any queued
    // directory change or second look finds the timer stopped and does nothing.
    if (!directories->directories().isEmpty())
        directories->removePaths(directories->directories());
}

QStringList PortWatcher::matches(const QString &pattern)
{
    QStringList ports;
    glob_t found = {};
    // GLOB_NOCHECK: a pattern without wildcards comes back as it is, and present() decides.
    if (::glob(QFile::encodeName(pattern).constData(), GLOB_NOCHECK, nullptr, &found) == 0) {
        for (size_t i = 0; i < found.gl_pathc; ++i) {
            const QString path = QFile::decodeName(found.gl_pathv[i]);
            // With GLOB_NOCHECK, a wildcard pattern that matches nothing also comes back as the
            // pattern text itself, so every path, real or not, has to pass PortLink::present.
            if (PortLink::present(path))
                ports << path;
        }
    }
    ::globfree(&found);
    ports.sort();
    return ports;
}

void PortWatcher::scan()
{
    if (!timer->isActive() && !starting)
        return; // stopped; a second look may still have been on its way
    // A directory that did not exist at the start (or was made anew) is watched once it does.
    for (const QString &pattern : patterns) {
        const QString directory = fixedDirectory(pattern);
        if (!directory.isEmpty() && !directories->directories().contains(directory) && QFileInfo(directory).isDir())
            directories->addPath(directory);
    }
    QStringList now;
    for (const QString &pattern : patterns)
        now << matches(pattern);
    // Two patterns can match the same path; it is kept once, so it is reported once.
    now.removeDuplicates();
    now.sort();

    QStringList gone;
    for (const QString &port : qAsConst(present))
        if (!now.contains(port))
            gone << port;
    // QSet iteration order is unspecified, so the vanished ports are sorted to be reported in name
    // order.
    gone.sort();
    for (const QString &port : gone) {
        present.remove(port);
        emit portVanished(port);
    }
    // A candidate that is no longer matched is forgotten, so if it comes back its ConfirmMs wait
    // starts over.
    for (auto it = candidates.begin(); it != candidates.end();)
        it = now.contains(it.key()) ? std::next(it) : candidates.erase(it);

    bool waiting = false;
    // Example: a port first seen at 0 ms starts a timer and sets waiting. If a directory change
    // scans at 30 ms, elapsed is below 50, so it waits again. The single shot at about 50 ms or
    // later finds elapsed of at least 50 and reports it.
    for (const QString &port : now) {
        if (present.contains(port))
            continue;
        auto candidate = candidates.find(port);
        if (candidate == candidates.end()) {
            // operator[] default-constructs the QElapsedTimer, and start() begins timing from this
            // first sighting.
            candidates[port].start();
            waiting = true;
            continue;
        }
        if (candidate->elapsed() < ConfirmMs) {
            waiting = true;
            continue;
        }
        candidates.erase(candidate);
        present.insert(port);
        emit portAppeared(port);
    }
    // A second look soon, rather than a whole poll later.
    if (waiting)
        QTimer::singleShot(ConfirmMs, this, &PortWatcher::scan);
}
