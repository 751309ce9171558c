/*
 * Ties each Field to its JSON key, its option name and its window label through the Fields table,
 * and moves values between a ConfigRecord and JSON or option text. Name, call sign and vendor ID
 * are kept as text exactly as given. Every other field must be a whole number and goes through
 * storeNumber, which turns interval seconds into an item index, clamps the ship type, or writes
 * the digits as text. fieldJson and fieldDisplay read values back out, with the interval shown as
 * seconds in JSON or as the window's caption for display.
 */
#include "tools/cli/fields.h"

#include "tools/cli/clitext.h"

#include <QRegularExpression>

#include <cmath>

namespace {

// One row of the table: key is the JSON name, option the command-line name, label the window's
// caption.
struct FieldInfo
{
    Field field;
    const char *key;
    const char *option;
    LocalizedText label;
};

// The labels are the window's captions (Chinese and English sets), without their colons.
const FieldInfo Fields[] = {
    {Field::Mmsi, "mmsi", "mmsi", {"MMSI", "MMSI"}},
    {Field::Name, "name", "name", {"船名", "Name"}},
    {Field::Interval, "intervalSeconds", "interval-seconds", {"重复发射间隔", "TX Timer"}},
    {Field::ShipType, "shipType", "ship-type", {"船舶货物类型", "ShipAndCargo"}},
    {Field::CallSign, "callSign", "call-sign", {"呼号", "CallSign"}},
    {Field::VendorId, "vendorId", "vendor-id", {"制造商ID", "VendorId"}},
    {Field::ModelCode, "modelCode", "model-code", {"单位模式码", "VendorMode"}},
    {Field::SerialNumber, "serialNumber", "serial-number", {"单位序列号", "VendorNum"}},
    {Field::ReferenceA, "referenceA", "reference-a", {"天线位置参考点A(m)", "Reference point A(m)"}},
    {Field::ReferenceB, "referenceB", "reference-b", {"天线位置参考点B(m)", "Reference point B(m)"}},
    {Field::ReferenceC, "referenceC", "reference-c", {"天线位置参考点C(m)", "Reference point C(m)"}},
    {Field::ReferenceD, "referenceD", "reference-d", {"天线位置参考点D(m)", "Reference point D(m)"}},
};

// Indexes by int(field), so the rows of Fields must stay in the Field enum's order.
const FieldInfo &info(Field field)
{
    return Fields[int(field)];
}

// Whole numbers beyond this are no longer exact in a JSON number (a double).
constexpr double LargestExactInteger = 9007199254740992.0;

// Returns nullptr for Interval and ShipType, which the record holds as ints. Every caller handles
// those two fields first.
QString *textField(ConfigRecord &record, Field field)
{
    switch (field) {
    case Field::Mmsi:
        return &record.mmsi;
    case Field::Name:
        return &record.name;
    case Field::CallSign:
        return &record.callSign;
    case Field::VendorId:
        return &record.vendorId;
    case Field::ModelCode:
        return &record.modelCode;
    case Field::SerialNumber:
        return &record.serialNumber;
    case Field::ReferenceA:
        return &record.a;
    case Field::ReferenceB:
        return &record.b;
    case Field::ReferenceC:
        return &record.c;
    case Field::ReferenceD:
        return &record.d;
    case Field::Interval:
    case Field::ShipType:
        break;
    }
    return nullptr;
}

const QString *textField(const ConfigRecord &record, Field field)
{
    // The const_cast only lends the non-const lookup; the result is returned as const and only
    // read.
    return textField(const_cast<ConfigRecord &>(record), field);
}

bool isTextKind(Field field)
{
    // Only these three take free text. MMSI, serial number and the references are text in the
    // record but must be whole numbers.
    return field == Field::Name || field == Field::CallSign || field == Field::VendorId;
}

QString withKey(const LocalizedText &text, Field field, Language language)
{
    return text.in(language).arg(fieldKey(field));
}

// A whole number, or the reason it is none. The value's range is checkRanges' business.
bool storeNumber(ConfigRecord &record, Field field, qint64 value, Language language, QString *error)
{
    switch (field) {
    case Field::Interval:
        // Only the window's twenty items; there is no "none" in a number.
        if (value < Intervals::StepSeconds || value > Intervals::StepSeconds * Intervals::Count ||
            value % Intervals::StepSeconds != 0) {
            *error = withKey(CliText::BadInterval, field, language);
            return false;
        }
        record.intervalIndex = int(value / Intervals::StepSeconds - 1);
        return true;
    case Field::ShipType:
        // Held in an int; anything beyond stays out of range for checkRanges to name.
        record.shipType = int(qBound<qint64>(-1, value, 256));
        return true;
    default:
        *textField(record, field) = QString::number(value);
        return true;
    }
}

QString intervalText(int index, Language language)
{
    // An index outside the items, such as −1 from a JSON null, shows as "none" rather than a
    // caption.
    if (index < 0 || index >= Intervals::Count)
        return language == Language::Chinese ? QString::fromUtf8("无") : QStringLiteral("none");
    return Intervals::Captions[index].in(language);
}

} // namespace

