/*
 * Turns a link's last error into text for the user and puts the window's port search behind the
 * Link interface. An exchange clears the error and the answered port before anything else, so
 * error() and portName() afterwards speak only of that exchange. fail() records the reason and
 * returns the "FALSE" the exchange hands back.
 */
#include "serial/link.h"

#include "serial/portline.h"
#include "serial/serial.h"

namespace {

// Both the value Serial returns when no port answered and the value every failed exchange returns.
const QLatin1String NotFound("FALSE");

QString describe(const LinkError &error, const char *reasonText)
{
    QString text = QString::fromUtf8(reasonText);
    // The detail goes in parentheses after the reason, and the port, when known, is put in front.
    if (!error.detail.isEmpty())
        text += QLatin1String(" (") + error.detail + QLatin1Char(')');
    if (error.port.isEmpty())
        return text;
    return error.port + QLatin1String(": ") + text;
}

} // namespace

QString LinkError::englishText() const
{
    // portErrorText indexes the table by the enum's value; the header's static_assert keeps one
    // row per reason, in order.
    return describe(*this, portErrorText(reason).english);
}

QString LinkError::chineseText() const
{
    return describe(*this, portErrorText(reason).chinese);
}

Link::~Link() = default;

QString Link::fail(PortError reason, const QString &port, const QString &detail)
{
    lastError = LinkError{reason, port, detail};
    return NotFound;
}

QString SerialLink::exchange(const QString &commandHex, quint8 attempts, const QString &replyPrefix)
{
    lastError = LinkError();
    answeredOn.clear();
    if (cancelRequested())
        return fail(PortError::Cancelled);
    const QString reply = serial.exchangeWithDevice(commandHex, attempts, replyPrefix);
    if (reply == NotFound)
        return fail(PortError::NotFound);
    // QSerialPort names /dev/ttyUSB0 "ttyUSB0"; the link names ports by their path.
    if (serial.port)
        answeredOn = PortLine::systemLocation(serial.port->portName());
    return reply;
}

// Reasons about the line's answer or the search as a whole fall to the default and give false.
bool isPortFault(PortError reason)
{
    switch (reason) {
    case PortError::NoSuchFile:
    case PortError::PermissionDenied:
    case PortError::Busy:
    case PortError::NotATerminal:
    case PortError::OpenFailed:
    case PortError::WentAway:
        return true;
    default:
        return false;
    }
}
