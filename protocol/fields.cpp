#include "protocol/fields.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

// The fields in the order the record holds them: byte 2 on, and within a shared word the higher
// bits first (the model code above the serial number, A above B above C above D). The range
// check names its violations in this order.
constexpr Field RecordOrder[] = {
    Field::Interval, Field::Mmsi,     Field::Name,       Field::ModelCode,  Field::SerialNumber, Field::VendorId,
    Field::ShipType, Field::CallSign, Field::ReferenceA, Field::ReferenceB, Field::ReferenceC,   Field::ReferenceD,
};
static_assert(std::size(RecordOrder) == std::size(FieldTable), "every field has its place in the record");

} // namespace

qint64 FieldRow::number(const ConfigRecord &record) const
{
    return index ? record.*index : decimalValue(record.*text);
}

QString FieldRow::textIn(const ConfigRecord &record) const
{
    return index ? QString::number(record.*index) : record.*text;
}

bool FieldRow::sameIn(const ConfigRecord &record, const ConfigRecord &other) const
{
    return index ? record.*index == other.*index : record.*text == other.*text;
}

bool FieldRow::admits(const ConfigRecord &record) const
{
    if (isNumber()) {
        const qint64 value = number(record);
        return value >= minimum && value <= maximum;
    }
    // Anchored at the very end: "$" would also let a text through that ends in a line break.
    const QRegularExpression pattern(QStringLiteral("\\A[%1]{0,%2}\\z").arg(QLatin1String(characters)).arg(maxLength));
    return pattern.match(record.*text).hasMatch();
}

bool ConfigRecord::operator==(const ConfigRecord &other) const
{
    return std::all_of(std::begin(FieldTable), std::end(FieldTable),
                       [&](const FieldRow &row) { return row.sameIn(*this, other); });
}

const QVector<Field> &allFields()
{
    static const QVector<Field> fields = [] {
        QVector<Field> all;
        for (const FieldRow &row : FieldTable)
            all.append(row.field);
        return all;
    }();
    return fields;
}

QVector<RangeViolation> checkRanges(const ConfigRecord &record)
{
    QVector<RangeViolation> violations;
    for (Field field : RecordOrder) {
        const FieldRow &row = fieldRow(field);
        if (row.isNumber() && !row.admits(record))
            violations.append({field, row.minimum, row.maximum});
    }
    return violations;
}
