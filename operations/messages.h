#pragma once

#include "protocol/fields.h"
#include "protocol/localizedtext.h"

#include <QString>

// What the user is told at the end of a device operation, in both languages.
// The window and the command-line tool show the same texts.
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

// The TX interval list: item i stands for (i + 1) x 30 s, in both languages in the same order,
// so that an index means the same interval whichever language shows it.
namespace Intervals {
constexpr int Count = IntervalItems;
constexpr int StepSeconds = 30;
inline constexpr LocalizedText Captions[Count] = {
    {"30秒", "30s"},        {"1分钟", "1min"}, {"1分钟30秒", "1m30s"}, {"2分钟", "2min"},
    {"2分钟30秒", "2m30s"}, {"3分钟", "3min"}, {"3分钟30秒", "3m30s"}, {"4分钟", "4min"},
    {"4分钟30秒", "4m30s"}, {"5分钟", "5min"}, {"5分钟30秒", "5m30s"}, {"6分钟", "6min"},
    {"6分钟30秒", "6m30s"}, {"7分钟", "7min"}, {"7分钟30秒", "7m30s"}, {"8分钟", "8min"},
    {"8分钟30秒", "8m30s"}, {"9分钟", "9min"}, {"9分钟30秒", "9m30s"}, {"10分钟", "10min"},
};
} // namespace Intervals

// The text that refuses a write whose fields would not fit the record: one line per field,
// each named by its label, e.g. "Reference point B(m) out of range (0-511)!".
QString outOfRangeText(const QVector<RangeViolation> &violations, Language language);
