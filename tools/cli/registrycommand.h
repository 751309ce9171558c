#pragma once

#include "tools/cli/command.h"

// registry: what the production registry holds, and the operator's hand on it.
//
//   registry status  [--first-mmsi N --last-mmsi M] [--json]   counts per state, unfinished writes, next free MMSI
//   registry export  [--csv | --json] [--since T]              every row (or those since T) on standard output
//   registry import  LOG.csv                                   a production log: all its rows, or none
//   registry release MMSI --reason TEXT                        frees the MMSI of an unfinished write
class RegistryCommand : public Command
{
public:
    QString name() const override { return QStringLiteral("registry"); }
    QString summary() const override;

protected:
    QString description() const override;
    QList<QCommandLineOption> options() const override;
    QList<Positional> positionalArguments() const override;
    int execute(const Invocation &run) const override;

private:
    int status(const Invocation &run) const;
    int exportRows(const Invocation &run) const;
    int importLog(const Invocation &run) const;
    int release(const Invocation &run) const;
};
