#pragma once

#include "protocol/record.h"
#include "tools/sim/simlocator.h"

#include <QByteArray>

// The 42 record bytes that the locator stores for `record`: bytes 2 to 43 of its write frame.
inline QByteArray recordBytes(const ConfigRecord &record)
{
    return QByteArray::fromHex(encodeWriteFrame(record).toLatin1()).mid(2, SimLocator::RecordSize);
}

// A programmed unit with a value in every field, none of them a default of the form.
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
