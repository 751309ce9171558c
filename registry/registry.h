#pragma once

#include "registry/processcheck.h"
#include "registry/registrytarget.h"
#include "registry/registrytext.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

class SqlSession;
enum class SqlBackend;
enum class Step;

// The state of one attempt to program a unit. The words are what the database stores and what
// an export shows.
//
//   writing       the claim is committed; the frame may be on its way. A writing row whose
//                 process is gone keeps its MMSI until an operator releases it.
//   verified      the unit holds the MMSI and read it back: the MMSI is never given again.
//   mismatch      the frame went out but the unit failed (read back other values, no answer
//   write-failed  to the write, or no read-back); the operator sets the unit aside and the
//   read-failed   MMSI goes back to the pool.
//   not-sent      the attempt ended before any byte of the write frame was sent (wrong
//                 password, no locator, port gone, no identity to keep): the MMSI goes back.
//   unit-gone     the frame went out and the unit's port went away before it was verified: the
//                 unit may carry the MMSI and is no longer in hand to be set aside, so the MMSI
//                 is kept, as for a stale writing row, until an operator releases it.
//   released      a writing or unit-gone row that an operator released, with who and why.
enum class UnitState { Writing, Verified, Mismatch, WriteFailed, ReadFailed, NotSent, Released, UnitGone };

QString unitStateWord(UnitState state);
std::optional<UnitState> unitStateFromWord(const QString &word);

struct UnitRow
{
    qint64 id = 0;
    qint64 mmsi = 0;
    UnitState state = UnitState::Writing;
    QString benchHost;
    QString benchName; // may be empty
    QString port;
    QByteArray recordJson; // the whole record sent to the unit; empty for an imported row
    QString vendorSerial;  // may be empty
    qint64 pid = 0;        // 0 for an imported row
    QDateTime started;     // UTC
    QDateTime finished;    // UTC; invalid while writing
    QStringList mismatchedFields;
    QString detail;
    std::optional<qint64> replaces; // the verified row of a unit that is being reprogrammed
    QString releasedBy;
    QString releaseReason;
};

struct ReserveRequest
{
    qint64 first = 1; // the lowest free MMSI from first to last is taken
    qint64 last = 999999999;
    QString port;
    QString benchName;
    // The record that will be written, as a JSON object, for the MMSI that was taken. Stored
    // with the claim, so that the registry holds exactly what went to the unit.
    std::function<QByteArray(qint64 mmsi)> recordFor;
    std::optional<qint64> replaces;
};

struct Reservation
{
    qint64 unitId = 0;
    qint64 mmsi = 0;
};

// A writing row, with whether its process still runs (known on its own bench only).
struct WritingRow
{
    UnitRow unit;
    bool sameHost = false;
    ProcessState process = ProcessState::Unknown;
};

struct RegistryStatus
{
    QMap<UnitState, qint64> counts; // states without rows are absent
    QList<WritingRow> writing;
    QList<UnitRow> gone;            // unit-gone rows: held until released
    std::optional<qint64> nextFree; // empty when the range is used up
};

struct ImportSummary
{
    int rows = 0;
    int verified = 0;
    int history = 0;       // rows that give no MMSI to a unit
    QStringList conflicts; // why the import was refused, one line per MMSI
};

// The production registry: the record of truth of which MMSI went to which unit. Uniqueness
// lives in the database (a claim per MMSI, a row per attempt), so that processes on one machine
// or on several machines that share a PostgreSQL server never give one MMSI to two units.
//
// Every call returns false or nothing with the reason in `error`; nothing throws. Every change
// is one transaction. An object owns its own connection and belongs to one thread.
class Registry
{
public:
    static constexpr int SchemaVersion = 2;

    explicit Registry(RegistryLanguage language = RegistryLanguage::English);
    ~Registry();
    Registry(const Registry &) = delete;
    Registry &operator=(const Registry &) = delete;

    // Opens the registry and creates or upgrades its tables. Refuses a file that is not an
    // SQLite registry and a registry made by a newer version of the tool.
    bool open(const RegistryTarget &target, QString *error);
    void close();
    bool isOpen() const { return opened; }
    // Whether open() made the tables: a new, empty registry.
    bool created() const { return madeTables; }
    QString display() const { return target.display(); }

    // Takes the lowest free MMSI from request.first to request.last and records the attempt as
    // writing. Only when this returns a reservation may the write frame be sent.
    std::optional<Reservation> reserve(const ReserveRequest &request, QString *error);
    // Ends a writing attempt. Verified keeps the claim for good and unit-gone until a release;
    // any other result frees the MMSI.
    bool finish(qint64 unitId, UnitState state, const QString &vendorSerial, const QStringList &mismatchedFields,
                const QString &detail, QString *error);
    // Frees the MMSI of a writing attempt whose process is gone, or of a unit that went away after
    // its frame. Refused for a verified MMSI and for a writing attempt whose process still runs
    // on this machine.
    bool release(qint64 mmsi, const QString &who, const QString &reason, QString *error);

    // The verified row, if any; `unit` is left empty when there is none.
    bool verifiedByMmsi(qint64 mmsi, std::optional<UnitRow> *unit, QString *error);
    // The newest verified row of the unit with this vendor serial, if any.
    bool verifiedByVendorSerial(const QString &vendorSerial, std::optional<UnitRow> *unit, QString *error);
    bool staleWriting(QList<WritingRow> *rows, QString *error);
    // Every unit-gone row: MMSIs held until an operator releases them.
    bool unitsGone(QList<UnitRow> *rows, QString *error);
    bool status(qint64 first, qint64 last, RegistryStatus *status, QString *error);

    // time_utc,mmsi,vendor_serial,port,result,mismatched_fields,bench,record: every row, or the
    // rows whose time is `since` or later when it is valid.
    bool exportCsv(const QDateTime &since, QByteArray *csv, QString *error);
    // Reads a production log of the CSV format and records all its rows, or none: a row that
    // cannot be read or a verified MMSI that the registry (or the log itself) already gives to
    // a unit refuses the whole import. `source` names the file in the imported rows.
    bool importCsv(const QByteArray &csv, const QString &source, ImportSummary *summary, QString *error);

    static constexpr const char *ExportHeader =
        "time_utc,mmsi,vendor_serial,port,result,mismatched_fields,bench,record";

private:
    bool openSqlite(QString *error);
    bool openPostgres(QString *error);
    SqlBackend sqlBackend() const;
    bool ready(QString *error) const;
    // The message for a statement that failed: the registry and the driver's words.
    QString failure(const SqlSession &session) const;
    bool write(SqlSession &session, const std::function<Step()> &body, const QString &refusal, QString *error);
    bool readUnits(const QString &where, const QVariantMap &values, QList<UnitRow> *rows, QString *error);
    // The first of those rows, or `unit` left empty when there is none.
    bool firstUnit(const QString &where, const QVariantMap &values, std::optional<UnitRow> *unit, QString *error);
    QString text(const RegistryText &entry) const { return entry.in(language); }

    RegistryLanguage language;
    QString connectionName;
    QSqlDatabase db;
    RegistryTarget target;
    bool opened = false;
    bool madeTables = false;
};
