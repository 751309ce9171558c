// tidemark-cli: everything but this is in tidemark_cli_lib (cli.h), so that tests run the
// commands in their own process.

#include "tools/cli/cli.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QTextStream>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tidemark-cli"));
    // The serial link and the codecs trace every exchange for developers; QT_LOGGING_RULES
    // ("default.debug=true") brings the traces back.
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));

    QTextStream out(stdout);
    QTextStream err(stderr);
    out.setCodec("UTF-8");
    err.setCodec("UTF-8");
    return Cli::run(QCoreApplication::arguments(), out, err);
}
