/*
 * Keeps an MMSI registry in SQLite or PostgreSQL. The units table holds one row per programming
 * attempt, and the claims table ties each MMSI in use to one unit. reserve takes the lowest free
 * MMSI of a range and records a 'writing' attempt with its claim. finish gives the attempt its
 * final state: it keeps the claim for verified or unit-gone and deletes it otherwise. release
 * frees the MMSIs of attempts whose bench has stopped. Each change is a body run by
 * runTransaction, which the body steers with Commit, Retry, Refused or Failed; open must succeed
 * first.
 */
#include "registry/registry.h"

#include "registry/csvlog.h"
#include "registry/schema.h"
#include "registry/sqlitefile.h"
#include "registry/sqlsession.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QMultiMap>
#include <QSqlQuery>
#include <QSysInfo>
#include <QThread>
#include <QVariant>

namespace {

using namespace RegistryTexts;

// The largest nine-digit number. reserve and status refuse ranges that go beyond it.
constexpr qint64 LargestMmsi = 999999999;
// How long one statement waits for another process's write lock on SQLite.
constexpr int BusyTimeoutMs = 10000;
// The total time openSqlite keeps retrying the switch to WAL while the file is contended. Tries
// come every 10 ms, so there are at most about 3000 of them.
constexpr qint64 OpenBudgetMs = 30000;
// importCsv's refusal lists at most this many conflicts, then "... (N)" with the total.
constexpr int ConflictsShown = 10;

// A claim for an MMSI that may already hold one: the first claim stands.
const QString InsertClaim =
    QStringLiteral("INSERT INTO claims (mmsi, unit_id) VALUES (:mmsi, :unit) ON CONFLICT (mmsi) DO NOTHING");

struct StateName
{
    UnitState state;
    const char *word;
};

// The stored word for each unit state; one table serves both directions. A state or word that is
// not listed converts to nothing.
constexpr StateName StateNames[] = {
    {UnitState::Writing, "writing"},          {UnitState::Verified, "verified"},      {UnitState::Mismatch, "mismatch"},
    {UnitState::WriteFailed, "write-failed"}, {UnitState::ReadFailed, "read-failed"}, {UnitState::NotSent, "not-sent"},
    {UnitState::Released, "released"},        {UnitState::UnitGone, "unit-gone"},
};

// Stored times are UTC ISO 8601 with milliseconds, a form that parseUtcTime reads back.
QString utcText(const QDateTime &time)
{
    return time.toUTC().toString(Qt::ISODateWithMs);
}

QString nowText()
{
    return utcText(QDateTime::currentDateTimeUtc());
}

// An empty text becomes a null QString, which binds as SQL NULL (see below). A column bound this
// way holds either NULL or a non-empty text.
QVariant textOrNull(const QString &text)
{
    return text.isEmpty() ? QVariant(QString()) : QVariant(text);
}

// A null QString (an empty join, a default argument) binds as SQL NULL; these columns hold text.
QVariant textNotNull(const QString &text)
{
    return text.isNull() ? QVariant(QStringLiteral("")) : QVariant(text);
}

// Stored as bench_host by reserve and importCsv. writingRow compares against it to decide whether
// the row's process can be checked from here.
QString thisHost()
{
    return QSysInfo::machineHostName();
}

// The log's words for attempts that sent nothing to the unit.
std::optional<UnitState> stateOfLogResult(const QString &result)
{
    // The other four result words are state words as well, so each result that the log reader
    // accepts maps to a state.
    if (result == QLatin1String("wrong-password") || result == QLatin1String("no-identity"))
        return UnitState::NotSent;
    return unitStateFromWord(result);
}

UnitRow readUnit(const QSqlQuery &query)
{
    UnitRow row;
    row.id = query.value(0).toLongLong();
    row.mmsi = query.value(1).toLongLong();
    // A state word that is not in StateNames reads as Writing.
    row.state = unitStateFromWord(query.value(2).toString()).value_or(UnitState::Writing);
    row.benchHost = query.value(3).toString();
    row.benchName = query.value(4).toString();
    row.port = query.value(5).toString();
    row.recordJson = query.value(6).toString().toUtf8();
    row.vendorSerial = query.value(7).toString();
    row.pid = query.value(8).toLongLong();
    // A time that parseUtcTime cannot read leaves an invalid QDateTime; an empty finished_utc does
    // this.
    row.started = ProductionLogCsv::parseUtcTime(query.value(9).toString());
    row.finished = ProductionLogCsv::parseUtcTime(query.value(10).toString());
    row.mismatchedFields = query.value(11).toString().split(QLatin1Char(';'), Qt::SkipEmptyParts);
    row.detail = query.value(12).toString();
    // `replaces` is set only when the column is not NULL.
    if (!query.value(13).isNull())
        row.replaces = query.value(13).toLongLong();
    row.releasedBy = query.value(14).toString();
    row.releaseReason = query.value(15).toString();
    return row;
}

// A process on another host cannot be checked, so its state is Unknown. release is blocked only by
// a live process on this host.
WritingRow writingRow(const UnitRow &unit)
{
    WritingRow row;
    row.unit = unit;
    row.sameHost = unit.benchHost == thisHost();
    row.process = row.sameHost ? localProcessState(unit.pid, unit.started) : ProcessState::Unknown;
    return row;
}

// The lowest MMSI from `from` to `last` without a claim: `from` itself, or after the first claim
// from there whose successor is unclaimed. One statement, so that on PostgreSQL both looks see
// the same moment: a claim freed between two statements would make the range look used up.
bool lowestUnclaimed(SqlSession &session, qint64 from, qint64 last, std::optional<qint64> *found)
{
    found->reset();
    // Example: claims 5, 6 and 8, from 5, last 10. 5 is claimed, 5+1 is claimed, but 6+1 is not,
    // so the result is 7. With claims 5, 6 and 7 and last 7, c must be below 7, and neither 5 nor
    // 6 has a free successor: the result is NULL and the range is used up. Requiring c < last
    // keeps the result at or below `last`.
    QSqlQuery query = session.prepare(
        QStringLiteral("SELECT CASE WHEN EXISTS (SELECT 1 FROM claims WHERE mmsi = :from1) THEN "
                       "(SELECT c.mmsi + 1 FROM claims c WHERE c.mmsi >= :from2 AND c.mmsi < :last "
                       "AND NOT EXISTS (SELECT 1 FROM claims d WHERE d.mmsi = c.mmsi + 1) ORDER BY c.mmsi LIMIT 1) "
                       "ELSE :from3 END"));
    // Each placeholder name appears only once in the statement, so `from` is bound under three
    // names.
    query.bindValue(QStringLiteral(":from1"), from);
    query.bindValue(QStringLiteral(":from2"), from);
    query.bindValue(QStringLiteral(":last"), last);
    query.bindValue(QStringLiteral(":from3"), from);
    if (!session.first(query))
        return false;
    // NULL means no free MMSI from `from` up; `found` stays empty and the call still succeeds.
    if (!query.value(0).isNull())
        *found = query.value(0).toLongLong();
    return true;
}

// A writing, unit-gone or verified row for `mmsi`. Every such row has a claim unless the claims were
// edited by hand; the allocation looks here too so that such an edit never frees an MMSI.
// `lock` holds the row until the transaction ends (PostgreSQL), so that it cannot be finished
// between this look and a claim made for it.
bool holderOf(SqlSession &session, qint64 mmsi, bool lock, std::optional<qint64> *unitId)
{
    unitId->reset();
    QSqlQuery query = session.prepare(
        QStringLiteral(
            "SELECT id FROM units WHERE mmsi = :mmsi AND state IN ('writing', 'unit-gone', 'verified') ORDER BY id "
            "LIMIT 1") +
        (lock && session.backend == SqlBackend::Postgres ? QStringLiteral(" FOR UPDATE") : QString()));
    query.bindValue(QStringLiteral(":mmsi"), mmsi);
    if (session.first(query)) {
        *unitId = query.value(0).toLongLong();
        return true;
    }
    // No row means no holder and still returns true. Only a database error returns false.
    return !session.lastError().isValid();
}

// The lowest MMSI from `from` to `last` that no unit holds. With `repair`, a holder found
// without its claim gets it back.
bool lowestFree(SqlSession &session, qint64 from, qint64 last, bool repair, std::optional<qint64> *found)
{
    // Alternates two looks: the lowest unclaimed MMSI, then whether a unit row still holds it.
    // Example: claims 1 to 3 and a verified unit at 4 with no claim, range 1 to 9. Candidate 4 is
    // held, so with `repair` its claim is inserted, and the search goes on from 5, which is
    // returned. The call returns true with `found` empty when the range is used up.
    found->reset();
    while (from <= last) {
        std::optional<qint64> candidate;
        if (!lowestUnclaimed(session, from, last, &candidate))
            return false;
        if (!candidate)
            return true;
        std::optional<qint64> holder;
        if (!holderOf(session, *candidate, repair, &holder))
            return false;
        if (!holder) {
            *found = candidate;
            return true;
        }
        // Without `repair`, as in status's read transaction, nothing is written and the held
        // candidate is only skipped.
        if (repair) {
            QSqlQuery claim = session.prepare(InsertClaim);
            claim.bindValue(QStringLiteral(":mmsi"), *candidate);
            claim.bindValue(QStringLiteral(":unit"), *holder);
            if (!session.exec(claim))
                return false;
        }
        from = *candidate + 1;
    }
    return true;
}

bool selectUnits(SqlSession &session, const QString &where, const QVariantMap &values, QList<UnitRow> *rows)
{
    rows->clear();
    // `where` is pasted into the statement text. Callers pass fixed clauses and put every value in
    // `values`, which is bound by name.
    QSqlQuery query = session.prepare(QStringLiteral("SELECT %1 FROM units %2").arg(UnitColumns, where));
    for (auto it = values.begin(); it != values.end(); ++it)
        query.bindValue(it.key(), it.value());
    if (!session.exec(query))
        return false;
    while (session.next(query))
        rows->append(readUnit(query));
    // An error while stepping through the rows also fails the call.
    return !query.lastError().isValid();
}

// Gives each Registry its own connection name, so that two registries in one program do not share
// a QSqlDatabase connection.
QAtomicInteger<quint64> connectionCounter;

} // namespace

