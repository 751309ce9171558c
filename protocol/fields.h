#pragma once

#include "protocol/localizedtext.h"
#include "protocol/record.h"

#include <QVector>

#include <iterator>

// The twelve fields of the configuration record, in the order of the form: basic information,
// then extended information.
enum class Field {
    Mmsi,
    Name,
    Interval,
    ShipType,
    CallSign,
    VendorId,
    ModelCode,
    SerialNumber,
    ReferenceA,
    ReferenceB,
    ReferenceC,
    ReferenceD,
};

// Everything the window, the command-line tool and the tests know about one field.
struct FieldRow
{
    Field field;
    const char *key;     // the JSON and log key: "mmsi", "intervalSeconds", "referenceA", ...
    const char *option;  // the write option: "mmsi", "interval-seconds", "reference-a", ...
    LocalizedText label; // the window's caption, without its colon

    // Where the value stands in ConfigRecord: a text (the decimal digits of a number, too) or a
    // combo-box index. One of the two is set.
    QString ConfigRecord::*text;
    int ConfigRecord::*index;

    // A number: the smallest and largest value the form admits. The locator would store any
    // other value cut to its field's bits, so the range check refuses it.
    qint64 minimum;
    qint64 maximum;

    // A text: at most maxLength characters, each one of `characters` (the body of a regular
    // expression's character class). A number has maxLength 0.
    int maxLength;
    const char *characters;

    constexpr bool isNumber() const { return maxLength == 0; }

    // The value as the range check sees it: a text through decimalValue(), or the index.
    qint64 number(const ConfigRecord &record) const;
    // The value as a text: the text itself, or the index in decimal.
    QString textIn(const ConfigRecord &record) const;
    // Whether two records hold the same value in this field.
    bool sameIn(const ConfigRecord &record, const ConfigRecord &other) const;
    // Whether the form admits the value: a number within the range, a text of at most
    // maxLength characters, each one of `characters`.
    bool admits(const ConfigRecord &record) const;
};

// The three kinds of row: a number that the form holds as text, a number that is a combo-box
// index, a text.
namespace FieldRows {

constexpr FieldRow number(Field field, const char *key, const char *option, LocalizedText label,
                          QString ConfigRecord::*member, qint64 minimum, qint64 maximum)
{
    return {field, key, option, label, member, nullptr, minimum, maximum, 0, ""};
}

constexpr FieldRow index(Field field, const char *key, const char *option, LocalizedText label,
                         int ConfigRecord::*member, qint64 minimum, qint64 maximum)
{
    return {field, key, option, label, nullptr, member, minimum, maximum, 0, ""};
}

constexpr FieldRow text(Field field, const char *key, const char *option, LocalizedText label,
                        QString ConfigRecord::*member, int maxLength, const char *characters)
{
    return {field, key, option, label, member, nullptr, 0, 0, maxLength, characters};
}

} // namespace FieldRows

// One row per field, in the order of Field. The labels are the window's captions (the Chinese
// and the English set) without their colons; the limits are what the window's validators and
// combo boxes admit.
inline constexpr FieldRow FieldTable[] = {
    FieldRows::number(Field::Mmsi, "mmsi", "mmsi", {"MMSI", "MMSI"}, &ConfigRecord::mmsi, 0, 999999999),
    // The window's name pattern (a reversed range) admits exactly 0x20 to 0x5F, the six-bit text band.
    FieldRows::text(Field::Name, "name", "name", {"船名", "Name"}, &ConfigRecord::name, 20, "\\x{20}-\\x{5F}"),
    FieldRows::index(Field::Interval, "intervalSeconds", "interval-seconds", {"重复发射间隔", "TX Timer"},
                     &ConfigRecord::intervalIndex, NoInterval, IntervalItems - 1),
    FieldRows::index(Field::ShipType, "shipType", "ship-type", {"船舶货物类型", "ShipAndCargo"},
                     &ConfigRecord::shipType, 0, 255),
    FieldRows::text(Field::CallSign, "callSign", "call-sign", {"呼号", "CallSign"}, &ConfigRecord::callSign, 7,
                    "A-Z0-9"),
    FieldRows::text(Field::VendorId, "vendorId", "vendor-id", {"制造商ID", "VendorId"}, &ConfigRecord::vendorId, 3,
                    "A-Z"),
    FieldRows::number(Field::ModelCode, "modelCode", "model-code", {"单位模式码", "VendorMode"},
                      &ConfigRecord::modelCode, 0, 15),
    FieldRows::number(Field::SerialNumber, "serialNumber", "serial-number", {"单位序列号", "VendorNum"},
                      &ConfigRecord::serialNumber, 0, 1048575),
    FieldRows::number(Field::ReferenceA, "referenceA", "reference-a", {"天线位置参考点A(m)", "Reference point A(m)"},
                      &ConfigRecord::a, 0, 511),
    FieldRows::number(Field::ReferenceB, "referenceB", "reference-b", {"天线位置参考点B(m)", "Reference point B(m)"},
                      &ConfigRecord::b, 0, 511),
    FieldRows::number(Field::ReferenceC, "referenceC", "reference-c", {"天线位置参考点C(m)", "Reference point C(m)"},
                      &ConfigRecord::c, 0, 63),
    FieldRows::number(Field::ReferenceD, "referenceD", "reference-d", {"天线位置参考点D(m)", "Reference point D(m)"},
                      &ConfigRecord::d, 0, 63),
};

constexpr int FieldCount = int(std::size(FieldTable));

constexpr bool rowsInFieldOrder()
{
    for (int i = 0; i < FieldCount; ++i) {
        if (int(FieldTable[i].field) != i || (FieldTable[i].text == nullptr) == (FieldTable[i].index == nullptr))
            return false;
    }
    return FieldCount == int(Field::ReferenceD) + 1;
}
static_assert(rowsInFieldOrder(), "one row per field, in the order of Field, each with one place in ConfigRecord");

constexpr const FieldRow &fieldRow(Field field)
{
    return FieldTable[int(field)];
}

// Every field, in the form's order.
const QVector<Field> &allFields();

inline QString fieldKey(Field field)
{
    return QLatin1String(fieldRow(field).key);
}

inline QString fieldOption(Field field)
{
    return QLatin1String(fieldRow(field).option);
}

inline LocalizedText fieldLabel(Field field)
{
    return fieldRow(field).label;
}

struct RangeViolation
{
    Field field;
    qint64 minimum;
    qint64 maximum;
};

// Every numeric field whose value lies outside what the form allows, in record order
// (interval, MMSI, model code, serial number, ship type, A, B, C, D). The form's validators
// let such a value stand while it is being typed (B = 600, C = 64, serial 9999999); the
// locator would store it cut to its field's bits, silently wrong, so a write must refuse
// the record before anything is sent. An empty or non-numeric text counts as 0 and is in range.
QVector<RangeViolation> checkRanges(const ConfigRecord &record);
