#pragma once

#include "operations/messages.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <memory>

class Input;
class Link;

// What a command runs with: its parsed options, checked where every command shares them,
// and the streams of the run.
struct Invocation
{
    const QCommandLineParser &parser;
    Language language;
    QString password; // up to six digits
    QTextStream &out;
    QTextStream &err;
    Input &input;
    QString port = QString();          // --port; empty: every port of the machine is searched
    QStringList ports = QStringList(); // every --port given (a station has a bay for each)

    QString text(const LocalizedText &t) const { return t.in(language); }
    // The window's message for the outcome, as one line on standard error, and the exit code.
    int fail(const Message &message, int code) const;
    // Input that cannot be sent: each error, then that nothing was sent; the usage exit code.
    int refuse(const QStringList &errors) const;

    // The line to the locator for a one-unit command: the --port's own, opened at once so that a
    // port that cannot be opened is named with its reason before anything else happens, or the
    // search over every port at once, which keeps the port that answered for the command's
    // following exchanges. ExitOk with `link` set, or the exit code after the reason is told.
    int openLink(std::unique_ptr<Link> *link) const;
    // The password check that opens read and write; ExitOk when the operation may go on.
    int provePassword(Link &link) const;
    // No locator answered on `link`: what the window says, and why where the link knows more
    // than "no answer" (a port that cannot be opened, a wrong reply, a babbling line).
    int noLocator(const Link &link) const;
    // After the window's message for a failed read or write: why the link failed, if it knows.
    void explain(const Link &link) const;
};

// The options every command shares, and the password options that read, write and produce
// (the password) and the password commands (the old one) give their own words.
namespace CliOptions {
QCommandLineOption port();
QCommandLineOption lang();
QCommandLineOption help();
QCommandLineOption password();
QCommandLineOption oldPassword();
} // namespace CliOptions

// One command of tidemark-cli: its name, its help and options, and what it does.
class Command
{
public:
    virtual ~Command() = default;

    virtual QString name() const = 0;
    // One line in the list of commands.
    virtual QString summary() const = 0;

    // `arguments`: the program, then what follows the command's name. Parses them, answers
    // --help, checks the options every command shares, and executes the command. A command with
    // subcommands of its own may parse them here instead.
    virtual int run(const QStringList &arguments, QTextStream &out, QTextStream &err, Input &input) const;

    QString helpText() const;

protected:
    struct Positional
    {
        QString name;
        QString description;
        QString syntax;
    };

    // What the command's help says about it.
    virtual QString description() const = 0;
    // The command's own options, after the shared --port, --lang and --help.
    virtual QList<QCommandLineOption> options() const = 0;
    // Its positional arguments; with none, any argument is refused.
    virtual QList<Positional> positionalArguments() const { return {}; }
    virtual int execute(const Invocation &invocation) const = 0;

private:
    void define(QCommandLineParser &parser) const;
};

// The help of `parser`, with the program named as a user types it: QCommandLineParser names it
// by the path it was started with (and inside a test, by the test's own). `usage`: what the
// usage line says instead, e.g. "tidemark-cli write".
QString helpWithUsage(const QCommandLineParser &parser, const QString &usage);
