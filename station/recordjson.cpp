/*
 * Turns configuration records into JSON and aligned text, and JSON back into a record. Output is
 * built by hand, field by field in allFields() order, so the keys always come in the same order,
 * with values printed by jsonText. Parsing lets QJsonDocument check the syntax, then scans the raw
 * bytes in duplicateKeys for keys that QJsonDocument merges without notice, then stores each key
 * through setFieldJson and collects one error per problem.
 */
#include "station/recordjson.h"

#include "station/recordtext.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace {

// A JSON value as text: numbers as whole numbers (never 1.23e+08), texts escaped by Qt.
QByteArray jsonText(const QJsonValue &value)
{
    if (value.isNull())
        return "null";
    // Numbers are printed through qint64, so 123000000 stays whole; setFieldJson only accepts
    // whole values.
    if (value.isDouble())
        return QByteArray::number(qint64(value.toDouble()));
    // A lone value is wrapped in an array so Qt escapes it. For A"B the array prints as ["A\"B"],
    // and dropping the first and last byte leaves "A\"B".
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

// Columns of --text line up also with Chinese labels, which take two cells each.
int displayWidth(const QString &text)
{
    int width = 0;
    for (QChar c : text) {
        const ushort u = c.unicode();
        // Counted as two cells: Hangul Jamo, the CJK block through Yi, Hangul syllables,
        // compatibility ideographs and full-width forms. Example: "船舶长度(A+B)(m)" is 4 wide
        // characters plus 8 narrow ones, so 16 cells.
        const bool wide = (u >= 0x1100 && u <= 0x115F) || (u >= 0x2E80 && u <= 0xA4CF) ||
                          (u >= 0xAC00 && u <= 0xD7A3) || (u >= 0xF900 && u <= 0xFAFF) || (u >= 0xFF00 && u <= 0xFF60);
        width += wide ? 2 : 1;
    }
    return width;
}

// The decoded text of the JSON string that starts at `at` (a double quote); `at` ends after it.
QString jsonString(const QByteArray &json, int &at)
{
    const int start = at++;
    for (; at < json.size() && json.at(at) != '"'; ++at) {
        // A backslash skips the next byte, so an escaped quote does not end the string.
        if (json.at(at) == '\\')
            ++at;
    }
    // Steps past the closing quote, so the caller resumes after the string.
    ++at;
    // Qt decodes the escapes: "a" and "\u0061" are the same key.
    const QJsonDocument wrapped =
        QJsonDocument::fromJson(QByteArray("[") + json.mid(start, at - start) + QByteArray("]"));
    return wrapped.array().at(0).toString();
}

// The keys that stand more than once in one object, anywhere in `json` (which QJsonDocument has
// read without error). QJsonDocument keeps the last of them, so a profile whose second "callSign"
// was meant to be the first would be written silently with the other one.
QStringList duplicateKeys(const QByteArray &json)
{
    // One open object or array. expectKey is true when the next string in an object is a key:
    // right after "{" or a comma.
    struct Level
    {
        bool object;
        bool expectKey;
        QSet<QString> keys;
    };
    QVector<Level> levels;
    QStringList duplicates;
    for (int at = 0; at < json.size();) {
        const char c = json.at(at);
        if (c == '"') {
            const QString text = jsonString(json, at);
            // Reading a key clears expectKey until the next comma, so a string value is never
            // taken as a key. Example: in {"a":"a","a":1} the first "a" is a key, the second is
            // its value, and the third is a duplicate.
            if (!levels.isEmpty() && levels.last().object && levels.last().expectKey) {
                levels.last().expectKey = false;
                // A key given three times is still named once.
                if (levels.last().keys.contains(text) && !duplicates.contains(text))
                    duplicates << text;
                levels.last().keys.insert(text);
            }
            // jsonString has already moved past the whole string, so braces or commas inside it
            // never touch the levels.
            continue;
        }
        if (c == '{' || c == '[')
            levels.append({c == '{', c == '{', {}});
        else if ((c == '}' || c == ']') && !levels.isEmpty())
            levels.removeLast();
        else if (c == ',' && !levels.isEmpty() && levels.last().object)
            levels.last().expectKey = true;
        ++at;
    }
    return duplicates;
}

} // namespace

QByteArray recordToJson(const ConfigRecord &record)
{
    QByteArray json = "{\n";
    const QVector<Field> &fields = allFields();
    for (int i = 0; i < fields.size(); ++i) {
        const Field field = fields.at(i);
        json += "  \"" + fieldKey(field).toLatin1() + "\": " + jsonText(fieldJson(record, field));
        // Every field but the last is followed by a comma.
        json += i + 1 < fields.size() ? ",\n" : "\n";
    }
    return json + "}\n";
}

QByteArray recordToJsonLine(const ConfigRecord &record)
{
    QByteArray json = "{";
    const QVector<Field> &fields = allFields();
    for (int i = 0; i < fields.size(); ++i) {
        const Field field = fields.at(i);
        json += '"' + fieldKey(field).toLatin1() + "\":" + jsonText(fieldJson(record, field));
        if (i + 1 < fields.size())
            json += ',';
    }
    return json + '}';
}

ParsedRecord parseRecordJson(const QByteArray &json, Language language)
{
    ParsedRecord parsed;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        // %1 is Qt's description of the error and %2 its offset in the input.
        parsed.errors << RecordText::NotJson.in(language).arg(parseError.errorString()).arg(parseError.offset);
        parsed.readable = false;
        return parsed;
    }
    if (!document.isObject()) {
        parsed.errors << RecordText::NotObject.in(language);
        parsed.readable = false;
        return parsed;
    }

    // Duplicates are errors, but parsing goes on, and the record holds whichever value
    // QJsonDocument kept.
    for (const QString &key : duplicateKeys(json))
        parsed.errors << RecordText::DuplicateField.in(language).arg(key);

    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const auto known = std::find_if(allFields().begin(), allFields().end(),
                                        [&](Field field) { return fieldKey(field) == it.key(); });
        if (known == allFields().end()) {
            // An unknown key is not added to given.
            parsed.errors << RecordText::UnknownField.in(language).arg(it.key());
            continue;
        }
        QString error;
        if (!setFieldJson(parsed.record, *known, it.value(), language, &error))
            parsed.errors << error;
        // The key is added even when its value was refused, so given lists every known key the
        // JSON held.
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
        // Each total is the sum of the two texts' decimal values.
        return QString::number(decimalValue(x) + decimalValue(y));
    };
    // The window's two totals.
    rows.append(
        {language == Language::Chinese ? QString::fromUtf8("船舶长度(A+B)(m)") : QStringLiteral("Ship length(A+B)(m)"),
         sum(record.a, record.b)});
    rows.append(
        {language == Language::Chinese ? QString::fromUtf8("船舶宽度(C+D)(m)") : QStringLiteral("Ship width(C+D)(m)"),
         sum(record.c, record.d)});

    int labelWidth = 0;
    // The label column is as wide as the widest label. Each value starts two cells after it: a
    // label of 8 cells beside a widest label of 16 gets 10 spaces.
    for (const auto &row : rows)
        labelWidth = qMax(labelWidth, displayWidth(row.first));

    QString text;
    for (const auto &row : rows)
        text += row.first + QString(labelWidth - displayWidth(row.first) + 2, QLatin1Char(' ')) + row.second + '\n';
    return text;
}
