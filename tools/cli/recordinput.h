#pragma once

#include "station/recordjson.h"

class Input;

// The configuration a command takes as JSON from a file, or from standard input with "-". Not
// readable, with the reason as its one error, when the file cannot be read.
ParsedRecord readRecordFile(const QString &path, Input &input, Language language);

// One error naming every field of `required` that `given` lacks; none when nothing is missing.
QStringList missingFields(const QVector<Field> &given, const QVector<Field> &required, Language language);