const QVector<Field> &allFields()
{
    // Built once, on first use, in the table's order.
    static const QVector<Field> fields = [] {
        QVector<Field> all;
        for (const FieldInfo &f : Fields)
            all.append(f.field);
        return all;
    }();
    return fields;
}

QString fieldKey(Field field)
{
    return QLatin1String(info(field).key);
}

QString fieldOption(Field field)
{
    return QLatin1String(info(field).option);
}

LocalizedText fieldLabel(Field field)
{
    return info(field).label;
}

Field fieldOf(RecordField field)
{
    switch (field) {
    case RecordField::Mmsi:
        return Field::Mmsi;
    case RecordField::ReferenceA:
        return Field::ReferenceA;
    case RecordField::ReferenceB:
        return Field::ReferenceB;
    case RecordField::ReferenceC:
        return Field::ReferenceC;
    case RecordField::ReferenceD:
        return Field::ReferenceD;
    case RecordField::SerialNumber:
        return Field::SerialNumber;
    case RecordField::Interval:
        return Field::Interval;
    case RecordField::ShipType:
        return Field::ShipType;
    case RecordField::ModelCode:
        return Field::ModelCode;
    }
    // Reached only for a value outside the enum's cases.
    return Field::Mmsi;
}

QJsonValue fieldJson(const ConfigRecord &record, Field field)
{
    switch (field) {
    case Field::Interval:
        // An interval code that selects no item becomes JSON null; setFieldJson takes null back as
        // −1.
        if (record.intervalIndex < 0 || record.intervalIndex >= Intervals::Count)
            return QJsonValue(QJsonValue::Null);
        return (record.intervalIndex + 1) * Intervals::StepSeconds;
    case Field::ShipType:
        return record.shipType;
    default:
        break;
    }
    const QString &text = *textField(record, field);
    if (isTextKind(field))
        return text;
    // Numeric text fields are printed as JSON numbers through decimalValue.
    return double(decimalValue(text));
}

bool setFieldJson(ConfigRecord &record, Field field, const QJsonValue &value, Language language, QString *error)
{
    if (isTextKind(field)) {
        if (!value.isString()) {
            *error = withKey(CliText::NotText, field, language);
            return false;
        }
        *textField(record, field) = value.toString();
        return true;
    }
    // null is taken only for the interval; any other numeric field needs a number.
    if (field == Field::Interval && value.isNull()) {
        // What read prints for a locator whose interval code selects no item.
        record.intervalIndex = -1;
        return true;
    }
    const double number = value.toDouble();
    // Refuses non-numbers, fractions such as 12.5, and magnitudes beyond 2^53, where a double no
    // longer holds every whole number.
    if (!value.isDouble() || std::trunc(number) != number || std::fabs(number) > LargestExactInteger) {
        *error = withKey(field == Field::Interval ? CliText::BadInterval : CliText::NotWholeNumber, field, language);
        return false;
    }
    return storeNumber(record, field, qint64(number), language, error);
}

bool setFieldText(ConfigRecord &record, Field field, const QString &text, Language language, QString *error)
{
    if (isTextKind(field)) {
        *textField(record, field) = text;
        return true;
    }
    // At most 18 digits keeps toLongLong within qint64. Forms such as "+5", "1e3" or " 5" are
    // refused.
    static const QRegularExpression wholeNumber(QStringLiteral("^-?[0-9]{1,18}$"));
    if (!wholeNumber.match(text).hasMatch()) {
        *error = withKey(field == Field::Interval ? CliText::BadInterval : CliText::NotWholeNumber, field, language);
        return false;
    }
    return storeNumber(record, field, text.toLongLong(), language, error);
}

QString fieldDisplay(const ConfigRecord &record, Field field, Language language)
{
    switch (field) {
    case Field::Interval:
        return intervalText(record.intervalIndex, language);
    case Field::ShipType:
        return QString::number(record.shipType);
    default:
        // All other fields show their stored text unchanged.
        return *textField(record, field);
    }
}
