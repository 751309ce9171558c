#include "protocol/messages.h"

#include "protocol/password.h"

namespace {

// The fixed heads of the password commands: 59, then what to do (01 check, 02 clear,
// 03 set), then 42 06. The password digits follow the head.
constexpr char PasswordCheckHead[] = "59014206";
constexpr char ClearPasswordHead[] = "59024206";
constexpr char SetPasswordHead[] = "59034206";
constexpr char PasswordCommandByte[] = "59";
constexpr int PasswordHeadDigits = 8;

constexpr char ReadConfigCommand[] = "5140";

// The last byte of a password-command reply.
constexpr char AcceptedStatus[] = "20";
constexpr char RefusedStatus[] = "21";
constexpr int StatusDigits = 2;

} // namespace

namespace Command {

QString passwordCheck(const QString &password)
{
    return QLatin1String(PasswordCheckHead) + passwordHex(password);
}

QString clearPassword(const QString &oldPassword)
{
    return QLatin1String(ClearPasswordHead) + passwordHex(oldPassword);
}

QString setPassword(const QString &oldPassword, const QString &newPassword)
{
    return QLatin1String(SetPasswordHead) + passwordHex(oldPassword) + passwordHex(newPassword);
}

QString readConfig()
{
    return QLatin1String(ReadConfigCommand);
}

} // namespace Command

PasswordStatus passwordStatus(const QString &replyHex)
{
    const QStringRef status = replyHex.rightRef(StatusDigits);
    if (status == QLatin1String(AcceptedStatus))
        return PasswordStatus::Accepted;
    if (status == QLatin1String(RefusedStatus))
        return PasswordStatus::Refused;
    return PasswordStatus::Other;
}

// Every command that starts with the byte 59 carries password digits after its four-byte
// head, and no other command does; masking everything after the head of such a command
// keeps a password out of the log whatever its length.
QString maskedForLog(const QString &commandHex)
{
    if (!commandHex.startsWith(QLatin1String(PasswordCommandByte)) || commandHex.size() <= PasswordHeadDigits)
        return commandHex;
    return commandHex.left(PasswordHeadDigits) + QString(commandHex.size() - PasswordHeadDigits, QLatin1Char('*'));
}
