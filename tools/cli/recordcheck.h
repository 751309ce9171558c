#pragma once

#include "tools/cli/fields.h"

#include <QStringList>

// Every field the record holds that the locator could not store as given, one error per
// field, each naming it: the numbers out of range (checkRanges) and the three texts outside
// what the window's fields admit (FieldRow::admits: name 0x20 to 0x5F and at most 20 characters,
// call sign A-Z and 0-9 and at most 7, manufacturer ID A-Z and at most 3). Empty: the record may
// be sent.
QStringList fieldErrors(const ConfigRecord &record, Language language);

// The password options: at most six digits, as the window's password fields admit. A seventh
// digit would be dropped silently and the locator would get another password than typed.
bool isPassword(const QString &text);

// An MMSI of nine digits, as ITU assigns them. Others are written, with a warning.
bool hasNineDigits(const QString &mmsi);

// The record as the locator gives it back after storing it faithfully: trailing spaces of the
// name gone, numbers without leading zeros.
ConfigRecord asStored(const ConfigRecord &record);

// The fields whose values differ, in the form's order.
QVector<Field> differingFields(const ConfigRecord &expected, const ConfigRecord &actual);
