/*
 * Command::run turns one command's arguments into an Invocation: it builds a parser with the
 * shared options and the command's own, answers --help, checks --lang and, where the command
 * defines it, --password, then calls execute. The Invocation helpers turn link outcomes into lines
 * on standard error and exit codes. openLink picks a PortLink for a given --port or a SearchLink
 * otherwise. provePassword maps the password check's answer, and noLocator and explain say why no
 * locator answered. helpWithUsage rewrites the help's usage line so the program is named as typed.
 */
#include "tools/cli/command.h"

#include "operations/locator.h"
#include "serial/link.h"
#include "serial/portlink.h"
#include "serial/searchlink.h"
#include "station/recordcheck.h"
#include "tools/cli/clitext.h"
#include "tools/cli/exitcodes.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

// openLink refuses with this text when --port is given more than once.
constexpr LocalizedText OnePort{"--port：只能给一个串口，这个命令只和一台定位器通信",
                                "--port: give one port; this command talks to one locator"};

// LinkError carries both languages; the run's language picks one.
QString errorText(const LinkError &error, Language language)
{
    return language == Language::Chinese ? error.chineseText() : error.englishText();
}

// Why the link found no locator, one line per port where it helps. A search over the machine's
// ports leaves out those that merely stayed silent: there are many, and silence is what "no
// locator" already says.
QStringList linkReasons(const Link &link, Language language)
{
    QStringList lines;
    // A search is told apart from a single port by its type. It reports per-port reasons rather
    // than its own summary error.
    if (const auto *search = dynamic_cast<const SearchLink *>(&link)) {
        // With no ports at all there are no per-port errors, so the overall error is the only
        // reason to give.
        if (link.error().reason == PortError::NoPorts)
            lines << errorText(link.error(), language);
        // Ports that only stayed silent are left out. Every other port fault is listed.
        for (const LinkError &port : search->portErrors())
            if (port.isError() && port.reason != PortError::NoAnswer)
                lines << errorText(port, language);
        return lines;
    }
    // A single link gives its own error, except a cancellation, which needs no reason.
    if (link.error().isError() && link.error().reason != PortError::Cancelled)
        lines << errorText(link.error(), language);
    return lines;
}

// Matches any of an option's names. Both password() and oldPassword() are named "password", so
// either one counts.
bool defines(const QList<QCommandLineOption> &options, const QString &name)
{
    return std::any_of(options.begin(), options.end(),
                       [&](const QCommandLineOption &option) { return option.names().contains(name); });
}

} // namespace

// The message goes to err only; code is returned unchanged.
int Invocation::fail(const Message &message, int code) const
{
    err << messageLine(message, language) << Qt::endl;
    return code;
}

// Always ExitUsage, after every error and then NothingSent.
int Invocation::refuse(const QStringList &errors) const
{
    for (const QString &error : errors)
        err << error << Qt::endl;
    err << text(CliText::NothingSent) << Qt::endl;
    return ExitUsage;
}

int Invocation::openLink(std::unique_ptr<Link> *link) const
{
    // More than one port is refused before any port is opened.
    if (ports.size() > 1)
        return refuse({text(OnePort)});
    // With no --port, a SearchLink is returned unopened, and ExitOk is returned with it.
    if (port.isEmpty()) {
        *link = std::make_unique<SearchLink>();
        return ExitOk;
    }
    auto fixed = std::make_unique<PortLink>(port);
    // A port that cannot be opened is reported here, and link is left untouched.
    if (!fixed->open())
        return noLocator(*fixed);
    *link = std::move(fixed);
    return ExitOk;
}

int Invocation::noLocator(const Link &link) const
{
    const LinkError error = link.error();
    // A fault tied to a named port is told as that port's reason after the Fail title. Any other
    // case gets the window's "not found" message plus the link's reasons. Both paths give
    // ExitNoLocator.
    if (!error.port.isEmpty() && isPortFault(error.reason)) {
        // "Fail: /dev/ttyUSB0: permission denied (add the user to the dialout group)"
        const QString colon = language == Language::Chinese ? QString::fromUtf8("：") : QStringLiteral(": ");
        err << text(Messages::Fail) << colon << errorText(error, language) << Qt::endl;
        return ExitNoLocator;
    }
    err << messageLine(Messages::LocatorNotFound, language) << Qt::endl;
    explain(link);
    return ExitNoLocator;
}

void Invocation::explain(const Link &link) const
{
    for (const QString &line : linkReasons(link, language))
        err << "  " << line << Qt::endl;
}

