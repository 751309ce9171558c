#pragma once

#include "registry/registrytext.h"

#include <QString>

// Whether `path` may become or already is an SQLite registry: it does not exist yet (and its
// directory does), or it is a regular file that is empty or starts with SQLite's header. Looks
// with stat() and reads 16 bytes only from a regular file, so a FIFO or a device is refused
// without ever being opened.
bool checkSqliteFile(const QString &path, bool createDirectory, QString *error, RegistryLanguage language);
