#pragma once

#include "protocol/record.h"

#include <QString>

#include <optional>

class Link;
class Serial;

// The locator's side of the four device operations, without any widget: each call is one
// exchange through a link. With a `Serial &` it is the window's search, every port anew; with
// a `Link &` it is whatever line the caller chose (one fixed port, or the concurrent search
// that keeps the port that answered). The window and the command-line tool both build on these.
// When a call reports no locator, the link's error() says why.
namespace Locator {

// How the locator answered a command that carries a password.
enum class Answer {
    NotFound, // no port answered with the expected first byte (or the link was cancelled)
    Accepted, // status 20
    Refused,  // status 21: the (old) password is wrong
    Other,    // a reply with neither status
};

// The password check that opens Read and Write.
Answer checkPassword(Link &link, const QString &password);
Answer clearPassword(Link &link, const QString &oldPassword);
Answer setPassword(Link &link, const QString &oldPassword, const QString &newPassword);

// The configuration record; nothing when no port answered or the reply was cut short.
std::optional<ConfigRecord> readRecord(Link &link);

// Sends the write frame of `record`, which must have passed checkRanges(); true once a port acknowledged it.
bool writeRecord(Link &link, const ConfigRecord &record);

// The same over the window's search (a SerialLink over `serial`).
Answer checkPassword(Serial &serial, const QString &password);
Answer clearPassword(Serial &serial, const QString &oldPassword);
Answer setPassword(Serial &serial, const QString &oldPassword, const QString &newPassword);
std::optional<ConfigRecord> readRecord(Serial &serial);
bool writeRecord(Serial &serial, const ConfigRecord &record);

} // namespace Locator
