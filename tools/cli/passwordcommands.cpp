/*
 * Implements set-password and clear-password. Each execute checks its own options and then hands
 * passwordCommand a lambda that makes the locator exchange. passwordCommand opens the run's link,
 * runs the lambda, maps the locator's answer to an exit code and prints the outcome on standard
 * error. Only set-password checks a second value, the new password, and it does so before the link
 * is opened.
 */
#include "tools/cli/passwordcommands.h"

#include "operations/locator.h"
#include "serial/link.h"
#include "station/recordcheck.h"
#include "tools/cli/clitext.h"
#include "tools/cli/exitcodes.h"

#include <functional>

namespace {

// A new option object is built on each call; options() and execute() both build it, and the parser
// matches options by name, so the two stay in step.
QCommandLineOption newPasswordOption()
{
    return QCommandLineOption(QStringLiteral("new-password"), QStringLiteral("The new password, up to 6 digits."),
                              QStringLiteral("DIGITS"));
}

// One password command on the run's link; `send` makes the exchange.
int passwordCommand(const Invocation &run, const std::function<Locator::Answer(Link &)> &send, const Message &success)
{
    std::unique_ptr<Link> link;
    // If the link cannot be opened, its exit code is returned and the exchange is never tried.
    if (const int code = run.openLink(&link); code != ExitOk)
        return code;
    switch (send(*link)) {
    case Locator::Answer::NotFound:
        // noLocator chooses the message and the exit code from the state of this link.
        return run.noLocator(*link);
    case Locator::Answer::Refused:
        // Refused means the locator rejected the old password, so the run exits with its own
        // password code and not a general failure.
        return run.fail(Messages::WrongOldPassword, ExitWrongPassword);
    case Locator::Answer::Accepted:
        run.err << messageLine(success, run.language) << Qt::endl;
        return ExitOk;
    case Locator::Answer::Other:
        break;
    }
    // The window shows nothing here; a script must not take it for success.
    run.err << run.text(CliText::NoStatus) << Qt::endl;
    return ExitFailed;
}

} // namespace

QString SetPasswordCommand::summary() const
{
    return QStringLiteral("Set a new read/write password");
}

QString SetPasswordCommand::description() const
{
    return QStringLiteral("Sends the old password (--password) and the new one; the locator decides whether the "
                          "old one is right.");
}

QList<QCommandLineOption> SetPasswordCommand::options() const
{
    return {CliOptions::oldPassword(), newPasswordOption()};
}

int SetPasswordCommand::execute(const Invocation &run) const
{
    // Both checks come before any link is opened, so a missing or malformed new password is
    // refused with nothing sent.
    if (!run.parser.isSet(newPasswordOption()))
        return run.refuse({QStringLiteral("set-password needs --new-password")});
    const QString newPassword = run.parser.value(newPasswordOption());
    if (!isPassword(newPassword))
        return run.refuse({run.text(CliText::BadPassword).arg(QStringLiteral("--new-password"))});
    return passwordCommand(
        run, [&](Link &link) { return Locator::setPassword(link, run.password, newPassword); }, Messages::PasswordSet);
}

QString ClearPasswordCommand::summary() const
{
    return QStringLiteral("Clear the read/write password");
}

QString ClearPasswordCommand::description() const
{
    return QStringLiteral("Sends the old password (--password); the locator decides whether it is right.");
}

QList<QCommandLineOption> ClearPasswordCommand::options() const
{
    return {CliOptions::oldPassword()};
}

int ClearPasswordCommand::execute(const Invocation &run) const
{
    // Only the old password is sent; the locator judges it, and no local check is made on it here.
    return passwordCommand(
        run, [&](Link &link) { return Locator::clearPassword(link, run.password); }, Messages::PasswordCleared);
}
