#pragma once

#include "tools/cli/command.h"

// read: proves the password and prints the configuration, as JSON or as aligned text.
class ReadCommand : public Command
{
public:
    QString name() const override { return QStringLiteral("read"); }
    QString summary() const override;

protected:
    QString description() const override;
    QList<QCommandLineOption> options() const override;
    int execute(const Invocation &run) const override;
};
