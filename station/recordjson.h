#pragma once

#include "station/recordfields.h"

#include <QByteArray>
#include <QStringList>

// The configuration as JSON: what read prints, what write and produce take. One object with
// the twelve keys of fields.h in the form's order, e.g.
//   {"mmsi": 412000001, "name": "412000001", "intervalSeconds": 120, "shipType": 30, ...}
QByteArray recordToJson(const ConfigRecord &record);
// The same keys in the same order on one line, without spaces: what the registry stores with
// each unit, and what fits in a CSV field.
QByteArray recordToJsonLine(const ConfigRecord &record);

struct ParsedRecord
{
    ConfigRecord record;
    QVector<Field> given; // the keys the JSON held
    QStringList errors;   // empty when every key was known and of the right kind
    bool readable = true; // false: not a JSON object at all, so no field was looked at
};

// Unknown keys are errors (a misspelt key must not fall back to a default), and so are a key
// given twice (JSON parsers keep one of the two silently) and a value of the wrong kind; each
// error names its key.
ParsedRecord parseRecordJson(const QByteArray &json, Language language);

// The aligned text of read --text: one "label  value" line per field, then the window's
// two totals, ship length A+B and width C+D.
QString recordToText(const ConfigRecord &record, Language language);
