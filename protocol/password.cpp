#include "protocol/password.h"

namespace {

// The locator takes exactly six password digits; a shorter password is sent as if filled
// with the digit 0 at the end, and characters after the sixth are not sent.
constexpr int PasswordDigits = 6;

// The digit as the hex text of its ASCII code: '0' to '9' become "30" to "39". Anything
// else (a missing position, a letter, a digit of another script) is sent as the digit 0.
QString asciiCodeHex(QChar digit)
{
    if (digit < QLatin1Char('0') || digit > QLatin1Char('9'))
        digit = QLatin1Char('0');
    return QLatin1Char('3') + digit;
}

} // namespace

QString passwordHex(const QString &password)
{
    QString hex;
    for (int i = 0; i < PasswordDigits; ++i)
        hex += asciiCodeHex(i < password.size() ? password.at(i) : QLatin1Char('0'));
    return hex;
}