// A state not in StateNames gives an empty QString.
QString unitStateWord(UnitState state)
{
    for (const StateName &name : StateNames) {
        if (name.state == state)
            return QLatin1String(name.word);
    }
    return {};
}

std::optional<UnitState> unitStateFromWord(const QString &word)
{
    for (const StateName &name : StateNames) {
        if (word == QLatin1String(name.word))
            return name.state;
    }
    return std::nullopt;
}

Registry::Registry(RegistryLanguage language)
    : language(language), connectionName(QStringLiteral("tidemark-registry-%1").arg(++connectionCounter))
{
}

Registry::~Registry()
{
    close();
}

// Each step checks first, so close works on a registry that was never opened and can be called
// again.
void Registry::close()
{
    if (db.isValid())
        db.close();
    // The member handle is dropped before removeDatabase, so no QSqlDatabase copy of the
    // connection remains when Qt removes it.
    db = QSqlDatabase();
    if (QSqlDatabase::contains(connectionName))
        QSqlDatabase::removeDatabase(connectionName);
    opened = false;
    madeTables = false;
}

// Closes any earlier connection first, so a Registry can be reopened on another target. Any
// failure after the connection is added closes it again, and isOpen stays false.
bool Registry::open(const RegistryTarget &where, QString *error)
{
    close();
    target = where;
    const bool sqlite = where.kind == RegistryTarget::Kind::Sqlite;
    const QString driver = sqlite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL");
    // The message names the missing driver and the package that provides it.
    if (!QSqlDatabase::isDriverAvailable(driver)) {
        *error = text(NoDriver).arg(driver,
                                    sqlite ? QStringLiteral("libqt5sql5-sqlite") : QStringLiteral("libqt5sql5-psql"));
        return false;
    }
    if (sqlite && !checkSqliteFile(where.path, where.createDirectory, error, language))
        return false;
    db = QSqlDatabase::addDatabase(driver, connectionName);
    if (!(sqlite ? openSqlite(error) : openPostgres(error))) {
        close();
        return false;
    }
    SchemaResult schema;
    QString cause;
    {
        SqlSession session(db, sqlBackend());
        schema = prepareSchema(session, SchemaVersion, display(), language);
        cause = failure(session);
    }
    if (!schema.ok) {
        *error = !schema.error.isEmpty() ? schema.error : cause;
        close();
        return false;
    }
    opened = true;
    // Records whether prepareSchema created the tables during this open.
    madeTables = schema.created;
    return true;
}

