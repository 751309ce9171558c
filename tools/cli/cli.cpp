/*
 * Dispatches the command-line tool. commands() builds the list of commands, usage() turns that
 * list into the top-level help text, and run() picks a command by the first argument and hands it
 * the remaining arguments with a wrapped input device. Help requests and a missing command print
 * usage; an unknown name prints an error followed by usage.
 */
#include "tools/cli/cli.h"

#include "tools/cli/command.h"
#include "tools/cli/exitcodes.h"
#include "tools/cli/input.h"
#include "tools/cli/passwordcommands.h"
#include "tools/cli/producecommand.h"
#include "tools/cli/readcommand.h"
#include "tools/cli/registrycommand.h"
#include "tools/cli/writecommand.h"

namespace Cli {

// Returns new instances on each call, so usage() and run() each build their own list; this order
// is the order shown in help.
std::vector<std::unique_ptr<Command>> commands()
{
    std::vector<std::unique_ptr<Command>> all;
    all.push_back(std::make_unique<ReadCommand>());
    all.push_back(std::make_unique<WriteCommand>());
    all.push_back(std::make_unique<SetPasswordCommand>());
    all.push_back(std::make_unique<ClearPasswordCommand>());
    all.push_back(std::make_unique<ProduceCommand>());
    all.push_back(std::make_unique<RegistryCommand>());
    return all;
}

QString usage()
{
    // QCommandLineParser has no list of commands: they stand in the description.
    QString description = QStringLiteral("Reads and writes the configuration of a Net locator on a serial line.\n\n"
                                         "Commands:\n");
    for (const std::unique_ptr<Command> &command : commands())
        description += QStringLiteral("  %1%2\n").arg(command->name(), -16).arg(command->summary());
    description += QStringLiteral("\n'tidemark-cli COMMAND --help' describes a command and its options.\n"
                                  "Exit codes: 0 success, 2 no locator, 3 wrong password, 4 read or write failed,\n"
                                  "5 verification mismatch, 6 the production registry failed or refused,\n"
                                  "64 usage (nothing sent), 130 interrupted.");
    // No options and no positional arguments of its own: a command comes first, and its options
    // follow it. (QCommandLineParser would also give a positional argument a column as narrow as
    // its longest option, here none.)
    QCommandLineParser parser;
    parser.setApplicationDescription(description);
    return helpWithUsage(parser, QStringLiteral("tidemark-cli COMMAND [options]"));
}

int run(const QStringList &arguments, QTextStream &out, QTextStream &err, QIODevice *input)
{
    const QString name = arguments.value(1);
    if (name.isEmpty() || name == QLatin1String("-h") || name == QLatin1String("--help") ||
        name == QLatin1String("help")) {
        (name.isEmpty() ? err : out) << usage() << Qt::flush;
        // A missing command is a usage error written to err, while an explicit help request goes
        // to out and succeeds.
        return name.isEmpty() ? ExitUsage : ExitOk;
    }
    for (const std::unique_ptr<Command> &command : commands()) {
        if (name == command->name()) {
            Input in(input);
            // Drops the command name but keeps the program name first, so "tidemark-cli read --x"
            // reaches the command as "tidemark-cli --x".
            return command->run(QStringList{arguments.value(0)} + arguments.mid(2), out, err, in);
        }
    }
    err << "tidemark-cli: unknown command " << name << "\n\n" << usage() << Qt::flush;
    return ExitUsage;
}

} // namespace Cli
