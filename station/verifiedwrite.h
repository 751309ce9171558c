#pragma once

#include "station/recordfields.h"

#include <QString>

#include <functional>

class Link;

// A write that counts only once the locator gives the same record back. The locator
// acknowledges a write frame without repeating it, so only reading the record again shows
// whether every byte took.
struct WriteOutcome
{
    enum Result {
        Verified,    // read back field for field as given
        Mismatch,    // read back, but `mismatched` differ (or another port answered)
        WriteFailed, // no port acknowledged the frame
        ReadFailed,  // acknowledged, but the record could not be read back
    };
    Result result = WriteFailed;
    ConfigRecord expected; // what a faithful locator gives back: expectedReadBack() of what was given
    ConfigRecord readBack; // valid for Verified and Mismatch
    QVector<Field> mismatched;
    QString writePort; // the port that acknowledged the frame
    QString readPort;  // the port that answered the read-back

    bool portChanged() const { return result == Mismatch && writePort != readPort; }
};

// Sends `record` (which has passed fieldErrors) and reads it back the way Read does: the
// password check, then the read request. The caller has checked the password before.
// `acknowledged`, when set, is called between the write's acknowledgement and the read-back.
// The read-back is compared with the record as given, not with the frame made of it: a text
// that the frame's encoding would change comes back changed, and that is a mismatch.
WriteOutcome writeAndVerify(Link &link, const QString &password, const ConfigRecord &record,
                            const std::function<void()> &acknowledged = {});
