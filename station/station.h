#pragma once

#include "station/bay.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QStringList>

#include <memory>
#include <vector>

class PortWatcher;
class QThread;

// The station's figures so far, for a front end's totals line.
struct StationTotals
{
    QDateTime started; // UTC
    int bays = 0;
    int verified = 0;
    int failed = 0;
    int inFlight = 0;            // bays programming a unit now
    QMap<QString, int> failures; // result word -> units that ended so
    int count = 0;               // verified units to make; 0: until stopped
    bool interrupted = false;    // stop() was called before the count was made
    QString registryError;       // why the station stopped early, if its registry failed

    // Verified units per hour from the start to `now`.
    double unitsPerHour(const QDateTime &now) const;
};

// A production station: one bay per port, all at once. Each bay has a thread of its own with
// its own PortLink and its own registry connection (bay.h); the station starts them, adds a bay
// for every port that appears under its patterns, shares the count among them and stops them.
// It lives in the front end's thread, where every signal arrives; it prints nothing, so a
// window could show a station as well as the command line does.
class Station : public QObject
{
    Q_OBJECT

public:
    struct Settings
    {
        BaySettings bay;      // the job, the registry, the poll pause
        QStringList ports;    // fixed ports: a bay each from the start, there or not
        QStringList patterns; // glob patterns: a bay for each port that matches, as it appears
        int count = 0;        // stop once this many units are verified; 0: until stop()
    };

    explicit Station(const Settings &settings, QObject *parent = nullptr);
    // Stops every bay and waits for their threads: a unit in flight is finished first.
    ~Station() override;

    // Starts the bays of the fixed ports and watches the patterns.
    void start();
    // Ctrl+C: the bays that wait end at once; a unit whose frame has gone out is read back and
    // recorded first; no bay starts another unit. finished() follows once every bay has ended.
    void stop();

    bool isRunning() const { return running; }
    StationTotals totals() const { return figures; }
    QList<BayStatus> bays() const;

signals:
    void bayAdded(const BayStatus &status);
    void bayChanged(const BayStatus &status);
    void totalsChanged(const StationTotals &totals);
    // Every bay has ended: after stop(), once the count was made, or when the registry failed.
    void finished(const StationTotals &totals);

private:
    struct BayThread;

    void addBay(const QString &port);
    void onBayChanged(const BayStatus &status);
    void onRegistryFailed(const QString &port, const QString &error);
    void onBayEnded();
    void stopBays();
    void endIfDone();

    Settings settings;
    UnitQuota quota;
    StationTotals figures;
    std::vector<std::unique_ptr<BayThread>> bayThreads;
    QMap<QString, BayStatus> latest; // by port, in the order of the ports' names
    PortWatcher *watcher = nullptr;
    bool running = false;
    bool stopping = false;
    int ended = 0;
};

Q_DECLARE_METATYPE(StationTotals)
