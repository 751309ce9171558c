#include "tools/cli/verifiedwrite.h"

#include "operations/locator.h"
#include "serial/link.h"
#include "serial/serial.h"
#include "tools/cli/clitext.h"
#include "tools/cli/recordcheck.h"

QString answeringPort(const Serial &serial)
{
    if (!serial.port)
        return QString();
    const QString name = serial.port->portName();
#ifdef Q_OS_UNIX
    // QSerialPort drops the /dev/ of a device path; the log names the device as it is opened.
    if (!name.startsWith(QLatin1Char('/')))
        return QStringLiteral("/dev/") + name;
#endif
    return name;
}

namespace {

QString answeringPort(const Link &link)
{
    return link.portName();
}

// The same steps over the window's search and over a link of the command-line tool.
template <typename Line> WriteOutcome verifiedWrite(Line &serial, const QString &password, const ConfigRecord &record)
{
    WriteOutcome outcome;
    outcome.expected = asStored(record);
    if (!Locator::writeRecord(serial, record))
        return outcome;
    outcome.writePort = answeringPort(serial);

    // As Read proves the password before it asks for the record.
    outcome.result = WriteOutcome::ReadFailed;
    const Locator::Answer answer = Locator::checkPassword(serial, password);
    if (answer == Locator::Answer::NotFound || answer == Locator::Answer::Refused)
        return outcome;
    const std::optional<ConfigRecord> readBack = Locator::readRecord(serial);
    if (!readBack)
        return outcome;
    outcome.readPort = answeringPort(serial);
    outcome.readBack = *readBack;

    outcome.mismatched = differingFields(outcome.expected, outcome.readBack);
    // With two locators on the line, the read-back may come from the other one: that proves nothing.
    const bool samePort = outcome.writePort == outcome.readPort;
    outcome.result = outcome.mismatched.isEmpty() && samePort ? WriteOutcome::Verified : WriteOutcome::Mismatch;
    return outcome;
}

} // namespace

WriteOutcome writeAndVerify(Serial &serial, const QString &password, const ConfigRecord &record)
{
    return verifiedWrite(serial, password, record);
}

WriteOutcome writeAndVerify(Link &link, const QString &password, const ConfigRecord &record)
{
    return verifiedWrite(link, password, record);
}

QStringList mismatchReport(const WriteOutcome &outcome, Language language)
{
    QStringList keys;
    for (Field field : outcome.mismatched)
        keys << fieldKey(field);
    QStringList lines;
    if (!keys.isEmpty())
        lines << CliText::Mismatch.in(language).arg(keys.join(QStringLiteral(", ")));
    for (Field field : outcome.mismatched)
        lines << CliText::MismatchDetail.in(language).arg(fieldKey(field),
                                                          fieldDisplay(outcome.expected, field, language),
                                                          fieldDisplay(outcome.readBack, field, language));
    if (outcome.portChanged())
        lines << CliText::PortChanged.in(language).arg(outcome.writePort, outcome.readPort);
    return lines;
}
