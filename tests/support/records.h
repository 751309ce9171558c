#pragma once

// The protocol's worked examples and the records the tests share. Protocol only, so that the
// codec's tests and the fuzz targets can use them as well as the tests of the window and the
// tools.

#include "protocol/fields.h"
#include "protocol/record.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// The write example: MMSI 123456789, name AB, interval index 3, type 30, call sign CALL,
// manufacturer XY, model 15, serial 1, A 10, B 20, C 3, D 4.
inline ConfigRecord exampleRecord()
{
    ConfigRecord record;
    record.mmsi = QStringLiteral("123456789");
    record.name = QStringLiteral("AB");
    record.intervalIndex = 3;
    record.shipType = 30;
    record.callSign = QStringLiteral("CALL");
    record.vendorId = QStringLiteral("XY");
    record.modelCode = QStringLiteral("15");
    record.serialNumber = QStringLiteral("1");
    record.a = QStringLiteral("10");
    record.b = QStringLiteral("20");
    record.c = QStringLiteral("3");
    record.d = QStringLiteral("4");
    return record;
}

// The frame the locator expects for the example record, byte 0 first.
inline QByteArray exampleFrame()
{
    return QByteArray::fromHex("5540"
                               "04"                                       // interval code 4
                               "15cd5b07"                                 // 123456789 = 0x075BCD15
                               "4142202020202020202020202020202020202020" // "AB" and 18 spaces
                               "0100f0"                                   // 15 << 20 | 1
                               "608601"                                   // X 24, Y 25, space 32
                               "1e"                                       // type 30
                               "2008324c3000"                             // CALL and 3 spaces
                               "014140c4"                                 // 10, 20, 3, 4 big-endian
                               "ffffffffffffffffffffffffffffffffffffffffffff");
}

// The read reply of a locator that holds the example record: 25 40, then the record.
inline QByteArray exampleReply()
{
    QByteArray reply = exampleFrame().left(RecordStart + RecordSize);
    reply[0] = char(0x25);
    return reply;
}

// The reply, as hex text like the serial link gives it, of a locator that holds `record` (its
// 42 record bytes).
inline QString replyHolding(const QByteArray &record)
{
    return QLatin1String("2540") + QString::fromLatin1(record.toHex().toUpper());
}

// The reply of a locator that has stored `frame` (hex text), its record's digits as they were sent.
inline QString replyFor(const QString &frame)
{
    return QLatin1String("2540") + frame.mid(2 * RecordStart, 2 * RecordSize);
}

// The 42 record bytes that the locator stores for `record`: bytes 2 to 43 of its write frame.
inline QByteArray recordBytes(const ConfigRecord &record)
{
    return QByteArray::fromHex(encodeWriteFrame(record).toLatin1()).mid(RecordStart, RecordSize);
}

// A programmed unit with a value in every field, none of them a default of the form, no two
// alike.
inline ConfigRecord sampleRecord()
{
    ConfigRecord r;
    r.mmsi = "412345678";
    r.name = "NET 7 @SEA";
    r.intervalIndex = 8;
    r.shipType = 30;
    r.callSign = "BQ42";
    r.vendorId = "TMK";
    r.modelCode = "5";
    r.serialNumber = "54321";
    r.a = "10";
    r.b = "20";
    r.c = "5";
    r.d = "6";
    return r;
}

// Every field as "key=value", for a failure message.
inline QString describe(const ConfigRecord &record)
{
    QStringList fields;
    for (const FieldRow &row : FieldTable)
        fields << QLatin1String(row.key) + QLatin1Char('=') + row.textIn(record);
    return fields.join(QLatin1Char(' '));
}
