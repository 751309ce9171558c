/*
 * Implements the read command. It opens the link, proves the password, reads the configuration
 * record and prints it on standard output, as JSON or, with --text, as aligned text.
 */
#include "tools/cli/readcommand.h"

#include "operations/locator.h"
#include "serial/link.h"
#include "station/recordjson.h"
#include "tools/cli/clitext.h"
#include "tools/cli/exitcodes.h"

namespace {

QCommandLineOption textOption()
{
    return QCommandLineOption(QStringLiteral("text"), QStringLiteral("Print aligned text instead of JSON."));
}

} // namespace

QString ReadCommand::summary() const
{
    return QStringLiteral("Print the locator's configuration as JSON (or --text)");
}

QString ReadCommand::description() const
{
    return QStringLiteral("Proves the password, reads the configuration and prints it as JSON on standard output. "
                          "That JSON is what write and produce take.");
}

QList<QCommandLineOption> ReadCommand::options() const
{
    return {CliOptions::password(), textOption()};
}

// Each step returns its nonzero code at once, so nothing is read before the password is proven.
// The record is flushed to standard output before the done line goes to standard error, which
// keeps standard output holding only the record.
int ReadCommand::execute(const Invocation &run) const
{
    std::unique_ptr<Link> link;
    if (const int code = run.openLink(&link); code != ExitOk)
        return code;
    if (const int code = run.provePassword(*link); code != ExitOk)
        return code;
    const std::optional<ConfigRecord> record = Locator::readRecord(*link);
    if (!record) {
        run.fail(Messages::ReadFailed, ExitFailed);
        run.explain(*link);
        return ExitFailed;
    }

    if (run.parser.isSet(textOption()))
        run.out << recordToText(*record, run.language);
    else
        run.out << QString::fromUtf8(recordToJson(*record));
    run.out.flush();
    run.err << messageLine(Messages::ReadDone, run.language) << Qt::endl;
    return ExitOk;
}
