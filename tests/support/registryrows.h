#pragma once

#include "registry/csvlog.h"
#include "registry/registry.h"

#include <QDebug>

// The registry's rows, as an operator exports them (without the header); empty, with a warning
// that says why, when the registry cannot be read.
inline QList<Csv::Record> registryRows(const QString &address)
{
    QString error;
    Registry registry;
    QByteArray csv;
    QList<Csv::Record> records;
    const std::optional<RegistryTarget> target = RegistryTarget::parse(address, &error);
    if (!target || !registry.open(*target, &error) || !registry.exportCsv({}, &csv, &error) ||
        !Csv::parse(csv, &records, &error)) {
        qWarning() << error;
        return {};
    }
    records.removeFirst(); // the header
    return records;
}
