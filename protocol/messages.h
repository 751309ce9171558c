#pragma once

#include "protocol/record.h"

#include <QString>

// The requests the locator understands, as hex text, and the first reply byte of each answer.
namespace Command {
QString passwordCheck(const QString &password);                              // "59014206" + passwordHex
QString clearPassword(const QString &oldPassword);                           // "59024206" + passwordHex
QString setPassword(const QString &oldPassword, const QString &newPassword); // "59034206" + old + new
QString readConfig();                                                        // "5140"
inline QString writeConfig(const ConfigRecord &record)
{
    return encodeWriteFrame(record);
}
} // namespace Command

// With the length given: QLatin1String's length-counting constructor is not constexpr
// under clang, which builds the fuzz targets.
namespace ReplyPrefix {
constexpr QLatin1String Password("95", 2); // password check, clear and set
constexpr QLatin1String Config("25", 2);   // read configuration
constexpr QLatin1String Written("75", 2);  // write configuration
} // namespace ReplyPrefix

// The last byte of a password-command reply.
enum class PasswordStatus { Accepted, Refused, Other };
PasswordStatus passwordStatus(const QString &replyHex); // "20" accepted, "21" refused, case-sensitive

// A command text for the debug log: password digits are replaced by '*' so that no
// password ever reaches a log. Commands that carry no password come back unchanged.
QString maskedForLog(const QString &commandHex);
