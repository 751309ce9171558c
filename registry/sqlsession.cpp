#include "registry/sqlsession.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QThread>

namespace {

// Longer than any production step holds the lock, short enough to end in a message.
constexpr qint64 ContentionBudgetMs = 30000;

QString beginStatement(SqlBackend backend, TransactionMode mode)
{
    if (backend == SqlBackend::Sqlite)
        return mode == TransactionMode::Write ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN");
    // A reader sees one moment of the registry across its statements.
    return mode == TransactionMode::Write ? QStringLiteral("BEGIN")
                                          : QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
}

} // namespace

void SqlSession::restart()
{
    error = QSqlError();
    aborted = false;
}

bool SqlSession::failed(const QSqlError &cause)
{
    error = cause;
    // PostgreSQL refuses every statement after an error until the transaction ends, the
    // driver's freeing of prepared statements among them: end it at once, and run nothing
    // more in it.
    if (backend == SqlBackend::Postgres && !aborted) {
        aborted = true;
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
    }
    return false;
}

QSqlQuery SqlSession::prepare(const QString &sql)
{
    QSqlQuery query(db);
    if (!aborted && !query.prepare(sql))
        failed(query.lastError());
    return query;
}

bool SqlSession::exec(QSqlQuery &query)
{
    if (aborted)
        return false;
    return query.exec() || failed(query.lastError());
}

bool SqlSession::exec(const QString &sql)
{
    if (aborted)
        return false;
    QSqlQuery query(db);
    return query.exec(sql) || failed(query.lastError());
}

bool SqlSession::first(QSqlQuery &query)
{
    return exec(query) && next(query);
}

bool SqlSession::next(QSqlQuery &query)
{
    if (query.next())
        return true;
    if (query.lastError().isValid())
        return failed(query.lastError());
    return false;
}

bool SqlSession::contended() const
{
    if (!error.isValid())
        return false;
    const QString code = error.nativeErrorCode();
    if (backend == SqlBackend::Sqlite) {
        const int primary = code.toInt() & 0xff;
        return primary == 5 || primary == 6; // SQLITE_BUSY, SQLITE_LOCKED
    }
    // serialization_failure, deadlock_detected, lock_not_available
    return code == QLatin1String("40001") || code == QLatin1String("40P01") || code == QLatin1String("55P03");
}

bool SqlSession::uniqueViolation() const
{
    if (!error.isValid())
        return false;
    if (backend == SqlBackend::Sqlite)
        return (error.nativeErrorCode().toInt() & 0xff) == 19; // SQLITE_CONSTRAINT
    return error.nativeErrorCode() == QLatin1String("23505");
}

TransactionOutcome runTransaction(SqlSession &session, TransactionMode mode, const std::function<Step()> &body)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        session.restart();
        Step step = Step::Failed;
        if (session.exec(beginStatement(session.backend, mode))) {
            step = body();
            if (step == Step::Commit && session.exec(QStringLiteral("COMMIT")))
                return TransactionOutcome::Committed;
        }
        // Whatever failed, nothing of this attempt may stay: a failed COMMIT can leave the
        // transaction open. The rollback's own error (none open) changes nothing.
        if (!session.rolledBack())
            QSqlQuery(session.db).exec(QStringLiteral("ROLLBACK"));
        if (step == Step::Refused)
            return TransactionOutcome::Refused;
        const bool again = step == Step::Retry || session.contended();
        if (!again || clock.elapsed() > ContentionBudgetMs)
            return TransactionOutcome::Failed;
        QThread::msleep(QRandomGenerator::global()->bounded(2, 30));
    }
}
