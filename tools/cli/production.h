#pragma once

#include "operations/messages.h"
#include "registry/registry.h"
#include "station/unitprogrammer.h"

#include <QList>
#include <QStringList>

#include <memory>

// Where a run stands.
struct ProductionTally
{
    int handled = 0;  // units that ended with a result (a unit refused as already programmed is not one)
    int verified = 0; // of them, verified
    qint64 lastVerified = -1;
};

// What the run found in the registry when it began.
struct ProductionStart
{
    QString registry;        // how the registry is named (never a password)
    QList<WritingRow> stale; // writing rows whose process is not running here: runs that ended mid-unit
    QList<UnitRow> gone;     // units that went away after their frame: MMSIs held until released
    qint64 nextFree = 0;     // the MMSI the next unit gets, as things stand
};

// What a production run tells the world, and the one thing it asks. The loop only calls these;
// what the operator sees (lines of text, or one JSON object per event) is up to the
// implementation.
class ProductionEvents
{
public:
    virtual ~ProductionEvents() = default;

    // The registry the run records in, named before it is opened.
    virtual void registryChosen(const QString &display) = 0;
    // The run does not start, for these reasons; nothing was sent.
    virtual void refused(const QStringList &reasons) = 0;
    // The registry is open and the line is there: the run begins.
    virtual void started(const ProductionStart &start) = 0;
    // The first MMSI without nine digits, once a run; it is written all the same.
    virtual void unusualMmsi(qint64 mmsi) = 0;
    // No locator answered the first try of a unit; the loop keeps trying. `why`: the line's reason.
    virtual void waiting(const LinkError &why) = 0;
    // A step of a unit begins.
    virtual void stepReached(UnitStep step, const UnitReport &unit) = 0;
    // The unit on the line is one the registry records as verified: it was not programmed.
    // Said once per unit, however often the loop finds it again.
    virtual void alreadyProgrammed(const UnitReport &unit) = 0;
    // The unit ended with a result (in the registry unless `unit.registryError` says otherwise).
    virtual void unitDone(const UnitReport &unit, const ProductionTally &tally) = 0;
    // The registry failed for this unit; the run stops.
    virtual void registryFailed(const UnitReport &unit) = 0;
    // Ctrl+C (SIGINT, SIGTERM, SIGHUP) arrived; said at once. `finishingUnit`: a unit's claim
    // is made, and that unit is finished and recorded before the run stops.
    virtual void interrupted(bool finishingUnit) = 0;
    // Between units, unless the run goes on by itself: false stops the run.
    virtual bool nextUnitReady() = 0;
    // The run ends (after it started): `complete` when it made every unit it was asked for.
    virtual void finished(const ProductionTally &tally, bool complete, int exitCode) = 0;
};

// The production loop of one line: one profile into many locators, each with the lowest free
// MMSI of the registry, each unit programmed by a UnitProgrammer (claimed before its frame,
// read back, compared, recorded).
class Production : private UnitListener
{
public:
    struct Settings
    {
        UnitJob job;
        int count = 0; // verified units to make; 0: until the operator stops
        RegistryTarget registry;
        Language language = Language::English;
        QString port;    // --port; empty: every port of the machine is searched
        bool ask = true; // ask for the next locator between units (not with --yes)
        int pollIntervalMs = 500;
    };

    Production(const Settings &settings, ProductionEvents &events);
    ~Production() override;

    // The exit code: 0 when every unit tried was verified; otherwise that of the last unit that
    // failed (3, 4 or 5); 2 when the port cannot be used; 6 when the registry fails during the
    // run; 64 when the run does not start (nothing was sent); 130 after Ctrl+C.
    int run();

private:
    int prepare();
    bool waitForUnit(UnitProgrammer &programmer, Locator::Answer *answer);
    void pause(int ms);
    bool interruptRequested();
    int finish(int code);
    void stepReached(UnitStep step, const UnitReport &unit) override;

    Settings settings;
    ProductionEvents &events;
    Registry registry;
    std::unique_ptr<Link> link;
    ProductionTally tally;
    int lastFailure = 0;
    bool warnedDigits = false;
    bool acknowledged = false; // the interrupt was told
    bool claimMade = false;    // the unit in hand has its claim: it is finished before stopping
};

// The registry's state before a run, as `events` tells it: its name, then that it opens, the
// writing rows left by runs that ended without finishing their unit, the units gone after their
// frame and the next free MMSI of the job's range. False when the run cannot start: `events`
// was told why (refused), and nothing was sent. `start.stale` holds every writing row.
bool readRegistryStart(Registry &registry, const Production::Settings &settings, ProductionEvents &events,
                       ProductionStart *start);
