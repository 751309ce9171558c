#pragma once

#include "protocol/localizedtext.h"

// What a record's checks tell the user, in the window's two languages: the errors of a JSON
// record or of a field's value. %1 is the field's key, as in the JSON and the registry.
namespace RecordText {

constexpr LocalizedText NotWholeNumber{"%1：必须是整数", "%1: must be a whole number"};
constexpr LocalizedText NotText{"%1：必须是文本（用双引号）", "%1: must be text (in double quotes)"};
constexpr LocalizedText BadInterval{"%1：必须是30到600之间30的整数倍（秒），或 null",
                                    "%1: must be a multiple of 30 seconds from 30 to 600, or null"};
constexpr LocalizedText UnknownField{"未知字段“%1”", "unknown field \"%1\""};
constexpr LocalizedText DuplicateField{"字段“%1”出现了不止一次：只能给一次",
                                       "the key \"%1\" is given more than once: give it once"};
constexpr LocalizedText MissingFields{"缺少字段：%1", "missing fields: %1"};
constexpr LocalizedText NotJson{"不是有效的 JSON：%1（第 %2 个字符）", "not valid JSON: %1 (at character %2)"};
constexpr LocalizedText NotObject{"JSON 必须是一个对象 {…}", "the JSON must be an object {...}"};
constexpr LocalizedText BadName{
    "%1：最多20个字符，只能是空格到下划线（0x20-0x5F）之间的字符：大写字母、数字、空格和标点",
    "%1: at most 20 characters from space to underscore (0x20-0x5F): capital letters, "
    "digits, space and punctuation"};
constexpr LocalizedText BadCallSign{"%1：最多7个大写字母或数字", "%1: at most 7 capital letters or digits"};
constexpr LocalizedText BadVendorId{"%1：最多3个大写字母", "%1: at most 3 capital letters"};
constexpr LocalizedText BadPassword{"%1：密码最多6位数字", "%1: a password has at most 6 digits"};

} // namespace RecordText