// The busy timeout makes each statement wait up to 10 s for another process's lock. synchronous
// and foreign_keys are connection settings in SQLite, so they are set on every open.
bool Registry::openSqlite(QString *error)
{
    db.setDatabaseName(target.path);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(BusyTimeoutMs));
    if (!db.open()) {
        *error = text(CannotOpen).arg(target.path, db.lastError().text().trimmed());
        return false;
    }
    SqlSession session(db, SqlBackend::Sqlite);
    // Switching a new file to WAL needs the whole file for a moment: a second process that
    // opens the same new registry may find it locked, beyond the busy timeout's reach.
    QElapsedTimer clock;
    clock.start();
    QString mode;
    // Only a contended failure is retried, every 10 ms until 30 s have passed. Any other failure
    // ends the open with the database's message.
    for (;;) {
        QSqlQuery query = session.prepare(QStringLiteral("PRAGMA journal_mode = WAL"));
        if (session.first(query)) {
            mode = query.value(0).toString();
            break;
        }
        if (!session.contended() || clock.elapsed() > OpenBudgetMs) {
            *error = text(CannotOpen).arg(target.path, session.lastError().text().trimmed());
            return false;
        }
        QThread::msleep(10);
    }
    if (mode.compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0) {
        *error = text(NoWal).arg(target.path, mode);
        return false;
    }
    // FULL: a commit is on the disk, WAL and all, before it returns; a claim survives a power cut.
    if (!session.exec(QStringLiteral("PRAGMA synchronous = FULL")) ||
        !session.exec(QStringLiteral("PRAGMA foreign_keys = ON"))) {
        *error = text(CannotOpen).arg(target.path, session.lastError().text().trimmed());
        return false;
    }
    return true;
}

