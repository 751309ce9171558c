/*
 * Checks a configuration record before it is written and after it is read back. fieldErrors joins
 * checkRanges' number errors with the field table's text errors; isPassword and hasNineDigits
 * check single values; asStored, expectedReadBack and differingFields let a caller compare what
 * the locator returned with what was meant.
 */
#include "station/recordcheck.h"

#include "station/recordtext.h"

#include <QRegularExpression>

namespace {

// The whole text: "123\n" is no password ($ alone would match before a final line break).
const QRegularExpression PasswordPattern(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{0,6}")));

// Inclusive bounds for the decimal value: it must have exactly nine digits, so a value below
// 100000000 fails.
constexpr qint64 SmallestNineDigits = 100000000;
constexpr qint64 LargestNineDigits = 999999999;

// Only the name, call sign and vendor ID have messages of their own; any other field falls to the
// generic one.
LocalizedText textError(Field field)
{
    switch (field) {
    case Field::Name:
        return RecordText::BadName;
    case Field::CallSign:
        return RecordText::BadCallSign;
    case Field::VendorId:
        return RecordText::BadVendorId;
    default:
        // Numbers are checked by their range.
        return RecordText::NotWholeNumber;
    }
}

} // namespace

QStringList fieldErrors(const ConfigRecord &record, Language language)
{
    QStringList errors;
    for (const RangeViolation &violation : checkRanges(record))
        errors << fieldKey(violation.field) +
                      (language == Language::Chinese ? QString::fromUtf8("：") : QStringLiteral(": ")) +
                      outOfRangeText({violation}, language);

    for (const FieldRow &row : FieldTable) {
        // Number fields are skipped here; their range errors were added above.
        if (!row.isNumber() && !row.admits(record))
            errors << textError(row.field).in(language).arg(fieldKey(row.field));
    }
    return errors;
}

bool isPassword(const QString &text)
{
    return PasswordPattern.match(text).hasMatch();
}

bool hasNineDigits(const QString &mmsi)
{
    const qint64 value = decimalValue(mmsi);
    return value >= SmallestNineDigits && value <= LargestNineDigits;
}

ConfigRecord asStored(const ConfigRecord &record)
{
    // The write frame holds the record at the same bytes as a read reply.
    return decodeReadReply(encodeWriteFrame(record));
}

ConfigRecord expectedReadBack(const ConfigRecord &given)
{
    ConfigRecord expected = given;
    // Only trailing spaces are removed; "AB  " becomes "AB", while leading and inner spaces stay.
    while (expected.name.endsWith(QLatin1Char(' ')))
        expected.name.chop(1);
    return expected;
}

QVector<Field> differingFields(const ConfigRecord &expected, const ConfigRecord &actual)
{
    QVector<Field> differing;
    for (Field field : allFields()) {
        // Compared through fieldJson, so the interval compares as seconds or null rather than as
        // an item index.
        if (fieldJson(expected, field) != fieldJson(actual, field))
            differing.append(field);
    }
    return differing;
}