int Invocation::provePassword(Link &link) const
{
    // Every Answer is handled, so no default is needed.
    switch (Locator::checkPassword(link, password)) {
    case Locator::Answer::NotFound:
        return noLocator(link);
    case Locator::Answer::Refused:
        return fail(Messages::WrongPassword, ExitWrongPassword);
    case Locator::Answer::Accepted:
    case Locator::Answer::Other: // as the window: neither status still goes on
        break;
    }
    return ExitOk;
}

namespace CliOptions {

QCommandLineOption port()
{
    return QCommandLineOption(QStringLiteral("port"),
                              QStringLiteral("Use this serial port only (e.g. /dev/ttyUSB0). Without it, every port "
                                             "of the machine is asked at once, and the one that answers is used."),
                              QStringLiteral("PATH"));
}

QCommandLineOption lang()
{
    return QCommandLineOption(QStringLiteral("lang"), QStringLiteral("Messages in zh or en (default en)."),
                              QStringLiteral("zh|en"), QStringLiteral("en"));
}

QCommandLineOption help()
{
    return QCommandLineOption(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                              QStringLiteral("Show this help."));
}

QCommandLineOption password()
{
    return QCommandLineOption(QStringLiteral("password"),
                              QStringLiteral("The read/write password, up to 6 digits (default: empty, sent as "
                                             "000000)."),
                              QStringLiteral("DIGITS"));
}

// Shares the name "password" with password(), so run reads and checks it the same way; only the
// help text differs.
QCommandLineOption oldPassword()
{
    return QCommandLineOption(QStringLiteral("password"),
                              QStringLiteral("The old password, up to 6 digits (default: "
                                             "empty)."),
                              QStringLiteral("DIGITS"));
}

} // namespace CliOptions

// The shared options are added first, so the help lists them before the command's own.
void Command::define(QCommandLineParser &parser) const
{
    parser.setApplicationDescription(description());
    parser.addOptions({CliOptions::port(), CliOptions::lang(), CliOptions::help()});
    parser.addOptions(options());
    for (const Positional &positional : positionalArguments())
        parser.addPositionalArgument(positional.name, positional.description, positional.syntax);
}

QString Command::helpText() const
{
    // A fresh parser is defined just for the help, so helpText needs no parsed arguments.
    QCommandLineParser parser;
    define(parser);
    return helpWithUsage(parser, QStringLiteral("tidemark-cli ") + name());
}

int Command::run(const QStringList &arguments, QTextStream &out, QTextStream &err, Input &input) const
{
    QCommandLineParser parser;
    define(parser);
    // A parse failure names the command and points at its help; nothing runs.
    if (!parser.parse(arguments)) {
        err << "tidemark-cli " << name() << ": " << parser.errorText() << "\nSee tidemark-cli " << name() << " --help"
            << Qt::endl;
        return ExitUsage;
    }
    if (parser.isSet(CliOptions::help())) {
        out << helpText() << Qt::flush;
        return ExitOk;
    }
    // A command without positional arguments refuses any leftover word, naming the first one.
    if (positionalArguments().isEmpty() && !parser.positionalArguments().isEmpty()) {
        err << "tidemark-cli " << name() << ": unexpected argument " << parser.positionalArguments().first()
            << Qt::endl;
        return ExitUsage;
    }

    // Defaults to "en" when --lang is absent.
    const QString lang = parser.value(CliOptions::lang());
    if (lang != QLatin1String("zh") && lang != QLatin1String("en")) {
        err << "tidemark-cli: --lang takes zh or en" << Qt::endl;
        return ExitUsage;
    }
    const Language language = lang == QLatin1String("zh") ? Language::Chinese : Language::English;
    QString password;
    // Only commands that define --password check it; for the others password stays empty.
    if (defines(options(), QStringLiteral("password"))) {
        password = parser.value(QStringLiteral("password"));
        if (!isPassword(password)) {
            err << CliText::BadPassword.in(language).arg(QStringLiteral("--password")) << Qt::endl;
            return ExitUsage;
        }
    }
    // The last --port for a command of one line (as QCommandLineParser gives it); all of them for a
    // station, which has a bay for each.
    const QString port = parser.value(CliOptions::port());
    // port is the last --port given, while ports keeps them all; openLink refuses more than one.
    return execute(Invocation{parser, language, password, out, err, input, port, parser.values(CliOptions::port())});
}

QString helpWithUsage(const QCommandLineParser &parser, const QString &usage)
{
    QString help = parser.helpText();
    // The "Usage: %1" heading is built the way QCommandLineParser builds it from argv[0], so the
    // replacement happens only when the help really starts with it.
    const QString started = QCommandLineParser::tr("Usage: %1").arg(QCoreApplication::arguments().value(0));
    if (help.startsWith(started))
        help.replace(0, started.size(), QCommandLineParser::tr("Usage: %1").arg(usage));
    return help;
}
