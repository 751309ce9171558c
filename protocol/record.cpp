#include "protocol/record.h"

#include "protocol/sixbit.h"

#include <QDebug>

#include <limits>

namespace {

// ---------------------------------------------------------------------------------------------
// Where the fields lie. Byte n of a message is the hex digits 2n and 2n + 1; the record fills
// bytes 2 to 43 of both the write frame and the read reply, with the same layout.

struct DigitRange
{
    int start;
    int count;

    constexpr int firstByte() const { return start / 2; }
    constexpr int byteCount() const { return count / 2; }
};

constexpr DigitRange IntervalDigits{4, 2};     // byte 2
constexpr DigitRange MmsiDigits{6, 8};         // bytes 3 to 6, little-endian
constexpr DigitRange NameDigits{14, 40};       // bytes 7 to 26
constexpr DigitRange ModelSerialDigits{54, 6}; // bytes 27 to 29, little-endian
constexpr DigitRange VendorDigits{60, 6};      // bytes 30 to 32, little-endian
constexpr DigitRange ShipTypeDigits{66, 2};    // byte 33
constexpr DigitRange CallSignDigits{68, 12};   // bytes 34 to 39, little-endian
constexpr DigitRange DimensionsDigits{80, 8};  // bytes 40 to 43, the one big-endian field

// A read reply holds the whole record once it reaches byte 43.
constexpr int CompleteReplyDigits = 88;

// The write frame: 55 (write configuration), 40 (64 bytes follow), the record, then 22 bytes FF.
// Every record byte of the template is overwritten on every write; only bytes 0, 1 and 44 to 65
// reach the locator as they stand here.
constexpr char WriteTemplate[] = "554002021200003132335600000000000000000000FFFFFFFFFFFF051010A0150100"
                                 "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF";
constexpr int WriteFrameDigits = 132;
static_assert(sizeof WriteTemplate - 1 == WriteFrameDigits, "the write frame is 66 bytes");

// ---------------------------------------------------------------------------------------------
// The fields' widths in bits, as the AIS vendor ID and reference point fields define them.

constexpr int ByteBits = 8;
constexpr int ModelCodeBits = 4;     // bits 20 to 23 of bytes 27 to 29
constexpr int SerialNumberBits = 20; // bits 0 to 19 of bytes 27 to 29
constexpr int SixBitCodeBits = 6;    // one manufacturer or call sign character
constexpr int VendorLetters = 3;
constexpr int CallSignCharacters = 7;
constexpr int NameCharacters = 20;

// The dimension word: A from bit 21, B from bit 12, C from bit 6, D from bit 0.
constexpr int LengthBits = 9; // A and B, metres towards bow and stern
constexpr int WidthBits = 6;  // C and D, metres towards port and starboard
constexpr int AShift = 21;
constexpr int BShift = 12;
constexpr int CShift = 6;
constexpr int DShift = 0;

// A name character that one byte cannot hold is sent as this byte.
constexpr ushort UnsendableNameByte = 0x00;
constexpr ushort LastByteCode = 0xFF;

// A decoded manufacturer letter is its code + 64, so the padding space (code 32) comes back
// as a grave accent, which marks a letter that was never typed.
constexpr int VendorLetterOffset = 64;
constexpr QLatin1Char VendorPadding('`');

// The reader of the MMSI holds it in a signed 32-bit number; anything above, such as the
// FF FF FF FF of an unprogrammed locator, shows as 0.
constexpr quint32 LargestReadableMmsi = 2147483647;

// The combo box has 20 transmit intervals; the device code is the index + 1, code 0 or above
// 20 selects none.
constexpr int IntervalItems = 20;
constexpr int NoInterval = -1;

// ---------------------------------------------------------------------------------------------
// The ranges that the form's validators and combo boxes allow; the range check refuses
// anything outside them.

struct Range
{
    qint64 minimum;
    qint64 maximum;
};

constexpr Range IntervalIndexRange{NoInterval, IntervalItems - 1};
constexpr Range MmsiRange{0, 999999999};
constexpr Range ModelCodeRange{0, 15};
constexpr Range SerialNumberRange{0, 1048575};
constexpr Range ShipTypeRange{0, 255};
constexpr Range LengthRange{0, 511};
constexpr Range WidthRange{0, 63};

// ---------------------------------------------------------------------------------------------
// Numbers and hex digits.

constexpr quint64 lowBits(int bits)
{
    return (quint64(1) << bits) - 1;
}

// Only the field's own bits of a value: a value out of range must not run into its
// neighbour. The range check is what refuses such a value; this only limits the damage.
quint64 masked(qint64 value, int bits)
{
    return quint64(value) & lowBits(bits);
}

QString byteHex(quint64 byte)
{
    return QString::number(byte & 0xFF, 16).rightJustified(2, QLatin1Char('0'));
}

// `value` as the digits of `bytes` bytes, most significant byte first.
QString bigEndianHex(quint64 value, int bytes)
{
    QString hex;
    for (int i = bytes - 1; i >= 0; --i)
        hex += byteHex(value >> (ByteBits * i));
    return hex;
}

// `value` as the digits of `bytes` bytes, least significant byte first.
QString littleEndianHex(quint64 value, int bytes)
{
    QString hex;
    for (int i = 0; i < bytes; ++i)
        hex += byteHex(value >> (ByteBits * i));
    return hex;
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

int hexDigitValue(QChar digit)
{
    const ushort c = digit.unicode();
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Byte n of a reply. Digits that are missing (a short reply) or not hex give 0.
quint64 replyByte(const QString &replyHex, int n)
{
    if (2 * n + 1 >= replyHex.size())
        return 0;
    const int high = hexDigitValue(replyHex.at(2 * n));
    const int low = hexDigitValue(replyHex.at(2 * n + 1));
    if (high < 0 || low < 0)
        return 0;
    return quint64(high * 16 + low);
}

quint64 littleEndianValue(const QString &replyHex, DigitRange range)
{
    quint64 value = 0;
    for (int i = range.byteCount() - 1; i >= 0; --i)
        value = value << ByteBits | replyByte(replyHex, range.firstByte() + i);
    return value;
}

quint64 bigEndianValue(const QString &replyHex, DigitRange range)
{
    quint64 value = 0;
    for (int i = 0; i < range.byteCount(); ++i)
        value = value << ByteBits | replyByte(replyHex, range.firstByte() + i);
    return value;
}

bool holdsWholeRecord(const QString &replyHex)
{
    if (replyHex.size() < CompleteReplyDigits)
        return false;
    for (int i = 0; i < CompleteReplyDigits; ++i) {
        if (hexDigitValue(replyHex.at(i)) < 0)
            return false;
    }
    return true;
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
    quint64 bits = 0;
    for (char byte : packed)
        bits = bits << ByteBits | quint8(byte);
    return bits >> SixBitCodeBits;
}

void removeTrailingSpaces(QString &text)
{
    while (text.endsWith(QLatin1Char(' ')))
        text.chop(1);
}

// ---------------------------------------------------------------------------------------------
// Encoders: each gives the digits of its field in the write frame.

QString intervalHex(int intervalIndex)
{
    // No selected interval (index -1) is sent as code 0.
    return byteHex(masked(qint64(intervalIndex) + 1, ByteBits));
}

QString mmsiHex(const QString &mmsi)
{
    return littleEndianHex(masked(decimalValue(mmsi), ByteBits * MmsiDigits.byteCount()), MmsiDigits.byteCount());
}

// Twenty plain 8-bit codes, padded with spaces, with no terminator.
QString nameHex(const QString &name)
{
    QString hex;
    for (QChar c : name.leftJustified(NameCharacters, QLatin1Char(' '), true))
        hex += byteHex(c.unicode() <= LastByteCode ? c.unicode() : UnsendableNameByte);
    return hex;
}

QString shipTypeHex(int shipType)
{
    return byteHex(masked(shipType, ByteBits));
}

// The AIS vendor ID without its letters: model code above the serial number.
QString modelSerialHex(const QString &modelCode, const QString &serialNumber)
{
    const quint64 model = masked(decimalValue(modelCode), ModelCodeBits);
    const quint64 serial = masked(decimalValue(serialNumber), SerialNumberBits);
    const quint64 value = model << SerialNumberBits | serial;
    const QString hex = littleEndianHex(value, ModelSerialDigits.byteCount());
    qDebug() << "ID_MODE_SERIER_String" << serial << model << value
             << bigEndianHex(value, ModelSerialDigits.byteCount());
    qDebug() << "ID_MODE_SERIER_DIST" << serial << model << value << hex;
    return hex;
}

// Three six-bit letters in bits 0 to 17, the first letter highest.
QString vendorHex(const QString &vendorId)
{
    const quint64 codes = sixBitCodes(packedSixBit(paddedLocal8Bit(vendorId, VendorLetters)));
    return littleEndianHex(codes, VendorDigits.byteCount());
}

// Seven six-bit characters in bits 0 to 41, the first character highest.
QString callSignHex(const QString &callSign)
{
    const QByteArray characters = paddedLocal8Bit(callSign, CallSignCharacters);
    const QByteArray packed = packedSixBit(characters);
    const quint64 codes = sixBitCodes(packed);
    const QString hex = littleEndianHex(codes, CallSignDigits.byteCount());
    qDebug() << "Call_Arr_8" << characters.toHex(' ');
    qDebug() << "Call_Arr_6" << packed.toHex(' ');
    qDebug() << "CallSign_String" << bigEndianHex(codes, CallSignDigits.byteCount()) << hex;
    return hex;
}

QString dimensionsHex(const ConfigRecord &record)
{
    const quint64 word =
        masked(decimalValue(record.a), LengthBits) << AShift | masked(decimalValue(record.b), LengthBits) << BShift |
        masked(decimalValue(record.c), WidthBits) << CShift | masked(decimalValue(record.d), WidthBits) << DShift;
    return bigEndianHex(word, DimensionsDigits.byteCount());
}

// Each field overwrites exactly its own digits of the template.
void put(QString &frame, DigitRange range, const QString &digits)
{
    Q_ASSERT(digits.size() == range.count);
    frame.replace(range.start, range.count, digits);
}

// ---------------------------------------------------------------------------------------------
// Decoders: each reads its field from a read reply.

int decodeInterval(const QString &replyHex)
{
    const int code = int(replyByte(replyHex, IntervalDigits.firstByte()));
    return code >= 1 && code <= IntervalItems ? code - 1 : NoInterval;
}

QString decodeMmsi(const QString &replyHex)
{
    const quint64 mmsi = littleEndianValue(replyHex, MmsiDigits);
    const quint64 shown = mmsi <= LargestReadableMmsi ? mmsi : 0;
    qDebug() << bigEndianHex(mmsi, MmsiDigits.byteCount()) << shown;
    return QString::number(shown);
}

// Every byte is a character, 0x00 included; only the padding spaces at the end go.
QString decodeName(const QString &replyHex)
{
    QByteArray bytes;
    for (int i = 0; i < NameDigits.byteCount(); ++i)
        bytes += char(replyByte(replyHex, NameDigits.firstByte() + i));
    qDebug() << replyHex.mid(NameDigits.start, 28) << quint8(bytes.at(0));
    // With an explicit length, so that a NUL byte does not end the name.
    QString name = QString::fromLocal8Bit(bytes.constData(), bytes.size());
    removeTrailingSpaces(name);
    return name;
}

QString decodeVendor(const QString &replyHex)
{
    const quint64 value = littleEndianValue(replyHex, VendorDigits);
    QString letters;
    for (int i = VendorLetters - 1; i >= 0; --i)
        letters += QChar(int((value >> (SixBitCodeBits * i)) & lowBits(SixBitCodeBits)) + VendorLetterOffset);
    qDebug() << "VendorId_DIST" << replyHex.mid(VendorDigits.start, VendorDigits.count);
    qDebug() << "data[5]" << (value & 0xFF) << (value >> 8 & 0xFF) << (value >> 16 & 0xFF);
    qDebug() << "A0<<B0<<C0" << letters.at(2).unicode() << letters.at(1).unicode() << letters.at(0).unicode();
    return letters.remove(VendorPadding);
}

QString decodeCallSign(const QString &replyHex)
{
    const quint64 value = littleEndianValue(replyHex, CallSignDigits);
    QString characters;
    for (int k = 0; k < CallSignCharacters; ++k) {
        const int shift = SixBitCodeBits * (CallSignCharacters - 1 - k);
        characters += sixBitToChar(int((value >> shift) & lowBits(SixBitCodeBits)));
    }
    qDebug() << "CallSign_String" << replyHex.mid(CallSignDigits.start, CallSignDigits.count);
    qDebug() << "data[10]" << bigEndianHex(value, CallSignDigits.byteCount());
    qDebug() << "A0<<B0<<C0<<D0<<E0<<F0<<G0" << characters.toLatin1().toHex(' ');
    qDebug() << "CallSign_DIST" << characters;
    return characters.remove(QLatin1Char(' '));
}

void decodeDimensions(const QString &replyHex, ConfigRecord &record)
{
    const quint64 word = bigEndianValue(replyHex, DimensionsDigits);
    const auto part = [word](int shift, int bits) { return QString::number((word >> shift) & lowBits(bits)); };
    record.a = part(AShift, LengthBits);
    record.b = part(BShift, LengthBits);
    record.c = part(CShift, WidthBits);
    record.d = part(DShift, WidthBits);
    qDebug() << "DimXAndotherInfo = " << word << replyHex.mid(DimensionsDigits.start, DimensionsDigits.count)
             << record.a;
}

void decodeModelSerial(const QString &replyHex, ConfigRecord &record)
{
    const quint64 value = littleEndianValue(replyHex, ModelSerialDigits);
    record.modelCode = QString::number((value >> SerialNumberBits) & lowBits(ModelCodeBits));
    record.serialNumber = QString::number(value & lowBits(SerialNumberBits));
}

} // namespace

bool ConfigRecord::operator==(const ConfigRecord &other) const
{
    return mmsi == other.mmsi && name == other.name && intervalIndex == other.intervalIndex &&
           shipType == other.shipType && callSign == other.callSign && vendorId == other.vendorId &&
           modelCode == other.modelCode && serialNumber == other.serialNumber && a == other.a && b == other.b &&
           c == other.c && d == other.d;
}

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

QVector<RangeViolation> checkRanges(const ConfigRecord &record)
{
    const struct
    {
        RecordField field;
        qint64 value;
        Range range;
    } checks[] = {
        {RecordField::Interval, record.intervalIndex, IntervalIndexRange},
        {RecordField::Mmsi, decimalValue(record.mmsi), MmsiRange},
        {RecordField::ModelCode, decimalValue(record.modelCode), ModelCodeRange},
        {RecordField::SerialNumber, decimalValue(record.serialNumber), SerialNumberRange},
        {RecordField::ShipType, record.shipType, ShipTypeRange},
        {RecordField::ReferenceA, decimalValue(record.a), LengthRange},
        {RecordField::ReferenceB, decimalValue(record.b), LengthRange},
        {RecordField::ReferenceC, decimalValue(record.c), WidthRange},
        {RecordField::ReferenceD, decimalValue(record.d), WidthRange},
    };

    QVector<RangeViolation> violations;
    for (const auto &check : checks) {
        if (check.value < check.range.minimum || check.value > check.range.maximum)
            violations.append({check.field, check.range.minimum, check.range.maximum});
    }
    return violations;
}

QString encodeWriteFrame(const ConfigRecord &record)
{
    QString frame = QLatin1String(WriteTemplate);
    put(frame, IntervalDigits, intervalHex(record.intervalIndex));
    put(frame, MmsiDigits, mmsiHex(record.mmsi));
    put(frame, NameDigits, nameHex(record.name));
    put(frame, ShipTypeDigits, shipTypeHex(record.shipType));
    put(frame, DimensionsDigits, dimensionsHex(record));
    put(frame, ModelSerialDigits, modelSerialHex(record.modelCode, record.serialNumber));
    put(frame, VendorDigits, vendorHex(record.vendorId));
    put(frame, CallSignDigits, callSignHex(record.callSign));
    return frame;
}

ConfigRecord decodeReadReply(const QString &replyHex, bool *complete)
{
    if (complete)
        *complete = holdsWholeRecord(replyHex);

    ConfigRecord record;
    record.intervalIndex = decodeInterval(replyHex);
    record.mmsi = decodeMmsi(replyHex);
    record.name = decodeName(replyHex);
    record.shipType = int(replyByte(replyHex, ShipTypeDigits.firstByte()));
    decodeDimensions(replyHex, record);
    decodeModelSerial(replyHex, record);
    record.vendorId = decodeVendor(replyHex);
    record.callSign = decodeCallSign(replyHex);
    return record;
}