bool Registry::openPostgres(QString *error)
{
    // Host, port and user are set only when given; otherwise the driver's defaults apply.
    if (!target.host.isEmpty())
        db.setHostName(target.host);
    if (target.port > 0)
        db.setPort(target.port);
    if (!target.user.isEmpty())
        db.setUserName(target.user);
    db.setDatabaseName(target.databaseName);
    db.setConnectOptions(target.postgresOptions());
    if (!db.open()) {
        *error = text(CannotOpen).arg(display(), db.lastError().text().trimmed());
        return false;
    }
    // The server's notices ("relation already exists, skipping") are not for the operator.
    QSqlQuery quiet(db);
    // This setting lasts for the session, so it is made after each open.
    if (!quiet.exec(QStringLiteral("SET client_min_messages TO WARNING"))) {
        *error = text(CannotOpen).arg(display(), quiet.lastError().text().trimmed());
        return false;
    }
    return true;
}

SqlBackend Registry::sqlBackend() const
{
    return target.kind == RegistryTarget::Kind::Postgres ? SqlBackend::Postgres : SqlBackend::Sqlite;
}

bool Registry::ready(QString *error) const
{
    if (isOpen())
        return true;
    *error = text(NotOpen);
    return false;
}

// When no error is recorded, Busy is still reported with "-" as the cause. A contended error gives
// Busy and any other gives Failed, each with the target's display text.
QString Registry::failure(const SqlSession &session) const
{
    const QSqlError &cause = session.lastError();
    if (!cause.isValid())
        return text(Busy).arg(display(), QStringLiteral("-"));
    return (session.contended() ? text(Busy) : text(Failed)).arg(display(), cause.text().trimmed());
}

// The body can run more than once. Each pass checks the replaced unit, finds the lowest free MMSI
// (restoring missing claims of holders), builds the record for it, and inserts a 'writing' unit
// and then its claim.
std::optional<Reservation> Registry::reserve(const ReserveRequest &request, QString *error)
{
    if (!ready(error))
        return std::nullopt;
    // For example, a first of 0, a last of 1000000000, or first above last is refused before any
    // database work.
    if (request.first < 1 || request.last > LargestMmsi || request.first > request.last) {
        *error = text(BadRange).arg(request.first).arg(request.last);
        return std::nullopt;
    }
    SqlSession session(db, sqlBackend());
    Reservation reservation;
    QString refusal;
    const auto body = [&]() -> Step {
        // A replacement may only name a unit that is verified.
        if (request.replaces) {
            QSqlQuery replaced =
                session.prepare(QStringLiteral("SELECT 1 FROM units WHERE id = :id AND state = 'verified'"));
            replaced.bindValue(QStringLiteral(":id"), *request.replaces);
            if (!session.first(replaced)) {
                if (session.lastError().isValid())
                    return Step::Failed;
                refusal = text(ReplacesNotVerified).arg(*request.replaces);
                return Step::Refused;
            }
        }
        std::optional<qint64> mmsi;
        if (!lowestFree(session, request.first, request.last, true, &mmsi))
            return Step::Failed;
        if (!mmsi) {
            refusal = text(RangeUsedUp).arg(request.first).arg(request.last);
            return Step::Refused;
        }
        // recordFor is called with the chosen MMSI on every pass, since a retry can choose another
        // one. An empty record is stored as NULL, and any other record must be a JSON object:
        // "[1]" is refused with NotAnObject.
        const QByteArray record = request.recordFor ? request.recordFor(*mmsi) : QByteArray();
        if (!record.isEmpty()) {
            QJsonParseError parseError;
            const QJsonDocument document = QJsonDocument::fromJson(record, &parseError);
            if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
                refusal = text(RecordNotObject)
                              .arg(parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                                                : text(NotAnObject));
                return Step::Refused;
            }
        }
        QSqlQuery unit = session.prepare(QStringLiteral(
            "INSERT INTO units (mmsi, state, bench_host, bench_name, port, record_json, pid, started_utc, replaces) "
            "VALUES (:mmsi, 'writing', :host, :bench, :port, :record, :pid, :started, :replaces) RETURNING id"));
        unit.bindValue(QStringLiteral(":mmsi"), *mmsi);
        unit.bindValue(QStringLiteral(":host"), textNotNull(thisHost()));
        unit.bindValue(QStringLiteral(":bench"), textOrNull(request.benchName));
        unit.bindValue(QStringLiteral(":port"), textNotNull(request.port));
        unit.bindValue(QStringLiteral(":record"), textOrNull(QString::fromUtf8(record)));
        // The process id and start time let localProcessState tell later whether this attempt's
        // process still runs.
        unit.bindValue(QStringLiteral(":pid"), QCoreApplication::applicationPid());
        unit.bindValue(QStringLiteral(":started"), nowText());
        unit.bindValue(QStringLiteral(":replaces"), request.replaces ? QVariant(*request.replaces) : QVariant());
        if (!session.first(unit))
            return Step::Failed;
        reservation = {unit.value(0).toLongLong(), *mmsi};
        // Ends the insert's result before the claim statement runs on the same connection.
        unit.finish();
        QSqlQuery claim = session.prepare(InsertClaim);
        claim.bindValue(QStringLiteral(":mmsi"), *mmsi);
        claim.bindValue(QStringLiteral(":unit"), reservation.unitId);
        if (!session.exec(claim))
            return Step::Failed;
        // Another process claimed this MMSI between the look and the insert (PostgreSQL; SQLite
        // writers are queued): start again, from a fresh look at the claims.
        return claim.numRowsAffected() == 1 ? Step::Commit : Step::Retry;
    };
    if (!write(session, body, refusal, error))
        return std::nullopt;
    return reservation;
}

