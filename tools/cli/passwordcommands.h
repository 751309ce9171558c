#pragma once

#include "tools/cli/command.h"

// set-password: sends the old password and the new one; the locator decides.
class SetPasswordCommand : public Command
{
public:
    QString name() const override { return QStringLiteral("set-password"); }
    QString summary() const override;

protected:
    QString description() const override;
    QList<QCommandLineOption> options() const override;
    int execute(const Invocation &run) const override;
};

// clear-password: sends the old password; the locator decides.
class ClearPasswordCommand : public Command
{
public:
    QString name() const override { return QStringLiteral("clear-password"); }
    QString summary() const override;

protected:
    QString description() const override;
    QList<QCommandLineOption> options() const override;
    int execute(const Invocation &run) const override;
};
