/*
 * Texts for the command line, each a LocalizedText holding a Chinese and an English form, picked
 * per run by Language through in(). The %n markers are filled by the caller with QString::arg.
 * RecordText is pulled into the namespace, so the record's field-check texts are reached as
 * CliText names alongside these. messageLine turns one of the window's Message values into a
 * single "title: text" line for standard error.
 */
#pragma once

#include "operations/messages.h"
#include "station/recordtext.h"

// The command-line tool's own texts, in the window's two languages. The outcome of each
// device operation uses the window's messages (operations/messages.h); these are what only
// a command line needs: field errors, the production loop's lines.
namespace CliText {

// Field checks: the record's own texts, shared with a station.
using namespace RecordText;

// %1 is the MMSI as it was given, so its digit count shows in the warning itself.
constexpr LocalizedText NotNineDigits{"警告：MMSI %1 不是九位数", "Warning: MMSI %1 does not have nine digits"};

// Verification.
constexpr LocalizedText Mismatch{"校验失败：定位器中以下字段与写入的不一致：%1",
                                 "Verification failed: the locator holds other values in: %1"};
// One indented line per differing field, under Mismatch: %1 the field's label, %2 the value sent,
// %3 the value read back.
constexpr LocalizedText MismatchDetail{"  %1：写入 %2，读回 %3", "  %1: wrote %2, read back %3"};
// Indented like MismatchDetail so it reads as part of the same failure; %1 and %2 are the two
// ports' names.
constexpr LocalizedText PortChanged{"  写入和读回来自不同的串口（%1 和 %2）：校验的不是同一台设备",
                                    "  the write and the read-back came from different ports (%1 and %2): "
                                    "not the same unit"};
// Has no marker: the locator acknowledged the write, so only the verification is missing.
constexpr LocalizedText ReadBackFailed{"写入已确认，但读回失败：无法校验",
                                       "The write was acknowledged but could not be read back to verify it"};

// The password change's counterpart of a reply that is neither accepted nor refused.
constexpr LocalizedText NoStatus{"定位器的应答既不是接受也不是拒绝：密码可能未改变",
                                 "The locator answered with neither accepted nor refused: the password may not have "
                                 "changed"};
// Printed by Invocation::refuse after every error line, so each refused input ends with it.
constexpr LocalizedText NothingSent{"未发送任何数据。", "Nothing was sent."};

// Production.
constexpr LocalizedText Waiting{"等待定位器应答（%1）… 按 Ctrl+C 停止",
                                "Waiting for a locator to answer on %1 ... Ctrl+C stops"};
// Ends in ": " with no line break, so the operator's answer is typed on the same line.
constexpr LocalizedText NextUnit{"请连接下一个定位器，按回车继续（q 停止）：",
                                 "Connect the next locator and press Enter (q stops): "};
// Shown when the answer to NextUnit is neither an empty line nor q.
constexpr LocalizedText EnterOrStop{"请按回车继续，或输入 q 停止。", "Press Enter to go on, or q to stop."};
// %1 units handled, %2 verified, %3 "/count" or nothing, %4 the MMSI, %5 the result.
constexpr LocalizedText Progress{"第 %1 台  已校验 %2%3  MMSI %4  %5", "unit %1  verified %2%3  MMSI %4  %5"};
// %1 names the registry that the run records into.
constexpr LocalizedText RegistryIs{"登记库：%1", "Registry: %1"};
// %1 is the registry's reason; the run ends with it.
constexpr LocalizedText RegistryStops{"登记库无法记录，运行停止：%1", "The registry cannot record; the run stops: %1"};
// Names this unit only, where NothingSent covers the whole command.
constexpr LocalizedText NothingSentToUnit{"这台定位器没有收到任何数据。", "Nothing was sent to this unit."};
// %1 appears twice; QString::arg fills every occurrence of the lowest marker, so one arg(mmsi)
// fills both. The MMSI stays taken, unlike SetAside.
constexpr LocalizedText NotRecorded{"MMSI %1 的这台定位器的结果没有记入登记库。登记库中它仍是“writing”，MMSI %1 "
                                    "不会再分配。请把这台定位器放到一边。",
                                    "The result of the unit with MMSI %1 is not in the registry. The registry keeps "
                                    "it as writing, so MMSI %1 is not given again. Set this unit aside."};
// Unlike NotRecorded, the MMSI here is returned to the registry, which is why the unit must not
// keep it.
constexpr LocalizedText SetAside{"请把这台定位器放到一边：它可能带有 MMSI %1，该 MMSI 已退回登记库，会再分配。",
                                 "Set this unit aside: it may carry MMSI %1, which goes back to the registry to be "
                                 "given again."};
// %1 is the MMSI the unit already carries.
constexpr LocalizedText AlreadyProgrammed{"已编程为 MMSI %1：请连接下一台定位器",
                                          "Already programmed as MMSI %1: connect the next unit"};
// Indented under AlreadyProgrammed; %1 the registry's unit, %2 when it was verified, %3 the unit
// itself.
constexpr LocalizedText AlreadyProgrammedWhere{"  （登记库单元 %1，%2 校验，定位器 %3）",
                                               "  (registry unit %1, verified %2, unit %3)"};
// Indented under AlreadyProgrammed as the way forward.
constexpr LocalizedText ReprogramHint{"  如需重新编程（分配新的 MMSI），请加 --reprogram",
                                      "  To program it again with a new MMSI, add --reprogram"};
// %1 occurs twice and is filled by a single arg; %2 is the registry unit whose row is replaced.
constexpr LocalizedText Reprogramming{"重新编程原 MMSI %1 的定位器：新记录替换单元 %2，MMSI %1 不释放",
                                      "Reprogramming the unit of MMSI %1: the new row replaces unit %2, and MMSI %1 "
                                      "stays taken"};
// A heading for one StaleRow line per unfinished write.
constexpr LocalizedText StaleHeader{"登记库中有未完成的写入（运行被中断？），它们的 MMSI 不会再分配：",
                                    "The registry holds unfinished writes (an interrupted run?); their MMSIs are not "
                                    "given again:"};
// %1 MMSI, %2 host, %3 pid, %4 whether it runs, %5 port, %6 start time.
constexpr LocalizedText StaleRow{"  MMSI %1  主机 %2  进程 %3（%4）  端口 %5  开始于 %6",
                                 "  MMSI %1  host %2  pid %3 (%4)  port %5  started %6"};
// ProcessAlive, ProcessGone and ProcessUnknown fill StaleRow's %4.
constexpr LocalizedText ProcessAlive{"仍在运行", "still running"};
constexpr LocalizedText ProcessGone{"已结束", "gone"};
constexpr LocalizedText ProcessUnknown{"在其他主机上", "on another host"};
// Closes the StaleRow list; MMSI and the reason stand for values the user types.
constexpr LocalizedText StaleHint{"确认没有定位器带有这些 MMSI 后，可以释放：tidemark-cli registry release MMSI "
                                  "--reason 原因",
                                  "Once sure that no unit carries one, free it with: tidemark-cli registry release "
                                  "MMSI --reason TEXT"};
// The interrupted unit is finished and recorded before the run ends.
constexpr LocalizedText Finishing{"已中断：先完成这台定位器并记入登记库，然后停止。",
                                  "Interrupted: finishing this unit and recording it, then stopping."};
// Unlike Finishing, no more data goes to the locator.
constexpr LocalizedText Stopping{"已中断：停止，不再发送任何数据。", "Interrupted: stopping; nothing more is sent."};
// Same three markers as Done: units verified, last MMSI, registry.
constexpr LocalizedText Stopped{"已停止：%1 台通过校验，最后的 MMSI %2，登记库 %3",
                                "Stopped: %1 units verified, last MMSI %2, registry %3"};
constexpr LocalizedText Done{"完成：%1 台通过校验，最后的 MMSI %2，登记库 %3",
                             "Done: %1 units verified, last MMSI %2, registry %3"};
constexpr LocalizedText NoIdentity{"这台定位器没有有效的制造商ID/模式码/序列号可保留：请在配置文件中给出",
                                   "This unit holds no valid vendor ID, model code and serial number to keep: give "
                                   "them in the profile"};
constexpr LocalizedText UnitUnreadable{"这台定位器接受了密码，但无法读取它的配置",
                                       "This unit took the password, but its configuration could not be read"};
constexpr LocalizedText PortGone{"端口在写入前断开", "The port went away before the write"};
// Nine digits at most, and no zero.
constexpr LocalizedText MmsiTooLarge{"MMSI %1 超出范围（1-999999999）", "MMSI %1 out of range (1-999999999)"};
constexpr LocalizedText RangeUsedUp{"%1 至 %2 中已没有未分配的 MMSI", "no MMSI is left from %1 to %2"};
constexpr LocalizedText RangeTooSmall{"MMSI %1 至 %2 不足 %3 个", "MMSI %1 to %2 hold fewer than %3 MMSIs"};
// %1 is the last MMSI, %2 the first, in the order the sentence names them.
constexpr LocalizedText LastBelowFirst{"--last-mmsi %1 小于 --first-mmsi %2",
                                       "--last-mmsi %1 is below --first-mmsi %2"};
constexpr LocalizedText ProfileReplaces{"配置文件中的 MMSI 和船名不使用：船名跟随 MMSI。",
                                        "The profile's mmsi and name are not used: the name follows the MMSI."};
// The three identity fields come together or not at all.
constexpr LocalizedText VendorInPart{
    "vendorId、modelCode 和 serialNumber 要么一起给出，要么都不给（每台定位器保留自己的）",
    "give vendorId, modelCode and serialNumber together, or none of them (each "
    "unit then keeps its own)"};
// %2 is an option's name without dashes; the text adds "--".
constexpr LocalizedText NeedsOption{"%1 需要 --%2", "%1 needs --%2"};
constexpr LocalizedText BadCount{"--count：请给出台数，1 或更多", "--count: give a number of units, 1 or more"};
// Names both ways forward: import for an old log, export for a CSV.
constexpr LocalizedText LogRefused{"--log 不再使用：登记库才是生产记录。旧的日志请用 tidemark-cli registry import "
                                   "日志.csv 导入；需要 CSV 时用 tidemark-cli registry export --csv。",
                                   "--log is no longer taken: the registry is the record of production now. Import "
                                   "an old log with tidemark-cli registry import LOG.csv; for a CSV, use tidemark-cli "
                                   "registry export --csv."};
// The limit is 64 characters and no control characters.
constexpr LocalizedText BenchName{"--bench：名称不能有控制字符，最多 64 个字符",
                                  "--bench: a name of at most 64 characters without control characters"};

// The registry command.
constexpr LocalizedText RegistryNeedsAction{"registry 需要一个子命令：status、export、import 或 release",
                                            "registry needs a subcommand: status, export, import or release"};
// %1 is the subcommand as typed.
constexpr LocalizedText UnknownAction{"未知的 registry 子命令“%1”", "unknown registry subcommand \"%1\""};
constexpr LocalizedText StatusRange{"MMSI %1 至 %2：", "MMSI %1 to %2:"};
constexpr LocalizedText NextFree{"下一个可用的 MMSI：%1", "Next free MMSI: %1"};
constexpr LocalizedText NoneFree{"范围内已没有可用的 MMSI", "No MMSI is left in the range"};
constexpr LocalizedText NoStale{"没有未完成的写入", "No unfinished writes"};
// Both examples are UTC: a date alone, or a date and time ending in Z.
constexpr LocalizedText BadSince{"--since：请给出 UTC 时间，如 2024-05-01 或 2024-05-01T08:30:00Z",
                                 "--since: give a UTC time such as 2024-05-01 or 2024-05-01T08:30:00Z"};
constexpr LocalizedText OneFormat{"--csv 和 --json 只能选一个", "give --csv or --json, not both"};
constexpr LocalizedText ImportNeedsFile{"registry import 需要一个 CSV 日志文件",
                                        "registry import needs one CSV log file"};
constexpr LocalizedText NotAFile{"%1 不是普通文件：无法读取", "%1 is not a regular file: it cannot be read"};
// The English text puts %2 before %1, but arg numbers by marker, so callers pass the file, the row
// count, the verified count and the rest, in that order.
constexpr LocalizedText Imported{"已从 %1 导入 %2 行：%3 行已校验，%4 行其他结果",
                                 "Imported %2 rows from %1: %3 verified, %4 other results"};
constexpr LocalizedText ReleaseNeedsMmsi{"registry release 需要一个 MMSI", "registry release needs one MMSI"};
constexpr LocalizedText ReleaseNeedsReason{"registry release 需要 --reason 原因",
                                           "registry release needs --reason TEXT"};
// %1 the MMSI, %2 who released it, %3 the reason given.
constexpr LocalizedText Released{"已释放 MMSI %1（%2，原因：%3）", "Released MMSI %1 (by %2, reason: %3)"};

} // namespace CliText

// "Title: text" in the language of the run, as the window's message box shows them.
inline QString messageLine(const Message &message, Language language)
{
    // The Chinese full-width colon takes no space after it; the English one does.
    const QString colon = language == Language::Chinese ? QString::fromUtf8("：") : QStringLiteral(": ");
    return message.title.in(language) + colon + message.text.in(language);
}
