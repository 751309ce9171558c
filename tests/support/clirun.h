#pragma once

// tidemark-cli run in this process through Cli::run, for the tests of its commands.

#include "tools/cli/cli.h"

#include <QBuffer>
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTextStream>

// What a run of the tool left: its exit code and what it wrote.
struct Run
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs tidemark-cli with `arguments` (the program's name not among them). Standard input is
// `input`: a prompt without an answer reads the end of input.
inline Run runCli(const QStringList &arguments, const QByteArray &input = {})
{
    QBuffer in;
    in.setData(input);
    in.open(QIODevice::ReadOnly);
    Run run;
    QTextStream out(&run.out);
    QTextStream err(&run.err);
    run.exitCode = Cli::run(QStringList{QStringLiteral("tidemark-cli")} + arguments, out, err, &in);
    out.flush();
    err.flush();
    return run;
}
