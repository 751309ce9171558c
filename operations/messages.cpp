#include "operations/messages.h"

#include <QStringList>

namespace {

LocalizedText fieldName(RecordField field)
{
    switch (field) {
    case RecordField::Mmsi:
        return {"MMSI", "MMSI"};
    case RecordField::ReferenceA:
        return {"天线位置参考点A(m)", "Reference point A(m)"};
    case RecordField::ReferenceB:
        return {"天线位置参考点B(m)", "Reference point B(m)"};
    case RecordField::ReferenceC:
        return {"天线位置参考点C(m)", "Reference point C(m)"};
    case RecordField::ReferenceD:
        return {"天线位置参考点D(m)", "Reference point D(m)"};
    case RecordField::SerialNumber:
        return {"单位序列号", "VendorNum"};
    case RecordField::Interval:
        return {"重复发射间隔", "TX Timer"};
    case RecordField::ShipType:
        return {"船舶货物类型", "ShipAndCargo"};
    case RecordField::ModelCode:
        return {"单位模式码", "VendorMode"};
    }
    return {"?", "?"};
}

} // namespace

QString outOfRangeText(const QVector<RangeViolation> &violations, Language language)
{
    // "超出范围" = out of range; the full-width marks follow the other Chinese messages.
    const QString pattern = language == Language::Chinese ? QString::fromUtf8("%1超出范围（%2-%3）！")
                                                          : QStringLiteral("%1 out of range (%2-%3)!");
    QStringList lines;
    for (const RangeViolation &violation : violations)
        lines << pattern.arg(fieldName(violation.field).in(language)).arg(violation.minimum).arg(violation.maximum);
    return lines.join(QLatin1Char('\n'));
}
