/*
 * Runs a production station with one Bay per port, each on its own QThread and all sharing one
 * UnitQuota. Bay signals are queued into the station's thread, where the latest status per port
 * and the running figures are kept. stopBays() sets stopping, stops the watcher and every bay, and
 * queues endIfDone. Each finished thread raises ended, and endIfDone emits finished once, when
 * running and stopping are set and every thread has ended.
 */
#include "station/station.h"

#include "station/portwatcher.h"

#include <QThread>

#include <algorithm>

// Pairs a bay with the thread that runs it; the destructor deletes the thread after waiting for
// it.
struct Station::BayThread
{
    std::unique_ptr<Bay> bay;
    QThread *thread = nullptr;
};

double StationTotals::unitsPerHour(const QDateTime &now) const
{
    const qint64 ms = started.msecsTo(now);
    // Example: 10 verified in 30 minutes (1800000 ms) gives 10 × 3600000 / 1800000 = 20 per hour.
    // No elapsed time gives 0.
    return ms > 0 ? verified * 3600000.0 / double(ms) : 0.0;
}

Station::Station(const Settings &settings, QObject *parent) : QObject(parent), settings(settings), quota(settings.count)
{
    // Registered so that both types can travel through queued connections.
    qRegisterMetaType<BayStatus>("BayStatus");
    qRegisterMetaType<StationTotals>("StationTotals");
    figures.count = settings.count;
}

Station::~Station()
{
    // Every bay is told to stop before any thread is waited on, so they wind down together rather
    // than one after another.
    for (const std::unique_ptr<BayThread> &entry : bayThreads)
        entry->bay->stop();
    for (const std::unique_ptr<BayThread> &entry : bayThreads) {
        entry->thread->wait();
        delete entry->thread;
    }
}

QList<BayStatus> Station::bays() const
{
    return latest.values();
}

void Station::start()
{
    // stopping is never cleared, so a station that has stopped does not start again.
    if (running || stopping)
        return;
    running = true;
    figures.started = QDateTime::currentDateTimeUtc();
    for (const QString &port : settings.ports)
        addBay(port);
    if (!settings.patterns.isEmpty()) {
        watcher = new PortWatcher(settings.patterns, this);
        connect(watcher, &PortWatcher::portAppeared, this, &Station::addBay);
        watcher->start();
    }
    emit totalsChanged(figures);
}

void Station::stop()
{
    if (!running || stopping)
        return;
    figures.interrupted = !quota.reached();
    stopBays();
}

void Station::addBay(const QString &port)
{
    // Ports that appear after stopping get no bay, and no port gets a second bay, for example a
    // fixed port that a pattern also matches.
    if (stopping || latest.contains(port))
        return;
    auto entry = std::make_unique<BayThread>();
    entry->bay = std::make_unique<Bay>(port, settings.bay, quota);
    Bay *bay = entry->bay.get();
    // The bay emits from its own thread: its news is queued into this one.
    connect(bay, &Bay::changed, this, &Station::onBayChanged, Qt::QueuedConnection);
    connect(bay, &Bay::registryFailed, this, &Station::onRegistryFailed, Qt::QueuedConnection);
    entry->thread = QThread::create([bay] { bay->run(); });
    entry->thread->setObjectName(QStringLiteral("bay ") + port);
    connect(entry->thread, &QThread::finished, this, &Station::onBayEnded, Qt::QueuedConnection);

    BayStatus status;
    status.port = port;
    status.since = QDateTime::currentDateTimeUtc();
    latest.insert(port, status);
    ++figures.bays;
    QThread *thread = entry->thread;
    bayThreads.push_back(std::move(entry));
    emit bayAdded(status);
    emit totalsChanged(figures);
    // The thread starts last, after the bay is in latest and bayThreads and bayAdded has been
    // sent.
    thread->start();
}

void Station::onBayChanged(const BayStatus &status)
{
    latest.insert(status.port, status);
    if (status.state == BayState::Verified) {
        ++figures.verified;
    } else if (status.state == BayState::Failed && status.result) {
        ++figures.failed;
        ++figures.failures[unitResultWord(*status.result)];
    }
    // Recounted from every port's latest status rather than kept as a running count.
    figures.inFlight = int(std::count_if(latest.begin(), latest.end(), [](const BayStatus &bay) {
        return bay.state == BayState::Present || bay.state == BayState::Programming;
    }));
    emit bayChanged(status);
    emit totalsChanged(figures);
    // A count of 0 means no limit.
    if (settings.count > 0 && figures.verified >= settings.count && !stopping)
        stopBays();
}

void Station::onRegistryFailed(const QString &port, const QString &error)
{
    // Only the first registry error is kept.
    if (figures.registryError.isEmpty())
        figures.registryError = port + QLatin1String(": ") + error;
    if (!stopping)
        stopBays();
}

void Station::onBayEnded()
{
    ++ended;
    endIfDone();
}

void Station::stopBays()
{
    stopping = true;
    if (watcher)
        watcher->stop();
    for (const std::unique_ptr<BayThread> &entry : bayThreads)
        entry->bay->stop();
    // With no bay at all there is nothing to wait for; finished() comes from the event loop all
    // the same, so that a caller may connect to it after stop() returns.
    QMetaObject::invokeMethod(this, &Station::endIfDone, Qt::QueuedConnection);
}

void Station::endIfDone()
{
    // Example: with three bays, finished comes when the third thread ends. With no bay, 0 is not
    // below 0, so the queued call from stopBays emits it.
    if (!running || !stopping || ended < int(bayThreads.size()))
        return;
    running = false;
    emit finished(figures);
}
