#include "operations/locator.h"

#include "protocol/messages.h"
#include "serial/link.h"
#include "serial/serial.h"

namespace Locator {
namespace {

// Each exchange gives every port three sends before it gives up on it. The serial link traces
// every command (passwords masked) and reply.
constexpr quint8 Attempts = 3;
const QLatin1String NotFound("FALSE");

Answer passwordCommand(Link &link, const QString &command)
{
    const QString reply = link.exchange(command, Attempts, ReplyPrefix::Password);
    if (reply == NotFound)
        return Answer::NotFound;
    switch (passwordStatus(reply)) {
    case PasswordStatus::Accepted:
        return Answer::Accepted;
    case PasswordStatus::Refused:
        return Answer::Refused;
    case PasswordStatus::Other:
        break;
    }
    return Answer::Other;
}

} // namespace

Answer checkPassword(Link &link, const QString &password)
{
    return passwordCommand(link, Command::passwordCheck(password));
}

Answer clearPassword(Link &link, const QString &oldPassword)
{
    return passwordCommand(link, Command::clearPassword(oldPassword));
}

Answer setPassword(Link &link, const QString &oldPassword, const QString &newPassword)
{
    return passwordCommand(link, Command::setPassword(oldPassword, newPassword));
}

std::optional<ConfigRecord> readRecord(Link &link)
{
    const QString reply = link.exchange(Command::readConfig(), Attempts, ReplyPrefix::Config);
    if (reply == NotFound)
        return std::nullopt;
    bool complete = false;
    ConfigRecord record = decodeReadReply(reply, &complete);
    // A reply cut by a pause on the line would decode as zeros and NULs: that is no record.
    if (!complete)
        return std::nullopt;
    return record;
}

bool writeRecord(Link &link, const ConfigRecord &record)
{
    return link.exchange(Command::writeConfig(record), Attempts, ReplyPrefix::Written) != NotFound;
}

// SerialLink hands each exchange to Serial::exchangeWithDevice as it is: the same bytes, the
// same search and the same trace as calling it directly.

Answer checkPassword(Serial &serial, const QString &password)
{
    SerialLink link(serial);
    return checkPassword(link, password);
}

Answer clearPassword(Serial &serial, const QString &oldPassword)
{
    SerialLink link(serial);
    return clearPassword(link, oldPassword);
}

Answer setPassword(Serial &serial, const QString &oldPassword, const QString &newPassword)
{
    SerialLink link(serial);
    return setPassword(link, oldPassword, newPassword);
}

std::optional<ConfigRecord> readRecord(Serial &serial)
{
    SerialLink link(serial);
    return readRecord(link);
}

bool writeRecord(Serial &serial, const ConfigRecord &record)
{
    SerialLink link(serial);
    return writeRecord(link, record);
}

} // namespace Locator
