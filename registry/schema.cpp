#include "registry/schema.h"

#include <QStringList>
#include <QVariant>

namespace {

using namespace RegistryTexts;

// The words that version 1 knew; version 2 adds 'unit-gone'.
const QString StateListV1 =
    QStringLiteral("'writing', 'verified', 'mismatch', 'write-failed', 'read-failed', 'not-sent', 'released'");
const QString StateListV2 = StateListV1 + QStringLiteral(", 'unit-gone'");

QString integerType(SqlBackend backend)
{
    return backend == SqlBackend::Postgres ? QStringLiteral("BIGINT") : QStringLiteral("INTEGER");
}

QString mmsiCheck()
{
    return QStringLiteral("CHECK (mmsi BETWEEN 1 AND 999999999)");
}

// The table of attempts, named `name`, whose state is one of `states`.
QString unitsTable(SqlBackend backend, const QString &name, const QString &states)
{
    const bool pg = backend == SqlBackend::Postgres;
    const QString id = pg ? QStringLiteral("BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY")
                          : QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
    // Times are ISO 8601 text of one width, compared as text: byte order, whatever the locale.
    const QString time = pg ? QStringLiteral("TEXT COLLATE \"C\"") : QStringLiteral("TEXT");
    return QStringLiteral("CREATE TABLE IF NOT EXISTS %6 ("
                          "id %1, "
                          "mmsi %2 NOT NULL %4, "
                          "state TEXT NOT NULL CHECK (state IN (%5)), "
                          "bench_host TEXT NOT NULL, "
                          "bench_name TEXT, "
                          "port TEXT NOT NULL DEFAULT '', "
                          "record_json TEXT, "
                          "vendor_serial TEXT, "
                          "pid %2, "
                          "started_utc %3 NOT NULL, "
                          "finished_utc %3, "
                          "mismatched_fields TEXT NOT NULL DEFAULT '', "
                          "detail TEXT NOT NULL DEFAULT '', "
                          "replaces %2 REFERENCES %6 (id), "
                          "released_by TEXT, "
                          "release_reason TEXT, "
                          "CHECK ((state = 'writing') = (finished_utc IS NULL)), "
                          "CHECK ((state = 'released') = (released_by IS NOT NULL)))")
        .arg(id, integerType(backend), time, mmsiCheck(), states, name);
}

// A claim exists while the MMSI may be on a unit. Its primary key is the uniqueness.
QString claimsTable(SqlBackend backend, const QString &name, const QString &units)
{
    return QStringLiteral("CREATE TABLE IF NOT EXISTS %3 (mmsi %1 PRIMARY KEY %2, unit_id %1 NOT NULL REFERENCES %4 "
                          "(id))")
        .arg(integerType(backend), mmsiCheck(), name, units);
}

QStringList unitIndexes()
{
    return {
        // A second lock on the same door: even with the claims edited by hand, two verified rows
        // cannot share an MMSI.
        QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS units_verified_mmsi ON units (mmsi) WHERE state = "
                       "'verified'"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS units_mmsi ON units (mmsi)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS units_vendor_serial ON units (vendor_serial)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS units_state ON units (state)"),
    };
}

// Version 1: one row per attempt, one claim per MMSI that may be on a unit.
QStringList version1(SqlBackend backend)
{
    return QStringList{unitsTable(backend, QStringLiteral("units"), StateListV1),
                       claimsTable(backend, QStringLiteral("claims"), QStringLiteral("units"))} +
           unitIndexes();
}

// Version 2: the state 'unit-gone'. PostgreSQL swaps the check. SQLite cannot change a check in
// place, and with foreign keys enforced a table that is referenced cannot be dropped: both tables
// are made anew and copied, the old claims dropped before the old units (which then only refer
// to themselves), and the renames carry the references over.
QStringList version2(SqlBackend backend)
{
    if (backend == SqlBackend::Postgres)
        return {QStringLiteral("ALTER TABLE units DROP CONSTRAINT IF EXISTS units_state_check"),
                QStringLiteral("ALTER TABLE units ADD CONSTRAINT units_state_check CHECK (state IN (%1))")
                    .arg(StateListV2)};
    return QStringList{
               unitsTable(backend, QStringLiteral("units_v2"), StateListV2),
               QStringLiteral("INSERT INTO units_v2 (%1) SELECT %1 FROM units ORDER BY id").arg(UnitColumns),
               claimsTable(backend, QStringLiteral("claims_v2"), QStringLiteral("units_v2")),
               QStringLiteral("INSERT INTO claims_v2 (mmsi, unit_id) SELECT mmsi, unit_id FROM claims"),
               QStringLiteral("DROP TABLE claims"),
               QStringLiteral("DROP TABLE units"),
               QStringLiteral("ALTER TABLE units_v2 RENAME TO units"),
               QStringLiteral("ALTER TABLE claims_v2 RENAME TO claims"),
           } +
           unitIndexes();
}

// Each entry takes the tables from the version before it to its own.
QList<QStringList> migrations(SqlBackend backend)
{
    return {version1(backend), version2(backend)};
}

// An SQLite file that holds tables but no registry belongs to another program.
QString foreignTable(SqlSession &session)
{
    if (session.backend != SqlBackend::Sqlite)
        return {};
    QSqlQuery query = session.prepare(QStringLiteral(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT IN ('meta', 'units', 'claims') "
        "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name LIMIT 1"));
    return session.first(query) ? query.value(0).toString() : QString();
}

} // namespace

