#pragma once

// The checks behind the two fuzz targets, kept in one header so that the regression test
// (tests/tst_fuzzregressions.cpp) replays an input exactly as the fuzzer ran it. Each check
// returns an empty text when the input passes and otherwise says what went wrong. The round trip
// of a record within the ranges is the codec test's own (tests/support/roundtrip.h).

#include "../tests/support/roundtrip.h"

#include "protocol/fields.h"
#include "protocol/record.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <algorithm>

namespace FuzzHarness {

// Reads the fuzzer's bytes as a stream of choices; past the end every byte is 0.
class ByteReader
{
public:
    explicit ByteReader(const QByteArray &data) : data(data) {}

    quint32 byte() { return position < data.size() ? quint8(data.at(position++)) : 0; }

    quint32 number(int bytes)
    {
        quint32 value = 0;
        for (int i = 0; i < bytes; ++i)
            value = value << 8 | byte();
        return value;
    }

    // A value from minimum to maximum, both included.
    qint64 within(qint64 minimum, qint64 maximum)
    {
        return minimum + qint64(number(4) % quint64(maximum - minimum + 1));
    }

    QString text(int maxLength, const QString &alphabet)
    {
        QString result;
        for (int length = int(byte() % quint32(maxLength + 1)); length > 0; --length)
            result += alphabet.at(int(byte() % quint32(alphabet.size())));
        return result;
    }

