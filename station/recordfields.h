#pragma once

#include "operations/messages.h"
#include "protocol/fields.h"
#include "protocol/record.h"

#include <QJsonValue>
#include <QString>
#include <QVector>

// The twelve fields of the configuration record as JSON and as option texts hold them. The
// field's key, option, label and limits are its row in protocol/fields.h (allFields(),
// fieldKey(), fieldOption(), fieldLabel()); here are the JSON value kinds, the TX interval in
// seconds and the texts for people, which the command line, the registry's records and a
// station share.

// The value as JSON shows it: a number, a text, or null for "no TX interval".
QJsonValue fieldJson(const ConfigRecord &record, Field field);

// Stores a value from JSON or from an option's text. A value of the wrong kind (a text where
// a number belongs, 12.5, a TX interval that is no multiple of 30 s) is refused with an error
// naming the field; a whole number out of its range is stored, for checkRanges to name.
bool setFieldJson(ConfigRecord &record, Field field, const QJsonValue &value, Language language, QString *error);
bool setFieldText(ConfigRecord &record, Field field, const QString &text, Language language, QString *error);

// The value for people: the number or text, "2min" / "2分钟" for the TX interval.
QString fieldDisplay(const ConfigRecord &record, Field field, Language language);
