/*
 * Converts a configuration record to and from JSON, and renders it as aligned text for --text.
 * recordToJson walks allFields in order and writes each field's key and JSON value by hand, one
 * per line. parseRecordJson reads a document back into a ParsedRecord and gathers problems as
 * errors instead of stopping at the first one. recordToText lays out labels and displayed values
 * in two columns and adds the two size totals.
 */
#include "tools/cli/recordjson.h"

#include "tools/cli/clitext.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// A JSON value as text: numbers as whole numbers (never 1.23e+08), texts escaped by Qt.
QByteArray jsonText(const QJsonValue &value)
{
    if (value.isNull())
        return "null";
    // A double is cut to a whole number toward zero, so 12.0 prints as 12 and 1.9 prints as 1.
    if (value.isDouble())
        return QByteArray::number(qint64(value.toDouble()));
    // Any other value is wrapped in a one-element array so that Qt serialises and escapes it, and
    // then the brackets are cut off: the text ab becomes ["ab"], and mid keeps "ab" with its
    // quotes.
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

// Columns of --text line up also with Chinese labels, which take two cells each.
int displayWidth(const QString &text)
{
    int width = 0;
    for (QChar c : text) {
        const ushort u = c.unicode();
        const bool wide = (u >= 0x1100 && u <= 0x115F) || (u >= 0x2E80 && u <= 0xA4CF) ||
                          (u >= 0xAC00 && u <= 0xD7A3) || (u >= 0xF900 && u <= 0xFAFF) || (u >= 0xFF00 && u <= 0xFF60);
        width += wide ? 2 : 1;
    }
    return width;
}

} // namespace

QByteArray recordToJson(const ConfigRecord &record)
{
    QByteArray json = "{\n";
    const QVector<Field> &fields = allFields();
    // Keys follow the order of allFields, not the order of the record, and every line except the
    // last ends in a comma so the output stays valid JSON.
    for (int i = 0; i < fields.size(); ++i) {
        const Field field = fields.at(i);
        json += "  \"" + fieldKey(field).toLatin1() + "\": " + jsonText(fieldJson(record, field));
        json += i + 1 < fields.size() ? ",\n" : "\n";
    }
    return json + "}\n";
}

ParsedRecord parseRecordJson(const QByteArray &json, Language language)
{
    ParsedRecord parsed;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        parsed.errors << CliText::NotJson.in(language).arg(parseError.errorString()).arg(parseError.offset);
        parsed.readable = false;
        return parsed;
    }
    if (!document.isObject()) {
        parsed.errors << CliText::NotObject.in(language);
        parsed.readable = false;
        return parsed;
    }

    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const auto known = std::find_if(allFields().begin(), allFields().end(),
                                        [&](Field field) { return fieldKey(field) == it.key(); });
        // An unknown key is reported but does not end the loop, so later keys are still read.
        if (known == allFields().end()) {
            parsed.errors << CliText::UnknownField.in(language).arg(it.key());
            continue;
        }
        QString error;
        // A field whose value is rejected is still appended to given, so missingFields will not
        // also name it as missing.
        if (!setFieldJson(parsed.record, *known, it.value(), language, &error))
            parsed.errors << error;
        parsed.given.append(*known);
    }
    return parsed;
}

QString recordToText(const ConfigRecord &record, Language language)
{
    QList<QPair<QString, QString>> rows;
    for (Field field : allFields())
        rows.append({fieldLabel(field).in(language), fieldDisplay(record, field, language)});
    const auto sum = [](const QString &x, const QString &y) {
        return QString::number(decimalValue(x) + decimalValue(y));
    };
    // The window's two totals.
    rows.append(
        {language == Language::Chinese ? QString::fromUtf8("船舶长度(A+B)(m)") : QStringLiteral("Ship length(A+B)(m)"),
         sum(record.a, record.b)});
    rows.append(
        {language == Language::Chinese ? QString::fromUtf8("船舶宽度(C+D)(m)") : QStringLiteral("Ship width(C+D)(m)"),
         sum(record.c, record.d)});

    // Example: labels 5 and 3 columns wide give labelWidth 5. The first row then gets 2 spaces
    // before its value and the second gets 4, so every value starts in column 7.
    int labelWidth = 0;
    for (const auto &row : rows)
        labelWidth = qMax(labelWidth, displayWidth(row.first));

    QString text;
    for (const auto &row : rows)
        text += row.first + QString(labelWidth - displayWidth(row.first) + 2, QLatin1Char(' ')) + row.second + '\n';
    return text;
}