bool Registry::finish(qint64 unitId, UnitState state, const QString &vendorSerial, const QStringList &mismatchedFields,
                      const QString &detail, QString *error)
{
    if (!ready(error))
        return false;
    // Only a final state can be given: Writing and Released are refused before any database work.
    if (state == UnitState::Writing || state == UnitState::Released) {
        *error = text(NotFinalState).arg(unitStateWord(state));
        return false;
    }
    SqlSession session(db, sqlBackend());
    QString refusal;
    const auto body = [&]() -> Step {
        QSqlQuery current = session.prepare(QStringLiteral("SELECT mmsi, state FROM units WHERE id = :id"));
        current.bindValue(QStringLiteral(":id"), unitId);
        if (!session.first(current)) {
            if (session.lastError().isValid())
                return Step::Failed;
            refusal = text(NoSuchUnit).arg(unitId);
            return Step::Refused;
        }
        const qint64 mmsi = current.value(0).toLongLong();
        const QString was = current.value(1).toString();
        current.finish();
        // A released attempt's MMSI may be on another unit by now: this unit must not keep it.
        if (was != QLatin1String("writing")) {
            refusal = text(NotWriting).arg(unitId).arg(mmsi).arg(was);
            return Step::Refused;
        }
        QSqlQuery update = session.prepare(QStringLiteral(
            "UPDATE units SET state = :state, vendor_serial = :serial, mismatched_fields = :fields, detail = :detail, "
            "finished_utc = :finished WHERE id = :id AND state = 'writing'"));
        update.bindValue(QStringLiteral(":state"), unitStateWord(state));
        update.bindValue(QStringLiteral(":serial"), textOrNull(vendorSerial));
        update.bindValue(QStringLiteral(":fields"), textNotNull(mismatchedFields.join(QLatin1Char(';'))));
        update.bindValue(QStringLiteral(":detail"), textNotNull(detail));
        update.bindValue(QStringLiteral(":finished"), nowText());
        update.bindValue(QStringLiteral(":id"), unitId);
        if (!session.exec(update))
            return Step::Failed;
        if (update.numRowsAffected() != 1) // released by another bench since the look: look again
            return Step::Retry;
        // Mismatch, WriteFailed, ReadFailed and NotSent delete this unit's claim and free the MMSI
        // for the next reserve. A claim held under another unit id is left alone.
        QSqlQuery claim =
            session.prepare(state == UnitState::Verified || state == UnitState::UnitGone
                                // Kept for good, or until released; put back if it went missing.
                                ? InsertClaim
                                : QStringLiteral("DELETE FROM claims WHERE mmsi = :mmsi AND unit_id = :unit"));
        claim.bindValue(QStringLiteral(":mmsi"), mmsi);
        claim.bindValue(QStringLiteral(":unit"), unitId);
        return session.exec(claim) ? Step::Commit : Step::Failed;
    };
    return write(session, body, refusal, error);
}

// Runs one writing transaction; false with the refusal, or the database's failure, in `error`.
bool Registry::write(SqlSession &session, const std::function<Step()> &body, const QString &refusal, QString *error)
{
    switch (runTransaction(session, TransactionMode::Write, body)) {
    case TransactionOutcome::Committed:
        return true;
    case TransactionOutcome::Refused:
        *error = refusal;
        return false;
    // A database failure falls through to the text built by failure().
    case TransactionOutcome::Failed:
        break;
    }
    *error = failure(session);
    return false;
}

