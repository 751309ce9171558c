#pragma once

#include "protocol/localizedtext.h"
#include "registry/registry.h"

#include <QString>

#include <optional>

// How the production of one unit ended.
enum class UnitResult {
    Verified,           // read back field for field as written: the unit carries its MMSI
    Mismatch,           // read back with other values, or from another port
    WriteFailed,        // the frame went out, but the unit did not acknowledge it
    ReadFailed,         // acknowledged, but the record could not be read back
    UnitGone,           // the frame went out, then the unit's port went away: its MMSI is held until released
    WrongPassword,      // the unit refused the password; nothing was sent to it
    NoIdentity,         // the unit holds no valid vendor ID to keep; nothing was sent to it
    IdentityUnreadable, // the unit answered the password but its record could not be read; nothing sent
    PortGone,           // the line failed before the frame (unplugged, closed, busy); nothing sent
    AlreadyProgrammed,  // the registry records this unit as verified: it was not programmed again
    Interrupted,        // stopped before the frame; nothing sent
    NoLocator,          // no unit answered the password check: nothing to record
    RegistryFailed,     // the registry could not record the claim: nothing sent, the run must stop
};

struct UnitResultRow
{
    UnitResult result;
    const char *word;      // the result's word in English, whatever the language of the run
    UnitState state;       // the registry row's state; NotSent rows carry `word` as their detail
    bool recorded;         // whether a unit that ends so has a row (Interrupted: once its claim was made)
    LocalizedText caption; // what a progress line or a bay shows
};

// One row per result: the registry row, the progress line and the JSON event read them here.
inline constexpr UnitResultRow UnitResults[] = {
    {UnitResult::Verified, "verified", UnitState::Verified, true, {"校验通过", "verified"}},
    {UnitResult::Mismatch, "mismatch", UnitState::Mismatch, true, {"校验失败", "MISMATCH"}},
    {UnitResult::WriteFailed, "write-failed", UnitState::WriteFailed, true, {"写入失败", "WRITE FAILED"}},
    {UnitResult::ReadFailed, "read-failed", UnitState::ReadFailed, true, {"读回失败", "READ-BACK FAILED"}},
    {UnitResult::UnitGone, "unit-gone", UnitState::UnitGone, true, {"写入后设备断开", "UNIT GONE"}},
    {UnitResult::WrongPassword, "wrong-password", UnitState::NotSent, true, {"密码错误", "WRONG PASSWORD"}},
    {UnitResult::NoIdentity, "no-identity", UnitState::NotSent, true, {"无设备标识", "NO IDENTITY"}},
    {UnitResult::IdentityUnreadable, "unit-unreadable", UnitState::NotSent, true, {"无法读取设备", "UNIT NOT READ"}},
    {UnitResult::PortGone, "port-gone", UnitState::NotSent, true, {"端口断开", "PORT GONE"}},
    {UnitResult::AlreadyProgrammed, "already-programmed", UnitState::NotSent, false, {"已编程", "ALREADY PROGRAMMED"}},
    {UnitResult::Interrupted, "interrupted", UnitState::NotSent, true, {"已中断", "INTERRUPTED"}},
    {UnitResult::NoLocator, "no-locator", UnitState::NotSent, false, {"无设备", "NO LOCATOR"}},
    {UnitResult::RegistryFailed, "registry-failed", UnitState::NotSent, false, {"登记库出错", "REGISTRY ERROR"}},
};

const UnitResultRow &unitResultRow(UnitResult result);
inline QString unitResultWord(UnitResult result)
{
    return QLatin1String(unitResultRow(result).word);
}
// What the operator is told of a unit that went away after its frame: %1 the MMSI it may carry.
inline constexpr LocalizedText UnitGoneHeld{
    "定位器在写入帧发出后断开：MMSI %1 保留，不会再分配，直到用 tidemark-cli registry release %1 --reason 原因 释放",
    "the unit went away after its frame: MMSI %1 is held until released with tidemark-cli registry release %1 "
    "--reason TEXT"};

// The result a word stands for; nothing for a word that no result has.
std::optional<UnitResult> unitResultFromWord(const QString &word);
