#pragma once

#include "operations/locator.h"
#include "tools/cli/productionlog.h"
#include "tools/cli/unitresult.h"
#include "tools/cli/verifiedwrite.h"

#include <optional>

// One unit as the production loop finished it.
struct ProductionUnit
{
    qint64 mmsi = 0;
    UnitResult result = UnitResult::ReadFailed;
    ConfigRecord record; // what was (to be) written
    QString vendorSerial;
    QString port;
    WriteOutcome outcome;   // valid once the frame was sent
    bool writeSent = false; // from here on the unit may carry the MMSI
};

// Where a run stands.
struct ProductionTally
{
    int handled = 0;  // units that ended with a result
    int verified = 0; // of them, verified
    qint64 lastVerified = -1;
};

// Why a run does not start, or stops before its next unit: nothing more is sent.
struct ProductionRefusal
{
    enum Reason {
        MmsiOutOfRange, // `mmsi` would pass 999999999
        MmsiWritten,    // the log records `mmsi` as written; `nextUnused` is the first MMSI after all it records
        LogUnusable,    // `detail` says why
    };
    Reason reason = LogUnusable;
    qint64 mmsi = 0;
    qint64 nextUnused = 0;
    QString detail;
};

// What a production run tells the world, and the one thing it asks. The loop only calls these;
// what the operator sees (lines of text, or later one JSON object per event) is up to the
// implementation.
class ProductionEvents
{
public:
    virtual ~ProductionEvents() = default;

    virtual void refused(const ProductionRefusal &refusal) = 0;
    // The first MMSI without nine digits, once a run; it is written all the same.
    virtual void unusualMmsi(qint64 mmsi) = 0;
    // No locator answered the first try of a unit; the loop keeps trying.
    virtual void waiting() = 0;
    // The unit is in the log; `tally` counts it.
    virtual void unitDone(const ProductionUnit &unit, const ProductionTally &tally) = 0;
    // The unit's row could not be made durable; the run stops.
    virtual void logFailed(const ProductionUnit &unit, const QString &error) = 0;
    // Between units, unless the run goes on by itself: false stops the run.
    virtual bool nextUnitReady() = 0;
    // The run ends (after it started): `complete` when it made every unit it was asked for.
    virtual void finished(const ProductionTally &tally, bool complete) = 0;
};

// The production loop: one profile into many locators, each with the next MMSI, each
// write read back and compared, each unit a row in the log.
class Production
{
public:
    struct Settings
    {
        ConfigRecord profile;          // every field but the MMSI and the name, which follow the unit
        bool keepVendorSerial = false; // the profile gives no vendor ID: each unit keeps its own
        qint64 firstMmsi = 0;
        int count = 0; // verified units to make; 0: until the operator stops
        QString logPath;
        QString password;
        QString portLabel; // what the search covers: the --port path or "auto"
        bool ask = true;   // ask for the next locator between units (not with --yes)
        int pollIntervalMs = 500;
    };

    Production(const Settings &settings, ProductionEvents &events);

    // The exit code: 0 when every unit tried was verified; otherwise that of the last unit that
    // failed (3, 4 or 5); 64 when the log or an MMSI refuses the run; 130 after Ctrl+C.
    int run();

private:
    // The steps of a unit, in order.
    bool prepare();
    bool mayWrite(qint64 mmsi);
    bool waitForLocator(Serial &serial, Locator::Answer *answer);
    ProductionUnit newUnit(const Serial &serial, qint64 mmsi) const;
    bool readIdentity(Serial &serial, ProductionUnit &unit);
    void writeAndReadBack(Serial &serial, ProductionUnit &unit);
    bool record(const ProductionUnit &unit);

    std::optional<ProductionUnit> programUnit(Serial &serial, qint64 mmsi);
    void refuse(ProductionRefusal::Reason reason, qint64 mmsi, const QString &detail = QString());
    int finish(int code);

    Settings settings;
    ProductionEvents &events;
    ProductionLog log;
    ProductionTally tally;
    qint64 nextMmsi = 0;
    int lastFailure = 0;
    bool warnedDigits = false;
};
