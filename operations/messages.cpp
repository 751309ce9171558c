#include "operations/messages.h"

#include <QStringList>

QString outOfRangeText(const QVector<RangeViolation> &violations, Language language)
{
    // "超出范围" = out of range; the full-width marks follow the other Chinese messages.
    const QString pattern = language == Language::Chinese ? QString::fromUtf8("%1超出范围（%2-%3）！")
                                                          : QStringLiteral("%1 out of range (%2-%3)!");
    QStringList lines;
    for (const RangeViolation &violation : violations)
        lines << pattern.arg(fieldLabel(violation.field).in(language)).arg(violation.minimum).arg(violation.maximum);
    return lines.join(QLatin1Char('\n'));
}
