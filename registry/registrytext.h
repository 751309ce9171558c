/*
 * Holds every message of the registry as a pair of UTF-8 texts, one per language, for the registry
 * code to use. A caller picks the text for the user's language with in(), then fills its %N places
 * with QString::arg, using paths, addresses, numbers and the driver's or system's own wording. The
 * texts are grouped by where they are used: naming and opening the registry, reserving and
 * recording MMSIs, and reading a production log.
 */
#pragma once

#include <QString>

// The registry's texts in the tool's two languages. The fixed part of a message is chosen
// here; what the database driver says (its own words, in English) is put into it as an
// argument, so that the cause is never lost in translation.
enum class RegistryLanguage { Chinese, English };

// Built in constant expressions from two string literals, so every message below is a compile-time
// constant.
struct RegistryText
{
    const char *chinese; // UTF-8
    const char *english;

    // Only RegistryLanguage::Chinese selects the first text. Any other value gets the English one.
    QString in(RegistryLanguage language) const
    {
        return QString::fromUtf8(language == RegistryLanguage::Chinese ? chinese : english);
    }
};

namespace RegistryTexts {

// Where the registry is.
constexpr RegistryText NoTarget{"没有给出登记库（文件路径或 postgresql://用户@主机:端口/数据库）",
                                "no registry given (a file path or postgresql://user@host:port/dbname)"};
// %1 is the whole text the user gave, echoed back unchanged.
constexpr RegistryText UnknownScheme{"%1：未知的登记库类型，请给出文件路径或 postgresql://用户@主机:端口/数据库",
                                     "%1: unknown kind of registry; give a file path or "
                                     "postgresql://user@host:port/dbname"};
// Takes no arguments. It serves both a user:password part and a password= parameter.
constexpr RegistryText PasswordInAddress{"登记库地址中不能有密码：请把密码放在 PGPASSWORD 或 ~/.pgpass 中",
                                         "a registry address must not hold a password: put the password in "
                                         "PGPASSWORD or ~/.pgpass"};
constexpr RegistryText NoDatabaseName{"%1：缺少数据库名（postgresql://用户@主机:端口/数据库）",
                                      "%1: the database name is missing (postgresql://user@host:port/dbname)"};
// %1 is the full address and %2 the port text exactly as written, so "0x50" or "+80" is shown as
// typed.
constexpr RegistryText BadPort{"%1：端口“%2”必须是 1 到 65535 的整数", "%1: the port \"%2\" must be a whole number "
                                                                       "from 1 to 65535"};
// %2 is the piece that failed: the bracketed host part, or a query pair whose value holds ';'.
constexpr RegistryText BadAddress{"%1：无法解析的 PostgreSQL 地址（%2）", "%1: not a PostgreSQL address (%2)"};
// %3 lists every accepted key, joined with ", ".
constexpr RegistryText UnknownOption{"%1：未知的连接参数“%2”（可用：%3）",
                                     "%1: unknown connection parameter \"%2\" (known: %3)"};
// %2 is filled with one of the five texts below, taken in the same language as the message.
constexpr RegistryText NotRegularFile{"%1 是%2，不是普通文件：不能用作登记库",
                                      "%1 is %2, not a regular file: it cannot be a registry"};
constexpr RegistryText ADirectory{"一个目录", "a directory"};
constexpr RegistryText AFifo{"一个命名管道", "a named pipe (FIFO)"};
constexpr RegistryText ADevice{"一个设备", "a device"};
constexpr RegistryText ASocket{"一个套接字", "a socket"};
constexpr RegistryText SomethingElse{"一个特殊文件", "a special file"};
constexpr RegistryText NotSqlite{"%1 不是 SQLite 数据库：不能用作登记库",
                                 "%1 is not an SQLite database: it cannot be a registry"};
constexpr RegistryText NotRegistry{"%1 是另一个程序的 SQLite 数据库（其中有表 %2）：不能用作登记库",
                                   "%1 is another program's SQLite database (it holds the table %2): it cannot be a "
                                   "registry"};
constexpr RegistryText NoDirectory{"%1：目录 %2 不存在", "%1: the directory %2 does not exist"};
// %2 carries the system's description of errno.
constexpr RegistryText CannotRead{"无法读取 %1：%2", "cannot read %1: %2"};
// %1 names the driver and %2 the package that provides it.
constexpr RegistryText NoDriver{"Qt 的 %1 数据库驱动没有安装（Debian 软件包 %2）",
                                "Qt's %1 database driver is not installed (Debian package %2)"};
constexpr RegistryText CannotOpen{"无法打开登记库 %1：%2", "cannot open the registry %1: %2"};
// %2 is the journal mode the database reported instead.
constexpr RegistryText NoWal{"登记库 %1 无法使用预写日志（journal_mode 为 %2）：请放在本地磁盘上",
                             "the registry %1 cannot use write-ahead logging (journal_mode is %2): keep it on a local "
                             "disk"};
// %2 is the version found and %3 the highest version this build knows. Both are filled by chained
// arg() calls.
constexpr RegistryText NewerSchema{"登记库 %1 的格式版本是 %2，本工具只认识到版本 %3：请更新 Tidemark",
                                   "the registry %1 has schema version %2; this tool knows versions up to %3: update "
                                   "Tidemark"};
// %2 is the raw stored text, shown as it is because it did not parse as a positive number.
constexpr RegistryText BadSchemaVersion{"登记库 %1 的格式版本“%2”无法识别", "the registry %1 has an unreadable "
                                                                            "schema version \"%2\""};
constexpr RegistryText NotOpen{"登记库没有打开", "the registry is not open"};
// %1 and %2 carry what was being done and the driver's own error.
constexpr RegistryText Failed{"登记库出错（%1）：%2", "registry error (%1): %2"};
constexpr RegistryText Busy{"登记库一直被占用（%1）：%2", "the registry stayed busy (%1): %2"};

// Reservations and results.
constexpr RegistryText BadRange{"MMSI 范围 %1 至 %2 无效（1 至 999999999）",
                                "the MMSI range %1 to %2 is not valid (1 to 999999999)"};
constexpr RegistryText RangeUsedUp{"%1 至 %2 中已没有未分配的 MMSI", "no MMSI is left from %1 to %2"};
constexpr RegistryText RecordNotObject{"要写入的记录不是 JSON 对象：%1",
                                       "the record to be written is not a JSON object: %1"};
constexpr RegistryText NotAnObject{"不是对象", "not an object"};
constexpr RegistryText ReplacesNotVerified{"单元 %1 不是已校验的单元：没有可以替换的",
                                           "unit %1 is not a verified unit: there is nothing to reprogram"};
constexpr RegistryText NotFinalState{"“%1”不是一次写入的最终结果", "\"%1\" is not the final result of an attempt"};
constexpr RegistryText NoSuchUnit{"登记库中没有单元 %1", "the registry holds no unit %1"};
constexpr RegistryText NotWriting{"单元 %1（MMSI %2）已不在写入中（状态为 %3）：请把这台定位器放到一边",
                                  "unit %1 (MMSI %2) is no longer being written (it is %3): set this unit aside"};
constexpr RegistryText ReleaseVerified{"MMSI %1 已由单元 %2 校验：已校验的 MMSI 永远不能释放",
                                       "MMSI %1 was verified on unit %2: a verified MMSI is never released"};
constexpr RegistryText ReleaseNothing{"没有正在写入 MMSI %1 的记录", "no attempt is writing MMSI %1"};
// The places are numbered out of reading order. arg() with three values fills %1, %2 and %3 by
// number, not by position, so the process comes first in the call.
constexpr RegistryText ReleaseAlive{"本机（%2）的进程 %1 仍在写入 MMSI %3：请先停止它",
                                    "process %1 on this machine (%2) is still writing MMSI %3: stop it first"};
constexpr RegistryText ReleaseNeedsReason{"释放 MMSI 需要写明操作员和原因",
                                          "releasing an MMSI needs who releases it and why"};

// Reading a production log.
constexpr RegistryText AtLine{"第 %1 行：%2", "line %1: %2"};
constexpr RegistryText EmptyLog{"文件是空的", "the file is empty"};
constexpr RegistryText BadHeader{"第一行不是“%1”：不是生产日志", "the first line is not \"%1\": not a production log"};
// %1 is the count found and %2 the count expected.
constexpr RegistryText FieldCount{"有 %1 个字段，应为 %2 个", "%1 fields, expected %2"};
constexpr RegistryText QuoteInField{"未加引号的字段中有双引号", "a double quote inside a field that is not quoted"};
constexpr RegistryText TextAfterQuote{"引号结束后还有字符", "characters after the closing quote of a field"};
constexpr RegistryText OpenQuote{"引号没有结束", "a quoted field is never closed"};
constexpr RegistryText LoneCarriageReturn{"单独的回车符", "a carriage return without a line feed"};
constexpr RegistryText EmptyLine{"空行", "an empty line"};
constexpr RegistryText NotUtf8{"不是 UTF-8 文本", "not UTF-8 text"};
// The example time shows the one accepted form: a UTC time ending in Z.
constexpr RegistryText BadTime{"time_utc“%1”不是 ISO 8601 的 UTC 时间（如 2024-05-01T08:30:12Z）",
                               "time_utc \"%1\" is not an ISO 8601 UTC time such as 2024-05-01T08:30:12Z"};
// The rules are stricter than a numeric range: only digits, no leading zero.
constexpr RegistryText BadMmsi{"mmsi“%1”不是 1 到 999999999 的整数（只能是数字，开头不能是 0）",
                               "mmsi \"%1\" is not a whole number from 1 to 999999999 (digits only, no leading 0)"};
constexpr RegistryText BadResult{"result“%1”不是以下之一：%2", "result \"%1\" is not one of: %2"};
// %1 carries the reason, so one refusal stops the whole import.
constexpr RegistryText ImportRefused{"导入被拒绝，没有导入任何行。%1", "Import refused; nothing was imported. %1"};
constexpr RegistryText AlreadyVerified{"MMSI %1（第 %2 行）已在登记库中由单元 %3 校验",
                                       "MMSI %1 (line %2) is already verified in the registry, unit %3"};
constexpr RegistryText BeingWritten{"MMSI %1（第 %2 行）正在登记库中写入（单元 %3）",
                                    "MMSI %1 (line %2) is being written in the registry, unit %3"};
// %2 and %3 are the two log lines that both claim the same MMSI as verified.
constexpr RegistryText VerifiedTwice{"MMSI %1 在第 %2 行和第 %3 行都记为已校验",
                                     "MMSI %1 is verified twice in the log, at lines %2 and %3"};
constexpr RegistryText TwoUnitsOneIdentity{"（这表示两台定位器使用同一个 MMSI）",
                                           "(that would be two units with one identity)"};

} // namespace RegistryTexts
