#pragma once

#include "protocol/localizedtext.h"
#include "station/station.h"
#include "tools/cli/production.h"

#include <QCommandLineOption>
#include <QObject>
#include <QStringList>
#include <QTextStream>

class QTimer;
struct Invocation;

// What the operator sees of a production station, in three forms:
//
//   Live   on a terminal: one line per bay, rewritten in place (ANSI cursor-up and clear-line),
//          with its state, MMSI, vendor serial, time in state and units done; below them the
//          totals, units per hour and the failures by reason.
//   Lines  elsewhere (a pipe, a file): one plain line per event, for a log.
//   Json   with --json: one JSON object per line per event, each naming its bay.
//
// It only listens to the station's signals: the engine knows nothing of it.
class StationView : public QObject
{
    Q_OBJECT

public:
    enum class Mode { Live, Lines, Json };

    StationView(const Station &station, Mode mode, Language language, QTextStream &out, QObject *parent = nullptr);
    ~StationView() override;

    // Live on a terminal, Lines elsewhere, Json whenever asked for.
    static Mode modeFor(bool json, bool terminal);

    // Something else was printed on the terminal: the next picture starts below it rather than
    // over it.
    void printedBelow() { drawnLines = 0; }

    // The last picture, or the last event, once the station has finished.
    void finish(const StationTotals &totals, int exitCode);

    // The texts of a bay and of the totals, as Live and Lines show them.
    static QString stateText(const BayStatus &bay, Language language);
    // `now`: the time in state is shown up to it; an invalid one leaves it out (a log's line).
    static QString bayLine(const BayStatus &bay, int portWidth, const QDateTime &now, Language language);
    static QStringList totalsLines(const StationTotals &totals, const QDateTime &now, Language language);
    // The event of produce --json that a bay's change is; empty for none.
    static QString eventName(const BayStatus &bay);

private:
    void onBayAdded(const BayStatus &bay);
    void onBayChanged(const BayStatus &bay);
    void onTotals(const StationTotals &totals);
    void redraw();
    void eventLine(const BayStatus &bay);
    void eventJson(const BayStatus &bay);

    Mode mode;
    Language language;
    QTextStream &out;
    QList<BayStatus> bays; // in the order they were added
    StationTotals totals;
    int drawnLines = 0;
    QTimer *tick = nullptr; // Live: the time in state moves on between events
};

// produce on a station: --port more than once (a bay each), or --ports GLOB (a bay for each port
// that matches, as it appears).
QCommandLineOption stationPortsOption();
bool wantsStation(const Invocation &run);

// Runs the production of `production` on a station of the run's bays, inside the caller's
// Interrupt::Scope, until it has made its count, Ctrl+C stops it (the units in flight are
// finished and recorded first), or its registry fails. Opens the registry once first, as the
// one-line loop does, and says so. The exit code: 0 once the count is made, 130 after Ctrl+C,
// 6 when the registry failed, 64 when the station does not start (nothing was sent).
int produceOnStation(const Invocation &run, const Production::Settings &production, bool json);
