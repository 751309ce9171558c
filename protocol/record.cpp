#include "protocol/record.h"

#include "protocol/fields.h"
#include "protocol/sixbit.h"

#include <QDebug>
#include <QtEndian>

#include <algorithm>
#include <limits>
#include <locale>

namespace {

// ---------------------------------------------------------------------------------------------
// Where the fields lie, in bytes of the write frame and of the read reply: the record fills
// bytes 2 to 43 of both, with the same layout.

struct ByteRange
{
    int first;
    int count;
};

constexpr ByteRange IntervalBytes{2, 1};
constexpr ByteRange MmsiBytes{3, 4};         // little-endian
constexpr ByteRange NameBytes{7, 20};        // one byte per character
constexpr ByteRange ModelSerialBytes{27, 3}; // little-endian
constexpr ByteRange VendorBytes{30, 3};      // little-endian
constexpr ByteRange ShipTypeBytes{33, 1};
constexpr ByteRange CallSignBytes{34, 6};   // little-endian
constexpr ByteRange DimensionsBytes{40, 4}; // the one big-endian field

// A read reply holds the whole record once it reaches byte 43.
constexpr int CompleteReplyBytes = RecordStart + RecordSize;

// The write frame: 55 (write configuration), 40 (64 bytes follow), the record, then 22 bytes FF.
constexpr char WriteHead[] = "\x55\x40";
constexpr int WriteHeadSize = 2;
constexpr char WriteFill = '\xFF';
constexpr int WriteFrameSize = 66;
static_assert(WriteHeadSize == RecordStart, "the record follows the head");

// How far a trace shows the name: its first 14 bytes.
constexpr int TracedNameBytes = 14;

// ---------------------------------------------------------------------------------------------
// The fields' widths in bits, as the AIS vendor ID and reference point fields define them.

constexpr int ByteBits = 8;
constexpr int ModelCodeBits = 4;     // bits 20 to 23 of bytes 27 to 29
constexpr int SerialNumberBits = 20; // bits 0 to 19 of bytes 27 to 29
constexpr int SixBitCodeBits = 6;    // one manufacturer or call sign character
constexpr int VendorLetters = 3;
constexpr int CallSignCharacters = 7;

// The dimension word: A from bit 21, B from bit 12, C from bit 6, D from bit 0.
constexpr int LengthBits = 9; // A and B, metres towards bow and stern
constexpr int WidthBits = 6;  // C and D, metres towards port and starboard
constexpr int AShift = 21;
constexpr int BShift = 12;
constexpr int CShift = 6;
constexpr int DShift = 0;

// A name character that one byte cannot hold is sent as this byte.
constexpr char UnsendableNameByte = '\0';
constexpr ushort LastByteCode = 0xFF;

// A decoded manufacturer letter is its code + 64, so the padding space (code 32) comes back
// as a grave accent, which marks a letter that was never typed.
constexpr int VendorLetterOffset = 64;
constexpr QLatin1Char VendorPadding('`');

// The reader of the MMSI holds it in a signed 32-bit number; anything above, such as the
// FF FF FF FF of an unprogrammed locator, shows as 0.
constexpr quint32 LargestReadableMmsi = 2147483647;

constexpr quint64 lowBits(int bits)
{
    return (quint64(1) << bits) - 1;
}

// What the form admits fits the record: a value in range never needs cutting.
static_assert(fieldRow(Field::Name).maxLength == NameBytes.count, "a name character per byte");
static_assert(fieldRow(Field::CallSign).maxLength == CallSignCharacters, "call sign characters");
static_assert(fieldRow(Field::VendorId).maxLength == VendorLetters, "manufacturer letters");
static_assert(fieldRow(Field::Mmsi).maximum <= LargestReadableMmsi, "an MMSI in range reads back");
static_assert(fieldRow(Field::Interval).maximum < qint64(lowBits(ByteBits)), "interval code");
static_assert(fieldRow(Field::ShipType).maximum == qint64(lowBits(ByteBits)), "ship type byte");
static_assert(fieldRow(Field::ModelCode).maximum == qint64(lowBits(ModelCodeBits)), "model code bits");
static_assert(fieldRow(Field::SerialNumber).maximum == qint64(lowBits(SerialNumberBits)), "serial number bits");
static_assert(fieldRow(Field::ReferenceA).maximum == qint64(lowBits(LengthBits)), "A bits");
static_assert(fieldRow(Field::ReferenceB).maximum == qint64(lowBits(LengthBits)), "B bits");
static_assert(fieldRow(Field::ReferenceC).maximum == qint64(lowBits(WidthBits)), "C bits");
static_assert(fieldRow(Field::ReferenceD).maximum == qint64(lowBits(WidthBits)), "D bits");

// ---------------------------------------------------------------------------------------------
// Numbers and bytes.

// Only the field's own bits of a value: a value out of range must not run into its
// neighbour. The range check is what refuses such a value; this only limits the damage.
quint64 masked(qint64 value, int bits)
{
    return quint64(value) & lowBits(bits);
}

bool isDecimalNumber(const QString &text)
{
    const QString trimmed = text.trimmed();
    const int digitsFrom = trimmed.startsWith(QLatin1Char('-')) || trimmed.startsWith(QLatin1Char('+')) ? 1 : 0;
    if (trimmed.size() == digitsFrom)
        return false;
    for (int i = digitsFrom; i < trimmed.size(); ++i) {
        if (trimmed.at(i) < QLatin1Char('0') || trimmed.at(i) > QLatin1Char('9'))
            return false;
    }
    return true;
}

// `value` as the bytes of `range`, least significant byte first; the bytes above the field are
// left out.
void putLittleEndian(QByteArray &frame, ByteRange range, quint64 value)
{
    char word[sizeof(quint64)];
    qToLittleEndian(value, word);
    frame.replace(range.first, range.count, word, range.count);
}

// The bytes of a field in a reply; where the reply stops short, the missing bytes are 0.
QByteArray field(const QByteArray &reply, ByteRange range)
{
    return reply.mid(range.first, range.count).leftJustified(range.count, '\0');
}

quint64 littleEndianField(const QByteArray &reply, ByteRange range)
{
    const QByteArray word = field(reply, range).leftJustified(sizeof(quint64), '\0');
    return qFromLittleEndian<quint64>(word.constData());
}

// The bytes of a value, most significant first, for a trace.
QByteArray bigEndianBytes(quint64 value, int count)
{
    QByteArray word(sizeof(quint64), '\0');
    qToBigEndian(value, word.data());
    return word.right(count);
}

// In the classic locale: whatever locale the program runs in, only 0-9, a-f and A-F are hex.
bool isHexText(const QByteArray &digits)
{
    return std::all_of(digits.begin(), digits.end(), [](char c) { return std::isxdigit(c, std::locale::classic()); });
}

// The bytes a reply brought, up to the end of the record. A byte whose two digits are not both
// hex is 0, and every other byte keeps its place: QByteArray::fromHex on the whole text would
// skip a stray character and shift every byte after it.
QByteArray replyBytes(const QString &replyHex)
{
    const QByteArray digits = replyHex.left(2 * CompleteReplyBytes).toLatin1();
    QByteArray bytes;
    for (int n = 0; 2 * n + 1 < digits.size(); ++n) {
        const QByteArray pair = digits.mid(2 * n, 2);
        bytes += isHexText(pair) ? QByteArray::fromHex(pair) : QByteArray(1, '\0');
    }
    return bytes;
}

// A character that is no Latin-1 character ('?' in toLatin1) is no hex digit either.
bool holdsWholeRecord(const QString &replyHex)
{
    return replyHex.size() >= 2 * CompleteReplyBytes && isHexText(replyHex.left(2 * CompleteReplyBytes).toLatin1());
}

// What a reply brought of a field, in hex as the serial link hands it over, for a trace.
QByteArray asReceived(const QByteArray &reply, ByteRange range)
{
    return reply.mid(range.first, range.count).toHex().toUpper();
}

// The frame as text for the serial link: the record's digits in lower case between the head and
// the fill in upper case, as the tool has always sent it.
QString frameText(const QByteArray &frame)
{
    const int recordEnd = RecordStart + RecordSize;
    return QLatin1String(frame.left(RecordStart).toHex().toUpper()) +
           QLatin1String(frame.mid(RecordStart, RecordSize).toHex()) +
           QLatin1String(frame.mid(recordEnd).toHex().toUpper());
}

// ---------------------------------------------------------------------------------------------
// Text fields.

// The manufacturer ID and the call sign are packed from a fixed number of 8-bit characters,
// padded with spaces; a character that takes more than one byte locally cannot make the text
// longer than its field.
QByteArray paddedLocal8Bit(const QString &text, int length)
{
    const QByteArray local = text.leftJustified(length, QLatin1Char(' '), true).toLocal8Bit();
    return local.leftJustified(length, ' ', true);
}

// With the terminator's zero code the six-bit codes fill whole bytes: 3 characters make
// 3 bytes, 7 make 6.
QByteArray packedSixBit(const QByteArray &characters)
{
    QByteArray packed((characters.size() + 1) * SixBitCodeBits / ByteBits, '\0');
    packSixBit(characters.constData(), reinterpret_cast<unsigned char *>(packed.data()));
    return packed;
}

// The packed codes as one number, first character highest, without the terminator's code:
// that is how the manufacturer ID and the call sign lie in their fields.
quint64 sixBitCodes(const QByteArray &packed)
{
    const QByteArray word = packed.rightJustified(sizeof(quint64), '\0');
    return qFromBigEndian<quint64>(word.constData()) >> SixBitCodeBits;
}

void removeTrailingSpaces(QString &text)
{
    while (text.endsWith(QLatin1Char(' ')))
        text.chop(1);
}

// ---------------------------------------------------------------------------------------------
// Encoders: each writes its field into the write frame.

void putInterval(QByteArray &frame, int intervalIndex)
{
    // No selected interval (index -1) is sent as code 0.
    frame[IntervalBytes.first] = char(masked(qint64(intervalIndex) + 1, ByteBits));
}

void putMmsi(QByteArray &frame, const QString &mmsi)
{
    putLittleEndian(frame, MmsiBytes, masked(decimalValue(mmsi), ByteBits * MmsiBytes.count));
}

// Twenty plain 8-bit codes, padded with spaces, with no terminator.
void putName(QByteArray &frame, const QString &name)
{
    QByteArray bytes;
    for (QChar c : name.leftJustified(NameBytes.count, QLatin1Char(' '), true))
        bytes += c.unicode() <= LastByteCode ? char(c.unicode()) : UnsendableNameByte;
    frame.replace(NameBytes.first, NameBytes.count, bytes);
}

void putShipType(QByteArray &frame, int shipType)
{
    frame[ShipTypeBytes.first] = char(masked(shipType, ByteBits));
}

// The AIS vendor ID without its letters: model code above the serial number.
void putModelSerial(QByteArray &frame, const QString &modelCode, const QString &serialNumber)
{
    const quint64 model = masked(decimalValue(modelCode), ModelCodeBits);
    const quint64 serial = masked(decimalValue(serialNumber), SerialNumberBits);
    const quint64 value = model << SerialNumberBits | serial;
    putLittleEndian(frame, ModelSerialBytes, value);
    qDebug() << "Model code and serial number: serial" << serial << "model" << model << "word" << value
             << "most significant byte first" << bigEndianBytes(value, ModelSerialBytes.count).toHex();
    qDebug() << "Model code and serial number: serial" << serial << "model" << model << "word" << value << "as sent"
             << frame.mid(ModelSerialBytes.first, ModelSerialBytes.count).toHex();
}

// Three six-bit letters in bits 0 to 17, the first letter highest.
void putVendor(QByteArray &frame, const QString &vendorId)
{
    const quint64 codes = sixBitCodes(packedSixBit(paddedLocal8Bit(vendorId, VendorLetters)));
    putLittleEndian(frame, VendorBytes, codes);
}

// Seven six-bit characters in bits 0 to 41, the first character highest.
void putCallSign(QByteArray &frame, const QString &callSign)
{
    const QByteArray characters = paddedLocal8Bit(callSign, CallSignCharacters);
    const QByteArray packed = packedSixBit(characters);
    const quint64 codes = sixBitCodes(packed);
    putLittleEndian(frame, CallSignBytes, codes);
    qDebug() << "Call sign characters:" << characters.toHex(' ');
    qDebug() << "Call sign six-bit codes, packed:" << packed.toHex(' ');
    qDebug() << "Call sign codes, most significant byte first" << bigEndianBytes(codes, CallSignBytes.count).toHex()
             << "as sent" << frame.mid(CallSignBytes.first, CallSignBytes.count).toHex();
}

void putDimensions(QByteArray &frame, const ConfigRecord &record)
{
    const quint64 word =
        masked(decimalValue(record.a), LengthBits) << AShift | masked(decimalValue(record.b), LengthBits) << BShift |
        masked(decimalValue(record.c), WidthBits) << CShift | masked(decimalValue(record.d), WidthBits) << DShift;
    qToBigEndian(quint32(word), frame.data() + DimensionsBytes.first);
}

// ---------------------------------------------------------------------------------------------
// Decoders: each reads its field from the bytes of a read reply.

int decodeInterval(const QByteArray &reply)
{
    const int code = quint8(field(reply, IntervalBytes).at(0));
    return code >= 1 && code <= IntervalItems ? code - 1 : NoInterval;
}

QString decodeMmsi(const QByteArray &reply)
{
    const quint32 mmsi = qFromLittleEndian<quint32>(field(reply, MmsiBytes).constData());
    const quint32 shown = mmsi <= LargestReadableMmsi ? mmsi : 0;
    qDebug() << "MMSI, most significant byte first:" << bigEndianBytes(mmsi, MmsiBytes.count).toHex() << "read as"
             << shown;
    return QString::number(shown);
}

// Every byte is a character, 0x00 included; only the padding spaces at the end go.
QString decodeName(const QByteArray &reply)
{
    const QByteArray bytes = field(reply, NameBytes);
    qDebug() << "Name, first bytes as received:" << asReceived(reply, {NameBytes.first, TracedNameBytes})
             << "first byte" << quint8(bytes.at(0));
    // With an explicit length, so that a NUL byte does not end the name.
    QString name = QString::fromLocal8Bit(bytes.constData(), bytes.size());
    removeTrailingSpaces(name);
    return name;
}

QString decodeVendor(const QByteArray &reply)
{
    const quint64 value = littleEndianField(reply, VendorBytes);
    QString letters;
    for (int i = VendorLetters - 1; i >= 0; --i)
        letters += QChar(int((value >> (SixBitCodeBits * i)) & lowBits(SixBitCodeBits)) + VendorLetterOffset);
    qDebug() << "Manufacturer ID as received:" << asReceived(reply, VendorBytes);
    qDebug() << "Manufacturer ID bytes, first received first:" << (value & 0xFF) << (value >> 8 & 0xFF)
             << (value >> 16 & 0xFF);
    qDebug() << "Manufacturer ID letter codes, last letter first:" << letters.at(2).unicode() << letters.at(1).unicode()
             << letters.at(0).unicode();
    return letters.remove(VendorPadding);
}

QString decodeCallSign(const QByteArray &reply)
{
    const quint64 value = littleEndianField(reply, CallSignBytes);
    QString characters;
    for (int k = 0; k < CallSignCharacters; ++k) {
        const int shift = SixBitCodeBits * (CallSignCharacters - 1 - k);
        characters += sixBitToChar(int((value >> shift) & lowBits(SixBitCodeBits)));
    }
    qDebug() << "Call sign as received:" << asReceived(reply, CallSignBytes);
    qDebug() << "Call sign codes, most significant byte first:" << bigEndianBytes(value, CallSignBytes.count).toHex();
    qDebug() << "Call sign characters:" << characters.toLatin1().toHex(' ');
    qDebug() << "Call sign:" << characters;
    return characters.remove(QLatin1Char(' '));
}

void decodeDimensions(const QByteArray &reply, ConfigRecord &record)
{
    const quint32 word = qFromBigEndian<quint32>(field(reply, DimensionsBytes).constData());
    const auto part = [word](int shift, int bits) { return QString::number((word >> shift) & lowBits(bits)); };
    record.a = part(AShift, LengthBits);
    record.b = part(BShift, LengthBits);
    record.c = part(CShift, WidthBits);
    record.d = part(DShift, WidthBits);
    qDebug() << "Reference point word:" << word << "as received" << asReceived(reply, DimensionsBytes) << "A"
             << record.a;
}

void decodeModelSerial(const QByteArray &reply, ConfigRecord &record)
{
    const quint64 value = littleEndianField(reply, ModelSerialBytes);
    record.modelCode = QString::number((value >> SerialNumberBits) & lowBits(ModelCodeBits));
    record.serialNumber = QString::number(value & lowBits(SerialNumberBits));
}

} // namespace

