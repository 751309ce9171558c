#pragma once

#include "protocol/record.h"

#include <QString>

#include <optional>

class Serial;

// The locator's side of the four device operations, without any widget: each call is one
// exchange through `serial`, which searches every port anew. The window and the
// command-line tool both build on these.
namespace Locator {

// How the locator answered a command that carries a password.
enum class Answer {
    NotFound, // no port answered with the expected first byte
    Accepted, // status 20
    Refused,  // status 21: the (old) password is wrong
    Other,    // a reply with neither status
};

// The password check that opens Read and Write.
Answer checkPassword(Serial &serial, const QString &password);
Answer clearPassword(Serial &serial, const QString &oldPassword);
Answer setPassword(Serial &serial, const QString &oldPassword, const QString &newPassword);

// The configuration record; nothing when no port answered or the reply was cut short.
std::optional<ConfigRecord> readRecord(Serial &serial);

// Sends the write frame of `record`, which must have passed checkRanges(); true once a port acknowledged it.
bool writeRecord(Serial &serial, const ConfigRecord &record);

} // namespace Locator
