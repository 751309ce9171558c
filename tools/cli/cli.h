#pragma once

#include <QString>
#include <QStringList>
#include <QTextStream>

#include <memory>
#include <vector>

class Command;
class QIODevice;

// tidemark-cli without its main: the locator's configuration from a shell, and a production
// loop that programs many locators in a row, reads every one back and logs it. The same
// search, the same exchanges and the same messages as the window.
namespace Cli {

// Runs the command that `arguments` name (the program first, as main gets them) and returns
// the exit code (exitcodes.h). Standard input is `input`, or the process's own when nullptr.
// Needs a QCoreApplication: the exchanges wait in its event loop.
int run(const QStringList &arguments, QTextStream &out, QTextStream &err, QIODevice *input = nullptr);

// Every command, in the order the general help lists them.
std::vector<std::unique_ptr<Command>> commands();

// The general help: what the tool does, its commands, its exit codes.
QString usage();

} // namespace Cli
