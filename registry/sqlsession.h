#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>

#include <functional>

enum class SqlBackend { Sqlite, Postgres };

// Runs statements on one connection and keeps the driver's error of the last one that failed,
// so that a caller can say why without threading the error through every step.
class SqlSession
{
public:
    SqlSession(const QSqlDatabase &db, SqlBackend backend) : db(db), backend(backend) {}

    QSqlQuery prepare(const QString &sql);
    bool exec(QSqlQuery &query);
    bool exec(const QString &sql);
    // Runs a prepared statement and moves to its first row: false when it failed or gave none
    // (lastError() tells the two apart).
    bool first(QSqlQuery &query);
    // Moves to the next row of a statement that ran: false at the end or when fetching failed
    // (lastError() tells the two apart).
    bool next(QSqlQuery &query);

    const QSqlError &lastError() const { return error; }
    // A new transaction: no error yet.
    void restart();
    // Whether the failed statement already ended the transaction (see exec).
    bool rolledBack() const { return aborted; }
    // The database reported contention: another writer, a serialization failure, a deadlock.
    bool contended() const;
    // The last statement broke a unique constraint.
    bool uniqueViolation() const;

    QSqlDatabase db;
    const SqlBackend backend;

private:
    bool failed(const QSqlError &cause);

    QSqlError error;
    bool aborted = false;
};

enum class Step { Commit, Refused, Failed, Retry };
enum class TransactionMode { Write, Read };
enum class TransactionOutcome { Committed, Refused, Failed };

// Runs `body` in one transaction. On SQLite a writer starts with BEGIN IMMEDIATE, so writers
// queue for the lock at the start instead of failing at the first write. Contention and a body
// that asks for it (Step::Retry, say after losing a race for a claim) roll back and run the
// body again, for up to half a minute. Nothing of a body that did not commit stays.
TransactionOutcome runTransaction(SqlSession &session, TransactionMode mode, const std::function<Step()> &body);
