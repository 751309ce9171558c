#pragma once

#include "tools/cli/command.h"

// write: checks a whole configuration, writes it and reads it back to verify every field.
class WriteCommand : public Command
{
public:
    QString name() const override { return QStringLiteral("write"); }
    QString summary() const override;

protected:
    QString description() const override;
    QList<QCommandLineOption> options() const override;
    QList<Positional> positionalArguments() const override;
    int execute(const Invocation &run) const override;
};