bool Registry::release(qint64 mmsi, const QString &who, const QString &reason, QString *error)
{
    if (!ready(error))
        return false;
    // Both texts are needed and are stored trimmed, so a blank name or reason is refused.
    if (who.trimmed().isEmpty() || reason.trimmed().isEmpty()) {
        *error = text(ReleaseNeedsReason);
        return false;
    }
    SqlSession session(db, sqlBackend());
    QString refusal;
    const auto body = [&]() -> Step {
        QList<UnitRow> rows;
        // Looks at every row that holds the MMSI: writing, unit-gone and verified.
        if (!selectUnits(
                session,
                QStringLiteral("WHERE mmsi = :mmsi AND state IN ('writing', 'unit-gone', 'verified') ORDER BY id"),
                {{QStringLiteral(":mmsi"), mmsi}}, &rows))
            return Step::Failed;
        // Any verified row refuses the whole release before anything changes, and so does an empty
        // list.
        for (const UnitRow &row : rows) {
            if (row.state == UnitState::Verified) {
                refusal = text(ReleaseVerified).arg(mmsi).arg(row.id);
                return Step::Refused;
            }
        }
        if (rows.isEmpty()) {
            refusal = text(ReleaseNothing).arg(mmsi);
            return Step::Refused;
        }
        for (const UnitRow &row : rows) {
            // A unit-gone row is finished: its bench may well run on, without the unit.
            if (row.state != UnitState::Writing)
                continue;
            const WritingRow writing = writingRow(row);
            // Only a live process on this host blocks the release. A row from another host
            // (Unknown) or a gone process is released.
            if (writing.sameHost && writing.process == ProcessState::Alive) {
                refusal = text(ReleaseAlive).arg(row.pid).arg(row.benchHost).arg(mmsi);
                return Step::Refused;
            }
        }
        for (const UnitRow &row : rows) {
            QSqlQuery update = session.prepare(
                // A unit-gone row keeps the time its unit went away.
                QStringLiteral("UPDATE units SET state = 'released', released_by = :who, release_reason = :reason, "
                               "finished_utc = COALESCE(finished_utc, :finished) WHERE id = :id AND state IN "
                               "('writing', 'unit-gone')"));
            update.bindValue(QStringLiteral(":who"), who.trimmed());
            update.bindValue(QStringLiteral(":reason"), reason.trimmed());
            update.bindValue(QStringLiteral(":finished"), nowText());
            update.bindValue(QStringLiteral(":id"), row.id);
            if (!session.exec(update))
                return Step::Failed;
            // Finished by its own bench since the look (it may be verified now): look again.
            if (update.numRowsAffected() != 1)
                return Step::Retry;
            // Only this attempt's claim: a claim of the MMSI's next holder is not this one's to free.
            QSqlQuery claim =
                session.prepare(QStringLiteral("DELETE FROM claims WHERE mmsi = :mmsi AND unit_id = :unit"));
            claim.bindValue(QStringLiteral(":mmsi"), mmsi);
            claim.bindValue(QStringLiteral(":unit"), row.id);
            if (!session.exec(claim))
                return Step::Failed;
        }
        // Every row and its claim changed in this pass commit together.
        return Step::Commit;
    };
    return write(session, body, refusal, error);
}

// The read runs as a read transaction; on failure, `error` gets failure()'s text.
bool Registry::readUnits(const QString &where, const QVariantMap &values, QList<UnitRow> *rows, QString *error)
{
    if (!ready(error))
        return false;
    SqlSession session(db, sqlBackend());
    const auto body = [&]() { return selectUnits(session, where, values, rows) ? Step::Commit : Step::Failed; };
    if (runTransaction(session, TransactionMode::Read, body) == TransactionOutcome::Committed)
        return true;
    *error = failure(session);
    return false;
}

// Returns true with `unit` empty when no row matches.
bool Registry::firstUnit(const QString &where, const QVariantMap &values, std::optional<UnitRow> *unit, QString *error)
{
    unit->reset();
    QList<UnitRow> rows;
    if (!readUnits(where, values, &rows, error))
        return false;
    if (!rows.isEmpty())
        *unit = rows.first();
    return true;
}

bool Registry::verifiedByMmsi(qint64 mmsi, std::optional<UnitRow> *unit, QString *error)
{
    return firstUnit(QStringLiteral("WHERE mmsi = :mmsi AND state = 'verified'"), {{QStringLiteral(":mmsi"), mmsi}},
                     unit, error);
}

bool Registry::verifiedByVendorSerial(const QString &vendorSerial, std::optional<UnitRow> *unit, QString *error)
{
    // An empty serial matches nothing and runs no query, but a registry that is not open is still
    // reported.
    if (vendorSerial.isEmpty()) {
        unit->reset();
        return ready(error);
    }
    // Takes the newest matching unit, the one with the highest id.
    return firstUnit(QStringLiteral("WHERE vendor_serial = :serial AND state = 'verified' ORDER BY id DESC LIMIT 1"),
                     {{QStringLiteral(":serial"), vendorSerial}}, unit, error);
}

// Every writing row is returned with its process state; nothing is filtered out by that state.
bool Registry::staleWriting(QList<WritingRow> *rows, QString *error)
{
    rows->clear();
    QList<UnitRow> units;
    if (!readUnits(QStringLiteral("WHERE state = 'writing' ORDER BY id"), {}, &units, error))
        return false;
    for (const UnitRow &unit : units)
        rows->append(writingRow(unit));
    return true;
}

