#pragma once

// The round trip through the codec, shared by the codec's test and the fuzz targets: a record
// is encoded into a write frame, stored and read back as a locator does, and decoded again.

#include "records.h"

#include "protocol/fields.h"
#include "protocol/record.h"

#include <QByteArray>
#include <QString>

#include <algorithm>

inline bool isHexText(const QString &text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
               (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
    });
}

// Every frame is 66 bytes and only the record bytes depend on the form. Empty when it is so,
// otherwise what is wrong.
inline QString checkFrame(const QString &frame)
{
    if (frame.size() != 132 || !isHexText(frame))
        return QStringLiteral("frame is not 132 hex digits: ") + frame;
    const QByteArray bytes = QByteArray::fromHex(frame.toLatin1());
    if (bytes.left(2) != QByteArray::fromHex("5540") || bytes.mid(44) != QByteArray(22, char(0xFF)))
        return QStringLiteral("frame lost its constant bytes: ") + frame;
    return QString();
}

// A record that the form admits comes back whole, but for the name's trailing spaces. Empty when
// it does, otherwise what went wrong.
inline QString checkRecordRoundTrip(const ConfigRecord &record)
{
    if (!checkRanges(record).isEmpty())
        return QStringLiteral("range check refused a record within ranges: ") + describe(record);
    const QString frame = encodeWriteFrame(record);
    const QString problem = checkFrame(frame);
    if (!problem.isEmpty())
        return problem;

    // The only loss: the name's trailing spaces. The padding of a short call sign or
    // manufacturer ID never shows, because the form admits no spaces there.
    ConfigRecord expected = record;
    while (expected.name.endsWith(QLatin1Char(' ')))
        expected.name.chop(1);

    bool complete = false;
    const ConfigRecord back = decodeReadReply(replyFor(frame), &complete);
    if (!complete)
        return QStringLiteral("the reply to a frame was not complete: ") + frame;
    if (back != expected)
        return QStringLiteral("round trip changed ") + describe(expected) + QStringLiteral(" into ") + describe(back);
    return QString();
}
