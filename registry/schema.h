#pragma once

#include "registry/registrytext.h"
#include "registry/sqlsession.h"

// Creates the registry's tables in a new database, upgrades those of an older version of the
// tool and refuses those of a newer one: all in one transaction, so two processes that open a
// new registry at the same moment both find it complete.
struct SchemaResult
{
    bool ok = false;
    bool created = false;
    QString error; // a refusal in the user's words, or empty with session.lastError() the cause
};

// Every column of the table of attempts, in the order the registry reads a row.
extern const QString UnitColumns;

SchemaResult prepareSchema(SqlSession &session, int knownVersion, const QString &display, RegistryLanguage language);
