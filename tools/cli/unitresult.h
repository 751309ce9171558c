#pragma once

#include "operations/messages.h"
#include "tools/cli/exitcodes.h"

#include <QString>

#include <optional>

// How one unit of the production loop ended.
enum class UnitResult {
    Verified,      // read back field for field as written: the unit carries its MMSI
    Mismatch,      // read back with other values, or from another port
    WriteFailed,   // no port acknowledged the frame
    ReadFailed,    // the unit's record (its identity, or the read-back) could not be read
    WrongPassword, // the unit refused the password; nothing was sent to it
    NoIdentity,    // the unit holds no valid vendor ID to keep; nothing was sent to it
};

struct UnitResultRow
{
    UnitResult result;
    const char *word;      // the log's word, in English whatever the language of the run
    LocalizedText caption; // what the progress line says
    ExitCode exitCode;     // what the shell is told when the run ends on this unit
};

// One row per result: the log, the progress line and the exit code all read them here.
inline constexpr UnitResultRow UnitResults[] = {
    {UnitResult::Verified, "verified", {"校验通过", "verified"}, ExitOk},
    {UnitResult::Mismatch, "mismatch", {"校验失败", "MISMATCH"}, ExitMismatch},
    {UnitResult::WriteFailed, "write-failed", {"写入失败", "WRITE FAILED"}, ExitFailed},
    {UnitResult::ReadFailed, "read-failed", {"读回失败", "READ-BACK FAILED"}, ExitFailed},
    {UnitResult::WrongPassword, "wrong-password", {"密码错误", "WRONG PASSWORD"}, ExitWrongPassword},
    {UnitResult::NoIdentity, "no-identity", {"无设备标识", "NO IDENTITY"}, ExitFailed},
};

const UnitResultRow &unitResultRow(UnitResult result);
inline QString unitResultWord(UnitResult result)
{
    return QLatin1String(unitResultRow(result).word);
}
// The result a log's word stands for; nothing for a word the loop never writes.
std::optional<UnitResult> unitResultFromWord(const QString &word);
