#pragma once

#include <QString>

// The locator's configuration as the form holds it: field texts and combo indexes,
// exactly what the widgets show. The operations copy widgets to and from this value;
// the encoders and decoders below turn it into record bytes and back. protocol/fields.h
// names each member and gives its limits.
struct ConfigRecord
{
    QString mmsi;          // lineEdit, decimal text
    QString name;          // lineEdit_2
    int intervalIndex = 3; // comboBox: item i means (i + 1) x 30 s; -1 = no selection
    int shipType = 0;      // comboBox_2: index = ship-and-cargo type code
    QString callSign;      // lineEdit_3
    QString vendorId;      // lineEdit_8, manufacturer letters
    QString modelCode;     // comboBox_3 current item text, "0" to "15"
    QString serialNumber;  // lineEdit_9, decimal text
    QString a, b, c, d;    // lineEdit_4 to lineEdit_7, antenna reference point in metres

    bool operator==(const ConfigRecord &other) const;
    bool operator!=(const ConfigRecord &other) const { return !(*this == other); }
};

// The TX interval combo box has twenty items; index -1 is no selection.
constexpr int IntervalItems = 20;
constexpr int NoInterval = -1;

// The record fills bytes 2 to 43 of both the write frame and the read reply, with the same layout.
constexpr int RecordStart = 2;
constexpr int RecordSize = 42;

// The value of a numeric field's text, as the encoders and the range check read it: a text
// that is not a decimal number (an empty one included) counts as 0. A decimal number too long
// for 64 bits gives the largest (or smallest) 64-bit value, so it is out of range, never 0.
qint64 decimalValue(const QString &text);

// The write frame, 132 hex digits: 55 40, the record fields encoded from `record`, then 22
// bytes FF. Each value is cut to its field's bits, so even a record that checkRanges
// (protocol/fields.h) refuses never changes a neighbouring field or the frame's length.
QString encodeWriteFrame(const ConfigRecord &record);

// Bytes 2 to 43 of a read reply (hex text, the whole reply) decoded into form values.
// A byte whose digits are missing or not hex decodes as 0. `complete` (optional) tells whether
// the reply held the whole record, i.e. its first 88 characters are all hex digits (44 bytes).
ConfigRecord decodeReadReply(const QString &replyHex, bool *complete = nullptr);