bool Registry::unitsGone(QList<UnitRow> *rows, QString *error)
{
    return readUnits(QStringLiteral("WHERE state = 'unit-gone' ORDER BY id"), {}, rows, error);
}

bool Registry::status(qint64 first, qint64 last, RegistryStatus *out, QString *error)
{
    *out = RegistryStatus();
    if (!ready(error))
        return false;
    if (first < 1 || last > LargestMmsi || first > last) {
        *error = text(BadRange).arg(first).arg(last);
        return false;
    }
    SqlSession session(db, sqlBackend());
    // The body may run again, so `out` is reset on each pass.
    const auto body = [&]() -> Step {
        *out = RegistryStatus();
        QSqlQuery counts = session.prepare(
            QStringLiteral("SELECT state, COUNT(*) FROM units WHERE mmsi BETWEEN :first AND :last GROUP BY state"));
        counts.bindValue(QStringLiteral(":first"), first);
        counts.bindValue(QStringLiteral(":last"), last);
        if (!session.exec(counts))
            return Step::Failed;
        while (session.next(counts)) {
            // Counts under a state word that is not listed are skipped.
            if (const std::optional<UnitState> state = unitStateFromWord(counts.value(0).toString()))
                out->counts.insert(*state, counts.value(1).toLongLong());
        }
        if (counts.lastError().isValid())
            return Step::Failed;
        counts.finish();
        QList<UnitRow> writing;
        if (!selectUnits(session,
                         QStringLiteral("WHERE state = 'writing' AND mmsi BETWEEN :first AND :last ORDER BY id"),
                         {{QStringLiteral(":first"), first}, {QStringLiteral(":last"), last}}, &writing))
            return Step::Failed;
        for (const UnitRow &unit : writing)
            out->writing.append(writingRow(unit));
        if (!selectUnits(session,
                         QStringLiteral("WHERE state = 'unit-gone' AND mmsi BETWEEN :first AND :last ORDER BY id"),
                         {{QStringLiteral(":first"), first}, {QStringLiteral(":last"), last}}, &out->gone))
            return Step::Failed;
        // Runs without repair, so this read transaction writes nothing. nextFree stays empty when
        // the range is used up.
        return lowestFree(session, first, last, false, &out->nextFree) ? Step::Commit : Step::Failed;
    };
    if (runTransaction(session, TransactionMode::Read, body) == TransactionOutcome::Committed)
        return true;
    *error = failure(session);
    return false;
}

bool Registry::exportCsv(const QDateTime &since, QByteArray *csv, QString *error)
{
    csv->clear();
    QList<UnitRow> units;
    // An invalid `since` exports every unit. Otherwise a unit qualifies by its finish time, or by
    // its start time if it is unfinished, with `since` given in the utcText form this file stores.
    const bool all = !since.isValid();
    if (!readUnits(all ? QStringLiteral("ORDER BY id")
                       : QStringLiteral("WHERE COALESCE(finished_utc, started_utc) >= :since ORDER BY id"),
                   all ? QVariantMap() : QVariantMap{{QStringLiteral(":since"), utcText(since)}}, &units, error))
        return false;
    *csv = QByteArray(ExportHeader) + '\n';
    for (const UnitRow &unit : units) {
        // The bench column is the host alone, or host/name when a bench name was recorded.
        const QDateTime time = unit.finished.isValid() ? unit.finished : unit.started;
        const QString bench =
            unit.benchName.isEmpty() ? unit.benchHost : unit.benchHost + QLatin1Char('/') + unit.benchName;
        *csv += Csv::line({utcText(time), QString::number(unit.mmsi), unit.vendorSerial, unit.port,
                           unitStateWord(unit.state), unit.mismatchedFields.join(QLatin1Char(';')), bench,
                           QString::fromUtf8(unit.recordJson)});
    }
    return true;
}

