#pragma once

#include "operations/locator.h"
#include "protocol/fields.h"
#include "protocol/record.h"
#include "registry/registry.h"
#include "serial/link.h"
#include "station/unitresult.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <optional>

// The steps of one unit, in order. A listener hears each one as it begins.
enum class UnitStep {
    CheckingPassword, // is a unit there, and does it take the password
    ReadingUnit,      // its record: the vendor serial and the MMSI it holds (same-unit guard)
    Reserving,        // the registry commits the writing row and gives the MMSI
    Writing,          // the claim is committed; the frame goes out: from here on the unit may carry the MMSI
    ReadingBack,      // the frame was acknowledged; the record is read again
    Recording,        // the registry row is finished with the result
};

// The step's word for logs, JSON events and test seams: "checking-password", "reading-unit",
// "reserving", "writing", "reading-back", "recording".
QString unitStepWord(UnitStep step);
std::optional<UnitStep> unitStepFromWord(const QString &word);

// What one unit programmer does with each unit. Plain values: a bay copies it into its thread.
struct UnitJob
{
    ConfigRecord profile;          // every field but the MMSI and the name, which follow the unit
    bool keepVendorSerial = false; // the profile gives no vendor fields: each unit keeps its own
    QString password;              // at most six digits
    qint64 firstMmsi = 1;          // the registry gives the lowest free MMSI from first to last
    qint64 lastMmsi = 999999999;
    QString benchName;      // optional, stored with every row
    bool reprogram = false; // program a unit the registry records as verified; the new row replaces the old
};

// One unit as the programmer left it.
struct UnitReport
{
    UnitResult result = UnitResult::NoLocator;
    UnitStep reached = UnitStep::CheckingPassword; // the last step that began
    qint64 mmsi = 0;                               // the reserved MMSI; 0 before the reservation
    qint64 unitId = 0;                             // the registry row; 0 when none was made
    ConfigRecord found;                            // the unit as read before the write (from ReadingUnit on)
    ConfigRecord record;                           // what was (to be) written
    ConfigRecord expected;                         // what a faithful unit gives back
    ConfigRecord readBack;                         // valid for Verified and Mismatch
    QVector<Field> mismatched;
    bool portChanged = false; // the read-back came from another port than the write's
    QString readBackPort;     // the port that answered the read-back
    QString vendorSerial;     // "VID-model-serial" of the unit, once known
    QString port;             // the port the unit answered on
    bool frameSent = false;   // the write frame may have reached the unit
    LinkError linkError;      // why the line failed, where it did
    // AlreadyProgrammed: the verified row that refused the unit. With reprogram: the row replaced.
    std::optional<UnitRow> programmedBefore;
    bool recorded = false; // the registry holds the finished row
    QString registryError; // why the registry failed (RegistryFailed, or recorded == false after the frame)

    // The fields that differ, with "port" when the read-back came from another port: the
    // registry row's mismatched_fields.
    QStringList mismatchedKeys() const;
    // The registry row's detail: the result's word for a unit that got nothing, and what the
    // line said where it failed.
    QString detail() const;
};

// Hears a unit's progress. Called in the programmer's thread, synchronously: a listener that
// crosses threads queues what it hears (a bay emits signals).
class UnitListener
{
public:
    virtual ~UnitListener() = default;
    // `unit` holds what is known so far (port, identity, MMSI once reserved).
    virtual void stepReached(UnitStep step, const UnitReport &unit) = 0;
};

// The production of ONE unit on a line, below any front end: password check, read the unit
// (identity, same-unit guard), reserve the MMSI in the registry (write-ahead row, writing),
// write the frame, read back, compare, finish the row. Prints nothing; owns no global state.
// One object per thread, with that thread's own Link and Registry, both of which outlive it.
//
// The cancellation predicate is asked between steps, and the programmer makes it the link's
// cancellation hook (replacing any other) while it lives: once it reports true, nothing more
// goes out before the frame, a waiting exchange ends, and a unit whose claim was made is
// finished as not-sent. Once the frame is on its way, the unit is read back and recorded
// whatever the predicate says: a unit that may carry its MMSI is never left unrecorded.
class UnitProgrammer
{
public:
    UnitProgrammer(Link &link, Registry &registry, const UnitJob &job);
    ~UnitProgrammer();
    UnitProgrammer(const UnitProgrammer &) = delete;
    UnitProgrammer &operator=(const UnitProgrammer &) = delete;

    void setListener(UnitListener *listener) { this->listener = listener; }
    void setCancelled(std::function<bool()> cancelled) { cancelHook = std::move(cancelled); }
    const UnitJob &unitJob() const { return job; }

    // The password check only: whether a unit answers on the line now. NotFound leaves the
    // link's error() with the reason. Used to wait for a unit, and to see that it has gone.
    Locator::Answer probe();

    // Programs the unit on the line, from the password check to the finished registry row.
    // `passwordChecked`: probe() has just found the unit and it took the password, so the
    // check is not sent again. The result is also returned when nothing answered (NoLocator)
    // or the unit was refused before any claim; `recorded` tells whether a row was finished.
    //
    // Rows made: a unit that fails before its frame (wrong password, no identity, unreadable,
    // port gone, interrupted after its claim) is a not-sent row with the result's word as its
    // detail; one whose frame went out is verified, mismatch, write-failed or read-failed, or
    // unit-gone when its port went away before it was verified (the MMSI stays held).
    // NoLocator, AlreadyProgrammed, RegistryFailed and an interruption before the claim make no
    // row: nothing was done to a unit.
    UnitReport program(bool passwordChecked = false);

    // The unit's vendor serial as the registry stores it: "VID-model-serial".
    static QString vendorSerial(const ConfigRecord &record);

private:
    bool cancelled() const { return cancelHook && cancelHook(); }
    void reach(UnitStep step, UnitReport &unit);
    bool readUnit(UnitReport &unit);
    bool guard(UnitReport &unit);
    bool reserve(UnitReport &unit, qint64 *mmsi);
    void writeAndReadBack(UnitReport &unit);
    void finishRow(UnitReport &unit);
    void recordNotSent(UnitReport &unit, UnitResult result);
    ConfigRecord recordFor(const UnitReport &unit, qint64 mmsi) const;

    Link &link;
    Registry &registry;
    UnitJob job;
    UnitListener *listener = nullptr;
    std::function<bool()> cancelHook;
    bool frameStarted = false;
};