qint64 decimalValue(const QString &text)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    if (ok)
        return value;
    if (!isDecimalNumber(text))
        return 0;
    // A number too long for 64 bits: still far out of every range, never 0.
    return text.trimmed().startsWith(QLatin1Char('-')) ? std::numeric_limits<qint64>::min()
                                                       : std::numeric_limits<qint64>::max();
}

QString encodeWriteFrame(const ConfigRecord &record)
{
    QByteArray frame(WriteFrameSize, WriteFill);
    frame.replace(0, WriteHeadSize, WriteHead, WriteHeadSize);
    putInterval(frame, record.intervalIndex);
    putMmsi(frame, record.mmsi);
    putName(frame, record.name);
    putShipType(frame, record.shipType);
    putDimensions(frame, record);
    putModelSerial(frame, record.modelCode, record.serialNumber);
    putVendor(frame, record.vendorId);
    putCallSign(frame, record.callSign);
    return frameText(frame);
}

ConfigRecord decodeReadReply(const QString &replyHex, bool *complete)
{
    if (complete)
        *complete = holdsWholeRecord(replyHex);

    const QByteArray reply = replyBytes(replyHex);
    ConfigRecord record;
    record.intervalIndex = decodeInterval(reply);
    record.mmsi = decodeMmsi(reply);
    record.name = decodeName(reply);
    record.shipType = quint8(field(reply, ShipTypeBytes).at(0));
    decodeDimensions(reply, record);
    decodeModelSerial(reply, record);
    record.vendorId = decodeVendor(reply);
    record.callSign = decodeCallSign(reply);
    return record;
}
