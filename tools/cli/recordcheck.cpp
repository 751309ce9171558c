/*
 * Wraps the shared record checks for the command line. It turns range violations and pattern
 * failures into localized lines, checks password and MMSI text, builds a record as stored, and
 * compares two records field by field.
 */
#include "tools/cli/recordcheck.h"

#include "tools/cli/clitext.h"

#include <QRegularExpression>

namespace {

// The window's patterns. Its name pattern's reversed range admits exactly 0x20 to 0x5F.
const QRegularExpression NamePattern(QStringLiteral("^[\\x{20}-\\x{5F}]{0,20}$"));
// Each pattern's {0,n} admits the empty string, so an empty field passes and only its length and
// characters are checked.
const QRegularExpression CallSignPattern(QStringLiteral("^[A-Z0-9]{0,7}$"));
const QRegularExpression VendorIdPattern(QStringLiteral("^[A-Z]{0,3}$"));
const QRegularExpression PasswordPattern(QStringLiteral("^[0-9]{0,6}$"));

constexpr qint64 SmallestNineDigits = 100000000;
constexpr qint64 LargestNineDigits = 999999999;

} // namespace

// Range violations come first, one line each as "key: text", with a full-width colon in Chinese.
// After them comes one line for each text field whose pattern fails, e.g. a seven-character
// lowercase call sign.
QStringList fieldErrors(const ConfigRecord &record, Language language)
{
    QStringList errors;
    for (const RangeViolation &violation : checkRanges(record))
        errors << fieldKey(fieldOf(violation.field)) +
                      (language == Language::Chinese ? QString::fromUtf8("：") : QStringLiteral(": ")) +
                      outOfRangeText({violation}, language);

    const struct
    {
        Field field;
        const QString &text;
        const QRegularExpression &pattern;
        LocalizedText error;
    } texts[] = {
        {Field::Name, record.name, NamePattern, CliText::BadName},
        {Field::CallSign, record.callSign, CallSignPattern, CliText::BadCallSign},
        {Field::VendorId, record.vendorId, VendorIdPattern, CliText::BadVendorId},
    };
    for (const auto &t : texts) {
        if (!t.pattern.match(t.text).hasMatch())
            errors << t.error.in(language).arg(fieldKey(t.field));
    }
    return errors;
}

bool isPassword(const QString &text)
{
    return PasswordPattern.match(text).hasMatch();
}

// 100000000 and 999999999 both pass, while 99999999 and 1000000000 both fail.
bool hasNineDigits(const QString &mmsi)
{
    const qint64 value = decimalValue(mmsi);
    return value >= SmallestNineDigits && value <= LargestNineDigits;
}

// Encoding and decoding yields only what the frame can carry, so this record can be compared field
// by field with one read back from the unit.
ConfigRecord asStored(const ConfigRecord &record)
{
    // The write frame holds the record at the same bytes as a read reply.
    return decodeReadReply(encodeWriteFrame(record));
}

// Fields whose JSON forms are equal count as the same, and the result keeps the order of
// allFields().
QVector<Field> differingFields(const ConfigRecord &expected, const ConfigRecord &actual)
{
    QVector<Field> differing;
    for (Field field : allFields()) {
        if (fieldJson(expected, field) != fieldJson(actual, field))
            differing.append(field);
    }
    return differing;
}
