#include "station/recordfields.h"

#include "station/recordtext.h"

#include <QRegularExpression>

#include <cmath>

namespace {

// Whole numbers beyond this are no longer exact in a JSON number (a double).
constexpr double LargestExactInteger = 9007199254740992.0;

QString withKey(const LocalizedText &text, Field field, Language language)
{
    return text.in(language).arg(fieldKey(field));
}

// The command line gives the TX interval in seconds, not as the window's item index.
bool storeIntervalSeconds(ConfigRecord &record, qint64 seconds, Language language, QString *error)
{
    // Only the window's twenty items; there is no "none" in a number.
    if (seconds < Intervals::StepSeconds || seconds > Intervals::StepSeconds * Intervals::Count ||
        seconds % Intervals::StepSeconds != 0) {
        *error = withKey(RecordText::BadInterval, Field::Interval, language);
        return false;
    }
    record.intervalIndex = int(seconds / Intervals::StepSeconds - 1);
    return true;
}

// A whole number, or the reason it is none. The value's range is checkRanges' business.
bool storeNumber(ConfigRecord &record, Field field, qint64 value, Language language, QString *error)
{
    if (field == Field::Interval)
        return storeIntervalSeconds(record, value, language, error);
    const FieldRow &row = fieldRow(field);
    if (row.index) {
        // Held in an int; anything beyond stays just out of range for checkRanges to name.
        record.*row.index = int(qBound(row.minimum - 1, value, row.maximum + 1));
        return true;
    }
    record.*row.text = QString::number(value);
    return true;
}

QString intervalText(int index, Language language)
{
    if (index < 0 || index >= Intervals::Count)
        return language == Language::Chinese ? QString::fromUtf8("无") : QStringLiteral("none");
    return Intervals::Captions[index].in(language);
}

QString notNumberError(Field field, Language language)
{
    return withKey(field == Field::Interval ? RecordText::BadInterval : RecordText::NotWholeNumber, field, language);
}

} // namespace

QJsonValue fieldJson(const ConfigRecord &record, Field field)
{
    const FieldRow &row = fieldRow(field);
    if (field == Field::Interval) {
        if (record.intervalIndex < 0 || record.intervalIndex >= Intervals::Count)
            return QJsonValue(QJsonValue::Null);
        return (record.intervalIndex + 1) * Intervals::StepSeconds;
    }
    if (row.index)
        return record.*row.index;
    if (!row.isNumber())
        return record.*row.text;
    return double(row.number(record));
}

bool setFieldJson(ConfigRecord &record, Field field, const QJsonValue &value, Language language, QString *error)
{
    const FieldRow &row = fieldRow(field);
    if (!row.isNumber()) {
        if (!value.isString()) {
            *error = withKey(RecordText::NotText, field, language);
            return false;
        }
        record.*row.text = value.toString();
        return true;
    }
    if (field == Field::Interval && value.isNull()) {
        // What read prints for a locator whose interval code selects no item.
        record.intervalIndex = NoInterval;
        return true;
    }
    const double number = value.toDouble();
    if (!value.isDouble() || std::trunc(number) != number || std::fabs(number) > LargestExactInteger) {
        *error = notNumberError(field, language);
        return false;
    }
    return storeNumber(record, field, qint64(number), language, error);
}

bool setFieldText(ConfigRecord &record, Field field, const QString &text, Language language, QString *error)
{
    const FieldRow &row = fieldRow(field);
    if (!row.isNumber()) {
        record.*row.text = text;
        return true;
    }
    // The whole text: "12\n" is no number ($ alone would match before a final line break).
    static const QRegularExpression wholeNumber(QRegularExpression::anchoredPattern(QStringLiteral("-?[0-9]{1,18}")));
    if (!wholeNumber.match(text).hasMatch()) {
        *error = notNumberError(field, language);
        return false;
    }
    return storeNumber(record, field, text.toLongLong(), language, error);
}

QString fieldDisplay(const ConfigRecord &record, Field field, Language language)
{
    if (field == Field::Interval)
        return intervalText(record.intervalIndex, language);
    return fieldRow(field).textIn(record);
}
