#pragma once

#include "operations/messages.h"

// The command-line tool's own texts, in the window's two languages. The outcome of each
// device operation uses the window's messages (operations/messages.h); these are what only
// a command line needs: field errors, the production loop's lines.
namespace CliText {

// Field checks. %1 is the field's key, as in the JSON and the log.
constexpr LocalizedText NotWholeNumber{"%1：必须是整数", "%1: must be a whole number"};
constexpr LocalizedText NotText{"%1：必须是文本（用双引号）", "%1: must be text (in double quotes)"};
constexpr LocalizedText BadInterval{"%1：必须是30到600之间30的整数倍（秒），或 null",
                                    "%1: must be a multiple of 30 seconds from 30 to 600, or null"};
constexpr LocalizedText UnknownField{"未知字段“%1”", "unknown field \"%1\""};
constexpr LocalizedText MissingFields{"缺少字段：%1", "missing fields: %1"};
constexpr LocalizedText NotJson{"不是有效的 JSON：%1（第 %2 个字符）", "not valid JSON: %1 (at character %2)"};
constexpr LocalizedText NotObject{"JSON 必须是一个对象 {…}", "the JSON must be an object {...}"};
constexpr LocalizedText BadName{
    "%1：最多20个字符，只能是空格到下划线（0x20-0x5F）之间的字符：大写字母、数字、空格和标点",
    "%1: at most 20 characters from space to underscore (0x20-0x5F): capital letters, "
    "digits, space and punctuation"};
constexpr LocalizedText BadCallSign{"%1：最多7个大写字母或数字", "%1: at most 7 capital letters or digits"};
constexpr LocalizedText BadVendorId{"%1：最多3个大写字母", "%1: at most 3 capital letters"};
constexpr LocalizedText NotNineDigits{"警告：MMSI %1 不是九位数", "Warning: MMSI %1 does not have nine digits"};
constexpr LocalizedText BadPassword{"%1：密码最多6位数字", "%1: a password has at most 6 digits"};

// Verification.
constexpr LocalizedText Mismatch{"校验失败：定位器中以下字段与写入的不一致：%1",
                                 "Verification failed: the locator holds other values in: %1"};
constexpr LocalizedText MismatchDetail{"  %1：写入 %2，读回 %3", "  %1: wrote %2, read back %3"};
constexpr LocalizedText PortChanged{"  写入和读回来自不同的串口（%1 和 %2）：校验的不是同一台设备",
                                    "  the write and the read-back came from different ports (%1 and %2): "
                                    "not the same unit"};
constexpr LocalizedText ReadBackFailed{"写入已确认，但读回失败：无法校验",
                                       "The write was acknowledged but could not be read back to verify it"};

constexpr LocalizedText NoStatus{"定位器的应答既不是接受也不是拒绝：密码可能未改变",
                                 "The locator answered with neither accepted nor refused: the password may not have "
                                 "changed"};
constexpr LocalizedText NothingSent{"未发送任何数据。", "Nothing was sent."};

// Production.
constexpr LocalizedText Waiting{"等待定位器应答（%1）… 按 Ctrl+C 停止",
                                "Waiting for a locator to answer on %1 ... Ctrl+C stops"};
constexpr LocalizedText NextUnit{"请连接下一个定位器，按回车继续（q 停止）：",
                                 "Connect the next locator and press Enter (q stops): "};
// %1 units handled, %2 verified, %3 "/count" or nothing, %4 the MMSI, %5 the result.
constexpr LocalizedText Progress{"第 %1 台  已校验 %2%3  MMSI %4  %5", "unit %1  verified %2%3  MMSI %4  %5"};
constexpr LocalizedText LogFailed{"无法写入日志，MMSI %1 的这台定位器没有记录：%2",
                                  "Cannot write the log; the unit with MMSI %1 is not recorded: %2"};
constexpr LocalizedText AlreadyWritten{"日志 %1 已记录写入过 MMSI %2：拒绝重复写入。下一个未用的 MMSI：%3",
                                       "The log %1 already records MMSI %2 as written: refused. Next unused MMSI: %3"};
constexpr LocalizedText SetAside{"请把这台定位器放到一边：它可能带有 MMSI %1。下一台仍写入 %1。",
                                 "Set this unit aside: it may carry MMSI %1. The next unit gets %1 again."};
constexpr LocalizedText Finishing{"已中断：先完成这台定位器并记入日志，然后停止。",
                                  "Interrupted: finishing this unit and logging it, then stopping."};
constexpr LocalizedText Stopped{"已停止：%1 台通过校验，最后的 MMSI %2，日志 %3",
                                "Stopped: %1 units verified, last MMSI %2, log %3"};
constexpr LocalizedText Done{"完成：%1 台通过校验，最后的 MMSI %2，日志 %3",
                             "Done: %1 units verified, last MMSI %2, log %3"};
constexpr LocalizedText NoIdentity{"这台定位器没有有效的制造商ID/模式码/序列号可保留：请在配置文件中给出",
                                   "This unit holds no valid vendor ID, model code and serial number to keep: give "
                                   "them in the profile"};
constexpr LocalizedText MmsiTooLarge{"MMSI %1 超出范围（0-999999999）", "MMSI %1 out of range (0-999999999)"};
constexpr LocalizedText ProfileReplaces{"配置文件中的 MMSI 和船名不使用：船名跟随 MMSI。",
                                        "The profile's mmsi and name are not used: the name follows the MMSI."};

} // namespace CliText

// "Title: text" in the language of the run, as the window's message box shows them.
inline QString messageLine(const Message &message, Language language)
{
    const QString colon = language == Language::Chinese ? QString::fromUtf8("：") : QStringLiteral(": ");
    return message.title.in(language) + colon + message.text.in(language);
}