const QString UnitColumns =
    QStringLiteral("id, mmsi, state, bench_host, bench_name, port, record_json, vendor_serial, pid, started_utc, "
                   "finished_utc, mismatched_fields, detail, replaces, released_by, release_reason");

SchemaResult prepareSchema(SqlSession &session, int knownVersion, const QString &display, RegistryLanguage language)
{
    SchemaResult result;
    const auto body = [&]() {
        result = SchemaResult();
        // CREATE TABLE IF NOT EXISTS alone is not safe against a second creator on PostgreSQL
        // (both may pass the check and one fails on the catalog); the lock queues them.
        if (session.backend == SqlBackend::Postgres &&
            !session.exec(QStringLiteral("SELECT pg_advisory_xact_lock(7415001)")))
            return Step::Failed;
        if (!session.exec(
                QStringLiteral("CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)")))
            return Step::Failed;
        QSqlQuery query = session.prepare(QStringLiteral("SELECT value FROM meta WHERE key = 'schema_version'"));
        int version = 0;
        if (session.first(query)) {
            bool ok = false;
            version = query.value(0).toString().toInt(&ok);
            if (!ok || version < 1) {
                result.error = BadSchemaVersion.in(language).arg(display, query.value(0).toString());
                return Step::Refused;
            }
        } else if (session.lastError().isValid()) {
            return Step::Failed;
        } else {
            const QString other = foreignTable(session);
            if (session.lastError().isValid())
                return Step::Failed;
            if (!other.isEmpty()) {
                result.error = NotRegistry.in(language).arg(display, other);
                return Step::Refused;
            }
        }
        query.finish();
        if (version > knownVersion) {
            result.error = NewerSchema.in(language).arg(display).arg(version).arg(knownVersion);
            return Step::Refused;
        }
        const QList<QStringList> steps = migrations(session.backend);
        for (int to = version + 1; to <= knownVersion; ++to) {
            for (const QString &statement : steps.at(to - 1)) {
                if (!session.exec(statement))
                    return Step::Failed;
            }
        }
        if (version < knownVersion) {
            QSqlQuery write =
                session.prepare(QStringLiteral("INSERT INTO meta (key, value) VALUES ('schema_version', :version) "
                                               "ON CONFLICT (key) DO UPDATE SET value = excluded.value"));
            write.bindValue(QStringLiteral(":version"), QString::number(knownVersion));
            if (!session.exec(write))
                return Step::Failed;
        }
        result.created = version == 0;
        return Step::Commit;
    };
    const TransactionOutcome outcome = runTransaction(session, TransactionMode::Write, body);
    result.ok = outcome == TransactionOutcome::Committed;
    if (outcome != TransactionOutcome::Refused)
        result.error.clear();
    return result;
}
