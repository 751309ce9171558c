#pragma once

#include "tools/cli/fields.h"

#include <QString>
#include <QStringList>

class Link;
class Serial;

// A write that counts only once the locator gives the same record back. The locator
// acknowledges a write frame without repeating it, so only reading the record again shows
// whether every byte took.
struct WriteOutcome
{
    enum Result {
        Verified,    // read back field for field as written
        Mismatch,    // read back, but `mismatched` differ (or another port answered)
        WriteFailed, // no port acknowledged the frame
        ReadFailed,  // acknowledged, but the record could not be read back
    };
    Result result = WriteFailed;
    ConfigRecord expected; // what a faithful locator gives back
    ConfigRecord readBack; // valid for Verified and Mismatch
    QVector<Field> mismatched;
    QString writePort; // the port that acknowledged the frame
    QString readPort;  // the port that answered the read-back

    bool portChanged() const { return result == Mismatch && writePort != readPort; }
};

// Sends `record` (which has passed fieldErrors) and reads it back the way Read does: the
// password check, then the read request. The caller has checked the password before.
WriteOutcome writeAndVerify(Serial &serial, const QString &password, const ConfigRecord &record);
WriteOutcome writeAndVerify(Link &link, const QString &password, const ConfigRecord &record);

// What the user is told about a Mismatch: the fields that differ, each with what was written
// and what came back, and a change of port. One line each.
QStringList mismatchReport(const WriteOutcome &outcome, Language language);

// The port of the exchange that last found a locator. Each exchange searches the ports anew,
// and Serial keeps the port it opened last: after a successful exchange, the one that answered.
QString answeringPort(const Serial &serial);
