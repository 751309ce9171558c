#pragma once

#include "tools/cli/command.h"

// produce: the production loop (production.h) from the command line, its progress as text.
class ProduceCommand : public Command
{
public:
    QString name() const override { return QStringLiteral("produce"); }
    QString summary() const override;

protected:
    QString description() const override;
    QList<QCommandLineOption> options() const override;
    int execute(const Invocation &run) const override;
};