    // Anything a field could be handed from outside the form: digits (often many), signs,
    // spaces, Latin-1 and other UTF-16 units.
    QString anyText()
    {
        QString result;
        for (int length = int(byte() % 32); length > 0; --length) {
            const quint32 kind = byte();
            if (kind < 160)
                result += QChar('0' + int(kind % 10));
            else if (kind < 176)
                result += QLatin1Char('-');
            else if (kind < 192)
                result += QLatin1Char(' ');
            else if (kind < 224)
                result += QChar(ushort(byte()));
            else
                result += QChar(ushort(number(2)));
        }
        return result;
    }

private:
    const QByteArray &data;
    int position = 0;
};

inline QString letters()
{
    return QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
}

inline QString nameCharacters()
{
    QString all;
    for (char c = 0x20; c <= 0x5F; ++c)
        all += QLatin1Char(c);
    return all;
}

// A record as the form's validators and combo boxes let it be.
inline ConfigRecord recordWithinRanges(ByteReader &reader)
{
    ConfigRecord record;
    record.mmsi = QString::number(reader.within(0, 999999999));
    record.name = reader.text(20, nameCharacters());
    record.intervalIndex = int(reader.within(-1, 19));
    record.shipType = int(reader.within(0, 255));
    record.callSign = reader.text(7, letters() + QStringLiteral("0123456789"));
    record.vendorId = reader.text(3, letters());
    record.modelCode = QString::number(reader.within(0, 15));
    record.serialNumber = QString::number(reader.within(0, 1048575));
    record.a = QString::number(reader.within(0, 511));
    record.b = QString::number(reader.within(0, 511));
    record.c = QString::number(reader.within(0, 63));
    record.d = QString::number(reader.within(0, 63));
    return record;
}

// A record as nothing checked it.
inline ConfigRecord anyRecord(ByteReader &reader)
{
    ConfigRecord record;
    record.mmsi = reader.anyText();
    record.name = reader.anyText();
    record.intervalIndex = int(reader.number(4));
    record.shipType = int(reader.number(4));
    record.callSign = reader.anyText();
    record.vendorId = reader.anyText();
    record.modelCode = reader.anyText();
    record.serialNumber = reader.anyText();
    record.a = reader.anyText();
    record.b = reader.anyText();
    record.c = reader.anyText();
    record.d = reader.anyText();
    return record;
}

// The reader of the MMSI shows anything up to the largest signed 32-bit number, beyond the
// nine digits the form admits.
constexpr qint64 LargestReadableMmsi = 2147483647;

// A number decoded into a text is written plainly, and an index is one of the combo box's.
inline bool holdsNumber(const FieldRow &row, const ConfigRecord &r)
{
    const qint64 maximum = row.field == Field::Mmsi ? LargestReadableMmsi : row.maximum;
    const qint64 value = row.number(r);
    return row.textIn(r) == QString::number(value) && value >= row.minimum && value <= maximum;
}

// What every decoded record holds, whatever the reply: only values its bits can carry.
inline QString checkDecoded(const ConfigRecord &r)
{
    for (const FieldRow &row : FieldTable) {
        if (row.isNumber() && !holdsNumber(row, r))
            return QStringLiteral("decoded a value its field cannot hold: ") + describe(r);
    }
    const bool callSignOk =
        r.callSign.size() <= 7 && std::all_of(r.callSign.begin(), r.callSign.end(), [](QChar c) {
            return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
        });
    const bool vendorOk = r.vendorId.size() <= 3 && std::all_of(r.vendorId.begin(), r.vendorId.end(), [](QChar c) {
                              return c.unicode() >= 0x40 && c.unicode() <= 0x7F && c != QLatin1Char('`');
                          });
    if (!callSignOk || !vendorOk || r.name.size() > 20 || r.name.endsWith(QLatin1Char(' ')))
        return QStringLiteral("decoded a value its field cannot hold: ") + describe(r);
    return QString();
}

inline bool isAscii(const QString &text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

// The decoder on any text, and on any bytes as the serial wrapper would hand them over.
inline QString checkDecode(const QByteArray &input)
{
    const QString asText = QString::fromLatin1(input);
    bool complete = false;
    const ConfigRecord fromText = decodeReadReply(asText, &complete);
    if (complete != (asText.size() >= 88 && isHexText(asText.left(88))))
        return QStringLiteral("wrong completeness for text ") + asText;
    QString problem = checkDecoded(fromText);
    if (!problem.isEmpty())
        return problem;

    const QString asHex = QString::fromLatin1(input.toHex().toUpper());
    const ConfigRecord fromBytes = decodeReadReply(asHex, &complete);
    if (complete != (input.size() >= 44))
        return QStringLiteral("wrong completeness for bytes ") + asHex;
    problem = checkDecoded(fromBytes);
    if (!problem.isEmpty())
        return problem;

    // Written back and read again, a decoded record stays as it is; only a name with
    // characters outside ASCII may change (it was read in the local encoding but is
    // written as Latin-1 codes).
    const QString frame = encodeWriteFrame(fromBytes);
    problem = checkFrame(frame);
    if (!problem.isEmpty())
        return problem;
    ConfigRecord again = decodeReadReply(replyFor(frame));
    if (!isAscii(fromBytes.name))
        again.name = fromBytes.name;
    if (again != fromBytes)
        return QStringLiteral("decoded record changed on writing back: ") + describe(fromBytes) +
               QStringLiteral(" became ") + describe(again);
    return QString();
}

// The first part of the input gives a record within the ranges, which must come back as it
// went out; the rest gives a record of anything, which must still make a proper frame in
// which each value that passed the range check keeps its own field.
inline QString checkRoundTrip(const QByteArray &input)
{
    ByteReader reader(input);

    QString problem = checkRecordRoundTrip(recordWithinRanges(reader));
    if (!problem.isEmpty())
        return problem;

    const ConfigRecord wild = anyRecord(reader);
    const QString frame = encodeWriteFrame(wild);
    problem = checkFrame(frame);
    if (!problem.isEmpty())
        return problem;
    const ConfigRecord wildBack = decodeReadReply(replyFor(frame));
    QVector<Field> refused;
    for (const RangeViolation &violation : checkRanges(wild))
        refused.append(violation.field);
    for (const FieldRow &row : FieldTable) {
        if (row.isNumber() && !refused.contains(row.field) && QString::number(row.number(wild)) != row.textIn(wildBack))
            return QStringLiteral("%1 in range did not keep its field: ").arg(QLatin1String(row.key)) + describe(wild) +
                   QStringLiteral(" read back as ") + describe(wildBack);
    }

    // The name: each of the first 20 UTF-16 units as its own code, 0x00 above U+00FF.
    const QByteArray nameBytes = QByteArray::fromHex(frame.mid(14, 40).toLatin1());
    const QString paddedName = wild.name.leftJustified(20, QLatin1Char(' '), true);
    for (int i = 0; i < 20; ++i) {
        const ushort code = paddedName.at(i).unicode();
        if (quint8(nameBytes.at(i)) != (code <= 0xFF ? code : 0))
            return QStringLiteral("name byte %1 wrong for ").arg(i) + describe(wild);
    }
    return QString();
}

} // namespace FuzzHarness
