#pragma once

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QUrl>

// A database of its own on the test server (tests/pg/start.sh), named `prefix` and this process's
// id, so that every run starts from an empty registry. Returns its address, or an empty string
// with the server's words in `error`.
inline QString newPostgresDatabase(const QString &socketDirectory, const QString &prefix, QString *error)
{
    const QString name = QStringLiteral("%1_%2").arg(prefix).arg(QCoreApplication::applicationPid());
    {
        QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("admin"));
        admin.setHostName(socketDirectory);
        admin.setPort(5432);
        admin.setUserName(QStringLiteral("tidemark"));
        admin.setDatabaseName(QStringLiteral("postgres"));
        QSqlQuery query(admin);
        if (!admin.open() || !query.exec(QStringLiteral("CREATE DATABASE %1").arg(name))) {
            *error = admin.isOpen() ? query.lastError().text() : admin.lastError().text();
            return {};
        }
        admin.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("admin"));
    return QStringLiteral("postgresql://tidemark@%1:5432/%2")
        .arg(QString::fromUtf8(QUrl::toPercentEncoding(socketDirectory)), name);
}
