#include "operations/locator.h"

#include "protocol/messages.h"
#include "serial/serial.h"

namespace Locator {
namespace {

// Each exchange gives every port three sends before it moves on to the next. The serial
// link traces every command (passwords masked) and reply.
constexpr quint8 Attempts = 3;
const QLatin1String NotFound("FALSE");

Answer passwordCommand(Serial &serial, const QString &command)
{
    const QString reply = serial.exchangeWithDevice(command, Attempts, ReplyPrefix::Password);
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

Answer checkPassword(Serial &serial, const QString &password)
{
    return passwordCommand(serial, Command::passwordCheck(password));
}

Answer clearPassword(Serial &serial, const QString &oldPassword)
{
    return passwordCommand(serial, Command::clearPassword(oldPassword));
}

Answer setPassword(Serial &serial, const QString &oldPassword, const QString &newPassword)
{
    return passwordCommand(serial, Command::setPassword(oldPassword, newPassword));
}

std::optional<ConfigRecord> readRecord(Serial &serial)
{
    const QString reply = serial.exchangeWithDevice(Command::readConfig(), Attempts, ReplyPrefix::Config);
    if (reply == NotFound)
        return std::nullopt;
    bool complete = false;
    ConfigRecord record = decodeReadReply(reply, &complete);
    // A reply cut by a pause on the line would decode as zeros and NULs: that is no record.
    if (!complete)
        return std::nullopt;
    return record;
}

bool writeRecord(Serial &serial, const ConfigRecord &record)
{
    return serial.exchangeWithDevice(Command::writeConfig(record), Attempts, ReplyPrefix::Written) != NotFound;
}

} // namespace Locator
