#pragma once

#include "operations/messages.h"
#include "protocol/record.h"

#include <QJsonValue>
#include <QString>
#include <QVector>

// The twelve fields of the configuration record as the command line names them: one key for
// the JSON, the log and the error texts, one option for write, and the window's caption.
enum class Field {
    Mmsi,
    Name,
    Interval,
    ShipType,
    CallSign,
    VendorId,
    ModelCode,
    SerialNumber,
    ReferenceA,
    ReferenceB,
    ReferenceC,
    ReferenceD,
};

// In the order of the form: basic information, then extended information.
const QVector<Field> &allFields();

QString fieldKey(Field field);         // "mmsi", "intervalSeconds", "referenceA", ...
QString fieldOption(Field field);      // "mmsi", "interval-seconds", "reference-a", ...
LocalizedText fieldLabel(Field field); // the window's caption, without its colon
Field fieldOf(RecordField field);

// The value as JSON shows it: a number, a text, or null for "no TX interval".
QJsonValue fieldJson(const ConfigRecord &record, Field field);

// Stores a value from JSON or from an option's text. A value of the wrong kind (a text where
// a number belongs, 12.5, a TX interval that is no multiple of 30 s) is refused with an error
// naming the field; a whole number out of its range is stored, for checkRanges to name.
bool setFieldJson(ConfigRecord &record, Field field, const QJsonValue &value, Language language, QString *error);
bool setFieldText(ConfigRecord &record, Field field, const QString &text, Language language, QString *error);

// The value for people: the number or text, "2min" / "2分钟" for the TX interval.
QString fieldDisplay(const ConfigRecord &record, Field field, Language language);
