#pragma once

#include "registry/registrytext.h"

#include <QList>
#include <QPair>
#include <QString>

#include <optional>

// Where the registry lives, as the user names it:
//
//   /var/lib/tidemark/registry.sqlite           an SQLite file, created on first use
//   postgresql://me@db.bench:5432/tidemark       PostgreSQL over TCP (postgres:// too)
//   postgresql://me@%2Frun%2Fpg/tidemark         PostgreSQL over a unix socket in /run/pg
//   postgresql://me@/tidemark?host=/run/pg       the same
//
// A password is never part of the address: libpq reads PGPASSWORD and ~/.pgpass by itself, and
// an address is something that ends up in shell histories and logs.
class RegistryTarget
{
public:
    enum class Kind { Sqlite, Postgres };

    static std::optional<RegistryTarget> parse(const QString &text, QString *error,
                                               RegistryLanguage language = RegistryLanguage::English);
    // registry.sqlite in the application's data directory (QStandardPaths::AppDataLocation; the
    // caller sets the application name). Opening it creates that directory if need be.
    static QString defaultPath();
    static RegistryTarget defaultTarget();

    Kind kind = Kind::Sqlite;
    QString path; // SQLite: absolute file path
    // PostgreSQL. An empty host or user leaves the choice to libpq (socket, login name).
    QString host;
    int port = -1;
    QString user;
    QString databaseName;
    QList<QPair<QString, QString>> options; // further libpq parameters, e.g. sslmode
    bool createDirectory = false;           // the default path's directory may not exist yet

    // How messages name the registry: the path, or the address (never a password).
    QString display() const;
    // The parameters for QSqlDatabase::setConnectOptions of the QPSQL driver.
    QString postgresOptions() const;
};
