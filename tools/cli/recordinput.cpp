/*
 * Reads a record's JSON file through Input and parses it, and reports any required fields the
 * record does not give.
 */
#include "tools/cli/recordinput.h"

#include "tools/cli/clitext.h"
#include "tools/cli/input.h"

ParsedRecord readRecordFile(const QString &path, Input &input, Language language)
{
    QByteArray json;
    QString error;
    // An unreadable file gives a record marked unreadable, carrying the read error as its only
    // error.
    if (!input.readFile(path, &json, &error)) {
        ParsedRecord unreadable;
        unreadable.readable = false;
        unreadable.errors << error;
        return unreadable;
    }
    return parseRecordJson(json, language);
}

// Returns nothing when every required field is given; otherwise it returns one line naming the
// missing keys in required order.
QStringList missingFields(const QVector<Field> &given, const QVector<Field> &required, Language language)
{
    QStringList missing;
    for (Field field : required) {
        if (!given.contains(field))
            missing << fieldKey(field);
    }
    if (missing.isEmpty())
        return {};
    return {CliText::MissingFields.in(language).arg(missing.join(QStringLiteral(", ")))};
}
