#pragma once

#include "protocol/localizedtext.h"
#include "registry/registrytarget.h"
#include "station/unitprogrammer.h"

#include <QDateTime>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>

class PortLink;

// Where a bay stands. A unit passes Waiting -> Present -> Programming (one step after another)
// -> Verified or Failed -> Remove, and the bay waits for the next one.
enum class BayState {
    Starting,    // the bay's thread opens its own registry connection
    PortGone,    // the port is not there: a pulled adapter, or a hot-plugged bay between units
    Waiting,     // the port is there and no unit answers yet
    Present,     // a unit answers the password check; it is about to be programmed
    Programming, // BayStatus::step says which step
    Verified,    // the unit carries its MMSI
    Failed,      // BayStatus::result and why say why
    Remove,      // the last unit is done: the bay waits until it has been taken away
    Stopped,     // the bay has ended: the station stopped, or its registry failed
};

// "waiting", "programming", ... for logs, JSON events and tests.
QString bayStateWord(BayState state);

// Why a bay is where it is, where the state alone does not say.
struct BayReason
{
    LinkError link;            // a port that is there but cannot be opened; the line's failure of a unit
    QString registry;          // the registry's own words (in the registry's language)
    qint64 programmedAs = 0;   // the unit is already programmed: the MMSI the registry records for it
    bool countReached = false; // a unit waits: the verified units and those in progress make the count
    qint64 heldMmsi = 0;       // the unit went away after its frame: the MMSI held until released

    bool isEmpty() const
    {
        return !link.isError() && registry.isEmpty() && programmedAs == 0 && !countReached && heldMmsi == 0;
    }
    // One line in either language; empty when there is nothing to say.
    QString text(Language language) const;
};

// One bay as a front end shows it; every change is a signal carrying one of these.
struct BayStatus
{
    QString port;
    BayState state = BayState::Starting;
    QDateTime since;                            // UTC, when the bay entered this state
    UnitStep step = UnitStep::CheckingPassword; // Programming: the step under way
    // The unit in the bay, or the last one (from Verified on, until the next unit answers).
    qint64 mmsi = 0;
    QString vendorSerial;
    std::optional<UnitResult> result; // Verified, Failed, Remove: how the last unit ended
    // Verified, Failed, Remove: the last step of the unit's own before its result was recorded,
    // i.e. where a failed unit failed.
    UnitStep reached = UnitStep::CheckingPassword;
    bool frameSent = false; // the last unit's frame went out: it may carry `mmsi`
    bool recorded = false;  // the registry holds the last unit's finished row
    QStringList mismatched; // the last unit's mismatched fields
    BayReason why;          // Waiting, Failed, Remove, Stopped: what there is to say about it
    QString detail;         // the same in English, for logs and JSON events
    int verified = 0;       // units this bay verified
    int failed = 0;         // units this bay ended otherwise (a unit refused as already programmed counts here)
};

// A count of verified units shared by every bay of a station: a bay takes a place before it
// programs a unit and gives it back with the result, so that the units verified and those still
// in flight never pass the count together. Thread-safe.
class UnitQuota
{
public:
    explicit UnitQuota(int count) : count(count) {} // 0: no count

    // False when the verified units and those in flight already make the count.
    bool take();
    void giveBack(bool verified);
    int verifiedUnits() const;
    bool reached() const;

private:
    mutable std::mutex mutex;
    const int count;
    int verified = 0;
    int inFlight = 0;
};

// What a bay does with every unit, and how it watches its port.
struct BaySettings
{
    UnitJob job;
    RegistryTarget registry;
    RegistryLanguage language = RegistryLanguage::English;
    // The pause between two looks at the port while the bay waits for a unit to come or to go.
    int pollMs = 200;
    // A unit counts as taken away once this many password checks in a row got no answer.
    int silentPollsForRemoval = 2;
};

// One port of a station, served by a thread of its own with its own PortLink and its own
// registry connection, so that a busy or silent port never delays another bay. run() is the
// bay's whole life and runs in that thread; stop() may be called from any thread. Every change
// of state is the signal changed(), which reaches receivers in other threads queued.
class Bay : public QObject, private UnitListener
{
    Q_OBJECT

public:
    Bay(const QString &port, const BaySettings &settings, UnitQuota &quota);
    ~Bay() override;

    QString port() const { return portName; }

    // Waits for a unit, programs it, waits until it has been taken away, and again, until
    // stop(). Call it in the bay's own thread.
    void run();

    // From any thread. A bay that waits (for a unit, for its port, for a unit to go) ends at
    // once; a unit whose frame has gone out is read back and recorded first, and no new unit
    // is started after it.
    void stop();
    bool stopping() const { return stopRequested.load(); }

signals:
    void changed(const BayStatus &status);
    // The registry could not be opened or written: the station should stop every bay.
    void registryFailed(const QString &port, const QString &error);

private:
    enum class Look { Unit, Gone, Silent, Stop };

    void stepReached(UnitStep step, const UnitReport &unit) override;
    void enter(BayState state, const BayReason &why = BayReason());
    // Sleeps up to the poll pause; false when stop() ends it.
    bool pause();

    // One password check with a single send: whether a unit answers on the port now.
    Look look(PortLink &link, Locator::Answer *answer);
    // Until a unit answers (true) or the bay stops.
    bool awaitUnit(PortLink &link, Locator::Answer *answer);
    // Until the last unit has been taken away: its port went, or it fell silent. True when
    // another unit already answers in its place (`answer` says how): one that answers a look
    // otherwise than the last unit did (`before`), or that holds another MMSI or vendor serial.
    bool awaitRemoval(PortLink &link, const UnitReport &unit, Locator::Answer before, Locator::Answer *answer);
    void finishUnit(const UnitReport &report);

    const QString portName;
    const BaySettings settings;
    UnitQuota &quota;
    BayStatus status;
    bool frameOut = false;                          // the unit being programmed has reached its write: no cancelling it
    UnitStep workStep = UnitStep::CheckingPassword; // its last step before the recording
    std::atomic<bool> stopRequested{false};
    std::mutex pauseMutex;
    std::condition_variable pauseWake;
};

Q_DECLARE_METATYPE(BayStatus)
