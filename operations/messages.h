#pragma once

#include "protocol/record.h"

#include <QString>

// What the user is told at the end of a device operation, in both languages.
// The window and the command-line tool show the same texts.
enum class Language { Chinese, English };

struct LocalizedText
{
    const char *chinese; // UTF-8
    const char *english;

    QString in(Language language) const { return QString::fromUtf8(language == Language::Chinese ? chinese : english); }
};

struct Message
{
    LocalizedText title;
    LocalizedText text;
};

namespace Messages {
// Titles
constexpr LocalizedText Fail{"失败", "Fail"};
constexpr LocalizedText Success{"成功", "Success"};
constexpr LocalizedText Error{"出错", "ERROR"};

constexpr Message LocatorNotFound{Fail, {"找不到设备！", "Can not find Net locator!"}};
constexpr Message WrongPassword{Fail, {"密码错误！", "Error Password!"}};
constexpr Message ReadFailed{Fail, {"读取数据失败！", "Failed to read data!"}};
constexpr Message ReadDone{Success, {"读取数据成功！", "Read the data successfully!"}};

constexpr Message EmptyMmsi{Error, {"MMSI不能为空！！！", "Please input the MMSI！！！"}};
constexpr Message WriteFailed{Fail, {"写入数据失败！", "Failed to write data!"}};
constexpr Message WriteDone{Success, {"写入数据成功！", "Write the data successfully!"}};

constexpr Message NewPasswordsDiffer{{"错误", "Fail"}, {"两次输入的新密码不一致!", "The PSW1 not the same as PSW2 !"}};
constexpr Message WrongOldPassword{Fail, {"原密码错误！", "Error Password!"}};
constexpr Message PasswordCleared{Success, {"清空密码成功！", "Clear the password successfully!"}};
constexpr Message PasswordSet{Success, {"设置密码成功！", "Set the password successfully!"}};
} // namespace Messages

// The text that refuses a write whose fields would not fit the record: one line per field,
// e.g. "Reference point B(m) out of range (0-511)!".
QString outOfRangeText(const QVector<RangeViolation> &violations, Language language);