// Checks for conflicts before writing anything: no MMSI may be verified twice in the log, and no
// unit may be writing or verified on it or hold its claim. Any conflict refuses the whole import.
// Otherwise every log row becomes one unit within one transaction, and each verified row gets a
// claim.
bool Registry::importCsv(const QByteArray &csv, const QString &source, ImportSummary *summary, QString *error)
{
    *summary = ImportSummary();
    if (!ready(error))
        return false;
    QList<ProductionLogCsv::Row> rows;
    if (!ProductionLogCsv::parse(csv, &rows, error, language))
        return false;

    // Two verified rows of one MMSI in the log itself.
    QMultiMap<int, QString> conflicts; // by line
    QHash<qint64, int> verifiedLine;
    for (const ProductionLogCsv::Row &row : rows) {
        if (stateOfLogResult(row.result) != UnitState::Verified)
            continue;
        if (verifiedLine.contains(row.mmsi))
            conflicts.insert(row.line,
                             text(VerifiedTwice).arg(row.mmsi).arg(verifiedLine.value(row.mmsi)).arg(row.line));
        else
            verifiedLine.insert(row.mmsi, row.line);
    }

    SqlSession session(db, sqlBackend());
    const auto body = [&]() -> Step {
        // Each pass starts from the log's own conflicts only.
        QMultiMap<int, QString> found = conflicts;
        for (auto it = verifiedLine.cbegin(); it != verifiedLine.cend(); ++it) {
            QList<UnitRow> holders;
            // The claims subquery also catches a unit in another state that still holds the MMSI's
            // claim, such as a unit-gone row.
            if (!selectUnits(session,
                             QStringLiteral("WHERE mmsi = :mmsi AND (state IN ('writing', 'verified') OR id IN "
                                            "(SELECT unit_id FROM claims WHERE mmsi = :claimed)) ORDER BY id"),
                             {{QStringLiteral(":mmsi"), it.key()}, {QStringLiteral(":claimed"), it.key()}}, &holders))
                return Step::Failed;
            for (const UnitRow &holder : holders) {
                // Filed under the log line of the MMSI's first verified row, so the conflicts list
                // follows the log's line order.
                found.insert(it.value(),
                             (holder.state == UnitState::Verified ? text(AlreadyVerified) : text(BeingWritten))
                                 .arg(it.key())
                                 .arg(it.value())
                                 .arg(holder.id));
            }
        }
        if (!found.isEmpty()) {
            summary->conflicts = found.values();
            return Step::Refused;
        }
        // Both statements are prepared once and rebound for each row.
        QSqlQuery unit = session.prepare(QStringLiteral(
            "INSERT INTO units (mmsi, state, bench_host, port, vendor_serial, started_utc, finished_utc, "
            "mismatched_fields, detail) VALUES (:mmsi, :state, :host, :port, :serial, :started, :finished, :fields, "
            ":detail) RETURNING id"));
        QSqlQuery claim = session.prepare(InsertClaim);
        for (const ProductionLogCsv::Row &row : rows) {
            // The log reader has already checked the words; NotSent is only a fallback.
            const UnitState state = stateOfLogResult(row.result).value_or(UnitState::NotSent);
            const QString where = QStringLiteral("imported from %1, line %2").arg(source).arg(row.line);
            unit.bindValue(QStringLiteral(":mmsi"), row.mmsi);
            unit.bindValue(QStringLiteral(":state"), unitStateWord(state));
            unit.bindValue(QStringLiteral(":host"), textNotNull(thisHost()));
            unit.bindValue(QStringLiteral(":port"), textNotNull(row.port));
            unit.bindValue(QStringLiteral(":serial"), textOrNull(row.vendorSerial));
            // The log holds one time per row, and it is stored as both start and finish.
            unit.bindValue(QStringLiteral(":started"), utcText(row.time));
            unit.bindValue(QStringLiteral(":finished"), utcText(row.time));
            unit.bindValue(QStringLiteral(":fields"), textNotNull(row.mismatchedFields.join(QLatin1Char(';'))));
            // The log's own word stays where the state is coarser than it.
            unit.bindValue(QStringLiteral(":detail"),
                           unitStateWord(state) == row.result ? where : row.result + QStringLiteral("; ") + where);
            // A bench verified this MMSI since the look above: look again, and refuse.
            if (!session.first(unit))
                return session.uniqueViolation() ? Step::Retry : Step::Failed;
            const qint64 id = unit.value(0).toLongLong();
            unit.finish();
            if (state == UnitState::Verified) {
                claim.bindValue(QStringLiteral(":mmsi"), row.mmsi);
                claim.bindValue(QStringLiteral(":unit"), id);
                if (!session.exec(claim))
                    return Step::Failed;
                // A reservation committed since the look above: look again, and refuse.
                if (claim.numRowsAffected() != 1)
                    return Step::Retry;
                ++summary->verified;
            } else {
                ++summary->history;
            }
            ++summary->rows;
        }
        return Step::Commit;
    };
    // The counters describe only the current pass. They are reset before each pass and again after
    // a refusal or failure, so a failed import reports zero rows.
    const auto resetCounts = [&]() { summary->rows = summary->verified = summary->history = 0; };
    switch (runTransaction(session, TransactionMode::Write, [&]() {
        resetCounts();
        return body();
    })) {
    case TransactionOutcome::Committed:
        return true;
    case TransactionOutcome::Refused: {
        resetCounts();
        // summary keeps every conflict; the message shows the first ten and then the total.
        QStringList shown = summary->conflicts.mid(0, ConflictsShown);
        if (summary->conflicts.size() > ConflictsShown)
            shown << QStringLiteral("... (%1)").arg(summary->conflicts.size());
        *error = text(ImportRefused).arg(shown.join(QLatin1Char('\n')) + QLatin1Char(' ') + text(TwoUnitsOneIdentity));
        return false;
    }
    case TransactionOutcome::Failed:
        break;
    }
    resetCounts();
    *error = failure(session);
    return false;
}
