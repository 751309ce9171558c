#pragma once

#include "station/recordfields.h"

#include <QStringList>

// Every field the record holds that the locator could not store as given, one error per
// field, each naming it: the numbers out of range (checkRanges) and the three texts outside
// what the window's fields admit (FieldRow::admits: name 0x20 to 0x5F and at most 20 characters,
// call sign A-Z and 0-9 and at most 7, manufacturer ID A-Z and at most 3). The whole text is
// checked: a trailing line break or any other control character is refused. Empty: the record
// may be sent.
QStringList fieldErrors(const ConfigRecord &record, Language language);

// The password options: at most six digits and nothing else, as the window's password fields
// admit. A seventh digit would be dropped silently, and a line break sent as a digit: the
// locator would get another password than typed.
bool isPassword(const QString &text);

// An MMSI of nine digits, as ITU assigns them. Others are written, with a warning.
bool hasNineDigits(const QString &mmsi);

// The record as the locator gives it back after storing the write frame faithfully: trailing
// spaces of the name gone, numbers without leading zeros, texts as the frame's encoding keeps them.
ConfigRecord asStored(const ConfigRecord &record);

// What a faithful locator must give back for the record the user gave: the user's own texts
// and numbers, with only the name's trailing spaces gone (the locator pads the name with them).
// A character that the frame's encoding would change is not accepted as stored.
ConfigRecord expectedReadBack(const ConfigRecord &given);

// The fields whose values differ, in the form's order.
QVector<Field> differingFields(const ConfigRecord &expected, const ConfigRecord &actual);
