// The locator protocol: password digits, six-bit text, the request messages, the write frame,
// the read-reply decoder and the range check. Expected bytes are the locator's own examples
// or worked out by hand from its record layout, as the comment of each row shows.

#include "protocol/fields.h"
#include "protocol/messages.h"
#include "protocol/password.h"
#include "protocol/record.h"
#include "protocol/sixbit.h"
#include "support/records.h"
#include "support/roundtrip.h"

#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QtTest>

// Tests for the locator protocol code, run as a QtTest class: each `_data` slot fills a table of
// rows, and the slot of the same name fetches one row at a time and compares what the function
// under test returns. The helpers in the anonymous namespace build read replies by overwriting
// bytes of the example reply, read and write record fields through the field table, and format
// range violations as text. `RecordGenerator` feeds the round trip with seeded random records that
// stay within the range check's bounds. The three metatype declarations let `ConfigRecord`,
// `Field` and `PasswordStatus` serve as data columns.
Q_DECLARE_METATYPE(ConfigRecord)
Q_DECLARE_METATYPE(Field)
Q_DECLARE_METATYPE(PasswordStatus)

namespace {

// A read reply as the locator sends it: 25 40, the record. It carries the example record, with
// `bytes` written over it from byte `offset` on.
QString replyWith(int offset = 0, const QByteArray &bytes = QByteArray())
{
    // Replacing exactly `bytes.size()` bytes keeps the reply's length, so a row never shifts the
    // fields after it; with the default arguments nothing is replaced and the example reply comes
    // back whole.
    QByteArray reply = exampleReply();
    reply.replace(offset, bytes.size(), bytes);
    // Upper case, as the decoder receives it; the lower-case row of `decodeField_data` lowers this
    // text to test the other case.
    return QString::fromLatin1(reply.toHex().toUpper());
}

// A field's value as a text: the text itself, or the combo index in decimal.
QString field(const ConfigRecord &record, Field field)
{
    // Reads through the field table's row, so a row bound to the wrong member shows up here as a
    // wrong value.
    return fieldRow(field).textIn(record);
}

// Stores a text through the field's table row: a row with an `index` member gets `value.toInt()`,
// which is 0 for text that is not a number, so "abc" becomes 0 and "300" stays 300; any other row
// stores the text unchanged.
void setField(ConfigRecord &record, Field field, const QString &value)
{
    const FieldRow &row = fieldRow(field);
    if (row.index)
        record.*row.index = value.toInt();
    else
        record.*row.text = value;
}

// Collects the rows whose `isNumber()` holds, in table order; `outOfRangeStaysInItsField` compares
// each of these except the one it changed.
QVector<Field> numericFields()
{
    QVector<Field> fields;
    for (const FieldRow &row : FieldTable) {
        if (row.isNumber())
            fields << row.field;
    }
    return fields;
}

// Formats one violation as its English label and bounds, e.g. "MMSI 0..999999999", the form the
// rows of `checkRanges_data` expect.
QString describe(const RangeViolation &violation)
{
    return QStringLiteral("%1 %2..%3")
        .arg(QLatin1String(fieldLabel(violation.field).english))
        .arg(violation.minimum)
        .arg(violation.maximum);
}

// Keeps the order `checkRanges` returned, which `checkRangesNamesEveryField` compares against
// record order.
QStringList describe(const QVector<RangeViolation> &violations)
{
    QStringList texts;
    for (const RangeViolation &violation : violations)
        texts << describe(violation);
    return texts;
}

// What the form's validators and combo boxes let through, the ends of each range more often
// than chance would pick them.
class RecordGenerator
{
public:
    // A fixed seed makes every run draw the same records, so a failing round trip repeats exactly.
    explicit RecordGenerator(quint32 seed) : random(seed) {}

    // Each bound here equals the one the range check applies, and each text uses only characters
    // the field's pattern admits, so every record produced is one the form could hold and the
    // round trip must reproduce.
    ConfigRecord next()
    {
        ConfigRecord record;
        record.mmsi = QString::number(number(0, 999999999));
        record.name = text(20, nameCharacters());
        // -1 stands for no item selected in the interval combo box.
        record.intervalIndex = int(number(-1, 19));
        record.shipType = int(number(0, 255));
        record.callSign = text(7, letters() + digits());
        record.vendorId = text(3, letters());
        record.modelCode = QString::number(number(0, 15));
        record.serialNumber = QString::number(number(0, 1048575));
        record.a = QString::number(number(0, 511));
        record.b = QString::number(number(0, 511));
        record.c = QString::number(number(0, 63));
        record.d = QString::number(number(0, 63));
        return record;
    }

private:
    // One draw in ten returns the minimum and one the maximum; the rest are uniform over the whole
    // range. `bounded` excludes its upper bound, hence the + 1; the widest span drawn, 1000000000
    // for the MMSI, still fits the `int` cast.
    qint64 number(qint64 minimum, qint64 maximum)
    {
        switch (random.bounded(10)) {
        case 0:
            return minimum;
        case 1:
            return maximum;
        default:
            return minimum + random.bounded(int(maximum - minimum + 1));
        }
    }

    // The length is uniform from 0 to `maxLength` inclusive, so empty texts occur; each character
    // is drawn from `alphabet` on its own.
    QString text(int maxLength, const QString &alphabet)
    {
        QString result;
        for (int i = random.bounded(maxLength + 1); i > 0; --i)
            result += alphabet.at(random.bounded(alphabet.size()));
        return result;
    }

    // The ship-name pattern admits exactly 0x20 to 0x5F.
    static QString nameCharacters()
    {
        QString all;
        // The loop stops once `c` reaches 0x60, a value `char` holds, and yields the 64 characters
        // from space to underscore.
        for (char c = 0x20; c <= 0x5F; ++c)
            all += QLatin1Char(c);
        return all;
    }
    static QString letters() { return QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ"); }
    static QString digits() { return QStringLiteral("0123456789"); }

    // Shared by `number` and `text`; the order of draws in `next` fixes which record each seed
    // gives.
    QRandomGenerator random;
};

} // namespace

// QtTest runs each slot once per row of the `_data` slot of the same name, and slots without one
// once; `initTestCase` runs before all of them.
class TestProtocol : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void packSixBit_data();
    void packSixBit();
    void packSixBitRefusesLongText();
    void sixBitToChar_data();
    void sixBitToChar();

    void passwordHex_data();
    void passwordHex();
    void commands_data();
    void commands();
    void passwordStatus_data();
    void passwordStatus();
    void maskedForLog_data();
    void maskedForLog();

    void encodeField_data();
    void encodeField();
    void exampleFrameByteForByte();
    void constantBytes_data();
    void constantBytes();

    void decodeField_data();
    void decodeField();
    void completeness_data();
    void completeness();
    void prefixOnlyReply();

    void roundTrip();

    void fieldRowsReachTheirMembers_data();
    void fieldRowsReachTheirMembers();
    void fieldNamesAreDistinct();
    void textLimits_data();
    void textLimits();

    void checkRanges_data();
    void checkRanges();
    void checkRangesNamesEveryField();
    void outOfRangeStaysInItsField_data();
    void outOfRangeStaysInItsField();
};

// QtTest calls this once before the first test slot, so the filter holds for every test in the
// class.
void TestProtocol::initTestCase()
{
    // The encoders and decoders trace their intermediate values; thousands of round trips
    // would only flood the output.
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
}

// ---------------------------------------------------------------------------------------------
// Six-bit text

void TestProtocol::packSixBit_data()
{
    // Across these rows the output ends with the byte holding the last character's final bits,
    // zero-filled, and gains a whole zero byte only when the characters end on a byte boundary, as
    // with ABCD and the empty text.
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("expected");

    // A 1, B 2, C 3 and the terminator 0: 000001 000010 000011 000000.
    QTest::newRow("ABC fills three bytes") << QByteArray("ABC") << QByteArray::fromHex("0420c0");
    // Space is 32 (100000); seven characters and the terminator fill exactly 48 bits.
    QTest::newRow("ABC and four spaces fill six bytes") << QByteArray("ABC    ") << QByteArray::fromHex("0420e0820800");
    // D 4 ends the third byte; the terminator starts a fourth.
    QTest::newRow("four characters add a zero byte") << QByteArray("ABCD") << QByteArray::fromHex("0420c400");
    // No characters end exactly on a boundary, so the terminator alone gives one zero byte.
    QTest::newRow("empty text is one zero byte") << QByteArray("") << QByteArray::fromHex("00");
    // Only the low six bits of each byte count: 'a' (0x61) is code 33, like '!'.
    QTest::newRow("low six bits of each byte") << QByteArray("a") << QByteArray::fromHex("84");
}

void TestProtocol::packSixBit()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, expected);

    // Bytes past the packed ones must stay as they were.
    QByteArray out(8, char(0xAA));
    // `constData` passes a NUL-terminated text; the output buffer carries no size, so the 8 bytes
    // are more than the longest expected result of 6.
    QVERIFY(::packSixBit(text.constData(), reinterpret_cast<unsigned char *>(out.data())));
    QCOMPARE(out.left(expected.size()).toHex(), expected.toHex());
    // The untouched 0xAA bytes after the expected ones show the packer wrote nothing past its
    // result.
    QCOMPARE(out.mid(expected.size()), QByteArray(8 - expected.size(), char(0xAA)));
}

void TestProtocol::packSixBitRefusesLongText()
{
    QByteArray out(256, char(0xAA));
    auto *buffer = reinterpret_cast<unsigned char *>(out.data());

    // 255 characters are refused, and the whole buffer still holds 0xAA, so the refusal comes
    // before any byte is written.
    QVERIFY(!::packSixBit(QByteArray(255, 'A').constData(), buffer));
    QCOMPARE(out, QByteArray(256, char(0xAA)));

    // 254 characters are 1524 bits: 191 bytes, the last half filled.
    QVERIFY(::packSixBit(QByteArray(254, 'A').constData(), buffer));
    // The last A's code 000001 spans bytes 189 and 190: its final four bits, 0001, start byte 190
    // and the zero fill ends it, giving 0x10.
    QCOMPARE(out.at(190), char(0x10));
    QCOMPARE(out.at(191), char(0xAA));
}

void TestProtocol::sixBitToChar_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QChar>("expected");

    // Only 1 to 26 and 48 to 57 give characters in these rows; every edge of both bands is tested
    // from each side.
    QTest::newRow("0 is a space") << 0 << QChar(' ');
    QTest::newRow("1 is A") << 1 << QChar('A');
    QTest::newRow("26 is Z") << 26 << QChar('Z');
    QTest::newRow("27 is a space") << 27 << QChar(' ');
    QTest::newRow("32 is a space") << 32 << QChar(' ');
    QTest::newRow("47 is a space") << 47 << QChar(' ');
    QTest::newRow("48 is 0") << 48 << QChar('0');
    QTest::newRow("57 is 9") << 57 << QChar('9');
    QTest::newRow("58 is a space") << 58 << QChar(' ');
    QTest::newRow("63 is a space") << 63 << QChar(' ');
    // Only the low eight bits are compared: 0x101 is 1, but 65 is no six-bit code at all.
    QTest::newRow("0x101 is A") << 0x101 << QChar('A');
    QTest::newRow("65 is a space") << 65 << QChar(' ');
}

void TestProtocol::sixBitToChar()
{
    QFETCH(int, code);
    QFETCH(QChar, expected);

    QCOMPARE(::sixBitToChar(code), expected);
}

// ---------------------------------------------------------------------------------------------
// Password digits and messages

void TestProtocol::passwordHex_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("expected");

    // Each digit d travels as its ASCII code 0x3d; missing positions as the digit 0 (0x30).
    QTest::newRow("six digits") << "123456"
                                << "313233343536";
    QTest::newRow("short password filled with 0") << "12"
                                                  << "313230303030";
    QTest::newRow("empty is six zeros") << ""
                                        << "303030303030";
    // Digits after the sixth are dropped, not refused.
    QTest::newRow("only six digits are sent") << "12345678"
                                              << "313233343536";
    // Padding goes at the end, so 007 gives 0, 0, 7, 0, 0, 0 while 7 gives 7, 0, 0, 0, 0, 0.
    QTest::newRow("leading zeros count") << "007"
                                         << "303037303030";
    QTest::newRow("without them it differs") << "7"
                                             << "373030303030";
    // A non-digit keeps its position as 0 rather than being skipped: 1a3- gives 1, 0, 3, 0, then
    // two padding zeros.
    QTest::newRow("non-digit counts as 0") << "1a3-"
                                           << "313033303030";
}

void TestProtocol::passwordHex()
{
    QFETCH(QString, password);
    QFETCH(QString, expected);

    QCOMPARE(::passwordHex(password), expected);
}

void TestProtocol::commands_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("expected");

    // The three password messages share their four leading bytes except the second, 01, 02 or 03;
    // six password digits follow, and set password sends the old password's six before the new
    // one's.
    QTest::newRow("password check") << Command::passwordCheck("123") << "59014206313233303030";
    QTest::newRow("clear password") << Command::clearPassword("654321") << "59024206363534333231";
    QTest::newRow("set password, old then new")
        << Command::setPassword("111111", "2") << "59034206313131313131323030303030";
    QTest::newRow("read configuration") << Command::readConfig() << "5140";
}

void TestProtocol::commands()
{
    QFETCH(QString, command);
    QFETCH(QString, expected);

    QCOMPARE(command, expected);
}

void TestProtocol::passwordStatus_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<PasswordStatus>("expected");

    // Only the reply's last byte decides; a reply too short to carry a status, down to the empty
    // one, comes out as `Other`.
    QTest::newRow("last byte 20 accepts") << "95010020" << PasswordStatus::Accepted;
    QTest::newRow("last byte 21 refuses") << "95010021" << PasswordStatus::Refused;
    QTest::newRow("any other byte") << "95010022" << PasswordStatus::Other;
    QTest::newRow("20 elsewhere does not count") << "95200000" << PasswordStatus::Other;
    QTest::newRow("prefix only") << "95" << PasswordStatus::Other;
    QTest::newRow("empty") << "" << PasswordStatus::Other;
}

void TestProtocol::passwordStatus()
{
    QFETCH(QString, reply);
    QFETCH(PasswordStatus, expected);

    QCOMPARE(::passwordStatus(reply), expected);
}

void TestProtocol::maskedForLog_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("expected");

    const QString twelve(12, QLatin1Char('*'));
    // The 12 hex digits after the four-byte head become asterisks, one for each digit.
    QTest::newRow("password check") << Command::passwordCheck("123456") << "59014206" + twelve;
    QTest::newRow("clear password") << Command::clearPassword("123456") << "59024206" + twelve;
    // Set password carries two passwords, so both 12-digit groups are masked.
    QTest::newRow("set password, both passwords")
        << Command::setPassword("123456", "654321") << "59034206" + twelve + twelve;
    // `passwordHex` pads an empty password to six zeros, so the masked part is still 12 digits
    // long.
    QTest::newRow("empty password is masked too") << Command::passwordCheck("") << "59014206" + twelve;
    QTest::newRow("read request unchanged") << "5140"
                                            << "5140";
    // A write frame carries no password, so masking must leave all of it as it is.
    const QString frame = encodeWriteFrame(exampleRecord());
    QTest::newRow("write frame unchanged") << frame << frame;
}

void TestProtocol::maskedForLog()
{
    QFETCH(QString, command);
    QFETCH(QString, expected);

    QCOMPARE(::maskedForLog(command), expected);
}

// ---------------------------------------------------------------------------------------------
// Write frame

void TestProtocol::encodeField_data()
{
    QTest::addColumn<ConfigRecord>("record");
    // `start` counts hex digits, two per byte, so byte n of the frame begins at digit 2n: 4 is
    // byte 2 (interval), 6 bytes 3 to 6 (MMSI), 14 byte 7 (name), 54 byte 27, 60 byte 30, 66 byte
    // 33, 68 byte 34 and 80 byte 40, the same offsets the decoder reads.
    QTest::addColumn<int>("start");
    QTest::addColumn<QString>("expected");

    // Copies the example record and applies one change; the parameter is a plain function pointer,
    // so each row's lambda must capture nothing.
    const auto with = [](void (*change)(ConfigRecord &)) {
        ConfigRecord record = exampleRecord();
        change(record);
        return record;
    };

    // Interval code = index + 1; no selection (-1) is code 0.
    QTest::newRow("interval 19 is code 14") << with([](ConfigRecord &r) { r.intervalIndex = 19; }) << 4 << "14";
    QTest::newRow("no interval is code 00") << with([](ConfigRecord &r) { r.intervalIndex = -1; }) << 4 << "00";
    // 412345678 = 0x1893E54E, least significant byte first.
    QTest::newRow("MMSI little-endian") << with([](ConfigRecord &r) { r.mmsi = "412345678"; }) << 6 << "4ee59318";
    // Empty and non-numeric MMSI texts are both written as zero.
    QTest::newRow("empty MMSI is 0") << with([](ConfigRecord &r) { r.mmsi = ""; }) << 6 << "00000000";
    // The whole text must be a number: "12a" gives 0, not 12.
    QTest::newRow("non-numeric MMSI is 0") << with([](ConfigRecord &r) { r.mmsi = "12a"; }) << 6 << "00000000";
    // The name: plain codes, padded with spaces, cut at 20, 0x00 for a code above U+00FF.
    QTest::newRow("name padded") << with([](ConfigRecord &r) { r.name = "A B"; }) << 14
                                 << "4120422020202020202020202020202020202020";
    QTest::newRow("name cut at 20") << with([](ConfigRecord &r) { r.name = "ABCDEFGHIJKLMNOPQRSTUVWXYZ"; }) << 14
                                    << "4142434445464748494a4b4c4d4e4f5051525354";
    // A (0x41) and é (U+00E9) each fit one byte as their own code; 中 does not and becomes 00.
    QTest::newRow("name above U+00FF is 00")
        << with([](ConfigRecord &r) { r.name = QString::fromUtf8("A\u00e9\u4e2d"); }) << 14
        << "41e9002020202020202020202020202020202020";
    // 3 << 20 | 12345 = 0x303039.
    QTest::newRow("model 3 serial 12345") << with([](ConfigRecord &r) {
        // Written least significant byte first, so 0x303039 appears at byte 27 as 39 30 30.
        r.modelCode = "3";
        r.serialNumber = "12345";
    }) << 54 << "393030";
    // A 1, B 2, C 3: 1 << 12 | 2 << 6 | 3 = 0x001083.
    QTest::newRow("manufacturer ABC") << with([](ConfigRecord &r) { r.vendorId = "ABC"; }) << 60 << "831000";
    // Padded with a space, code 32: 1 << 12 | 2 << 6 | 32 = 0x0010A0.
    QTest::newRow("manufacturer AB padded") << with([](ConfigRecord &r) { r.vendorId = "AB"; }) << 60 << "a01000";
    // The ship type is one byte at byte 33: 30 is 1e.
    QTest::newRow("ship type 30") << with([](ConfigRecord &r) { r.shipType = 30; }) << 66 << "1e";
    // A B C and four spaces as seven six-bit codes in bits 0 to 41, least significant byte first.
    QTest::newRow("call sign ABC padded") << with([](ConfigRecord &r) { r.callSign = "ABC"; }) << 68 << "200882831000";
    // 10 << 21 | 20 << 12 | 5 << 6 | 6 = 0x01414146, most significant byte first.
    QTest::newRow("dimensions big-endian") << with([](ConfigRecord &r) {
        // A and B take nine bits (0..511) at bits 21 and 12, C and D six bits (0..63) at bits 6
        // and 0.
        r.a = "10";
        r.b = "20";
        r.c = "5";
        r.d = "6";
    }) << 80 << "01414146";
}

void TestProtocol::encodeField()
{
    QFETCH(ConfigRecord, record);
    QFETCH(int, start);
    QFETCH(QString, expected);

    // Only the field's own digits are compared, so the rest of the example record needs no
    // restating; the lower-case expected texts also pin the frame's letter case.
    const QString frame = encodeWriteFrame(record);
    QCOMPARE(frame.mid(start, expected.size()), expected);
}

void TestProtocol::exampleFrameByteForByte()
{
    const QString frame = encodeWriteFrame(exampleRecord());
    // 132 hex digits are 66 bytes.
    QCOMPARE(frame.size(), 132);
    // Comparing via `fromHex` and `toHex` ignores letter case and prints any mismatch byte by
    // byte.
    QCOMPARE(QByteArray::fromHex(frame.toLatin1()).toHex(), exampleFrame().toHex());
}

void TestProtocol::constantBytes_data()
{
    QTest::addColumn<ConfigRecord>("record");

    // A default record with every text empty must still give a frame of the full length.
    QTest::newRow("empty form") << ConfigRecord();
    QTest::newRow("write example") << exampleRecord();
    // Every value changed here lies past its field's limit in length, range or character set.
    ConfigRecord wild = exampleRecord();
    wild.mmsi = QString(25, QLatin1Char('9'));
    wild.name = QString(40, QChar(0x4e2d));
    wild.intervalIndex = -7;
    wild.shipType = 100000;
    wild.callSign = QString::fromUtf8("ÄÖÜÄÖÜÄÖÜ");
    wild.vendorId = QString::fromUtf8("中文字");
    wild.serialNumber = "-1";
    wild.a = "600";
    QTest::newRow("every field out of bounds") << wild;
}

void TestProtocol::constantBytes()
{
    QFETCH(ConfigRecord, record);

    const QString frame = encodeWriteFrame(record);
    QCOMPARE(frame.size(), 132);
    const QByteArray bytes = QByteArray::fromHex(frame.toLatin1());
    // `fromHex` skips characters that are not hex digits, so 66 bytes from 132 digits also means
    // none was skipped.
    QCOMPARE(bytes.size(), 66); // every digit was a hex digit
    QCOMPARE(bytes.left(2).toHex(), QByteArray("5540"));
    // Bytes 44 to 65, the 22 after the last field, stay FF whatever the fields hold, so no
    // oversized value spills into them.
    QCOMPARE(bytes.mid(44), QByteArray(22, char(0xFF)));
}

// ---------------------------------------------------------------------------------------------
// Read reply

void TestProtocol::decodeField_data()
{
    // Offsets count the 25 40 head as bytes 0 and 1: byte 2 interval, 3 to 6 MMSI, 7 to 26 name,
    // 27 to 29 model and serial, 30 to 32 vendor, 33 ship type, 34 to 39 call sign, 40 to 43 the
    // four dimensions.
    QTest::addColumn<QString>("reply");
    QTest::addColumn<Field>("field");
    QTest::addColumn<QString>("expected");

    // Interval index = code - 1; codes 0 and above 20 select no item.
    QTest::newRow("interval 0x14 is the last item") << replyWith(2, "\x14") << Field::Interval << "19";
    QTest::newRow("interval 0x01 is the first item") << replyWith(2, "\x01") << Field::Interval << "0";
    QTest::newRow("interval 0x0A is the tenth item") << replyWith(2, "\x0A") << Field::Interval << "9";
    // "\x00" as a C string would be empty and replace nothing, so the zero byte is built with an
    // explicit length.
    QTest::newRow("interval 0x00 selects none") << replyWith(2, QByteArray(1, '\0')) << Field::Interval << "-1";
    QTest::newRow("interval 0x15 selects none") << replyWith(2, "\x15") << Field::Interval << "-1";
    QTest::newRow("interval 0xFF selects none") << replyWith(2, "\xFF") << Field::Interval << "-1";

    QTest::newRow("MMSI little-endian") << replyWith(3, QByteArray::fromHex("4ee59318")) << Field::Mmsi << "412345678";
    QTest::newRow("MMSI of an unprogrammed locator")
        << replyWith(3, QByteArray::fromHex("ffffffff")) << Field::Mmsi << "0";
    // Values with bit 31 set, FFFFFFFF included, read as 0 in these rows, while 2^31 - 1 is kept.
    QTest::newRow("MMSI 2^31 is 0") << replyWith(3, QByteArray::fromHex("00000080")) << Field::Mmsi << "0";
    QTest::newRow("MMSI 2^31 - 1 stays") << replyWith(3, QByteArray::fromHex("ffffff7f")) << Field::Mmsi
                                         << "2147483647";

    QTest::newRow("name loses trailing spaces") << replyWith(7, "ABC                 ") << Field::Name << "ABC";
    QTest::newRow("name keeps inner and leading spaces")
        << replyWith(7, " A B  C             ") << Field::Name << " A B  C";
    QTest::newRow("name of spaces is empty") << replyWith(7, QByteArray(20, ' ')) << Field::Name << "";
    // The explicit length 20 keeps the embedded NUL bytes, which a C string would end at; the
    // expected text is built the same way with length 5.
    QTest::newRow("name keeps NUL bytes")
        << replyWith(7, QByteArray("AB\0\0C               ", 20)) << Field::Name << QString::fromLatin1("AB\0\0C", 5);
    QTest::newRow("name all 20 characters")
        << replyWith(7, "ABCDEFGHIJKLMNOPQRST") << Field::Name << "ABCDEFGHIJKLMNOPQRST";

    // The byte reads as unsigned, so FF gives 255, not -1.
    QTest::newRow("ship type") << replyWith(33, "\xFF") << Field::ShipType << "255";

    // Bits 20 to 23 model, 0 to 19 serial; little-endian.
    QTest::newRow("model 3 serial 12345") << replyWith(27, QByteArray::fromHex("393030")) << Field::ModelCode << "3";
    QTest::newRow("serial 12345") << replyWith(27, QByteArray::fromHex("393030")) << Field::SerialNumber << "12345";
    // FF FF FF fills both parts: model 15 and serial 2^20 - 1 = 1048575.
    QTest::newRow("model at its top") << replyWith(27, QByteArray::fromHex("ffffff")) << Field::ModelCode << "15";
    QTest::newRow("serial at its top") << replyWith(27, QByteArray::fromHex("ffffff")) << Field::SerialNumber
                                       << "1048575";

    // Each letter is its code + 64; the grave accent of code 32 marks padding and goes.
    QTest::newRow("manufacturer 83 10 00 is ABC")
        << replyWith(30, QByteArray::fromHex("831000")) << Field::VendorId << "ABC";
    QTest::newRow("third code 32 leaves AB") << replyWith(30, QByteArray::fromHex("a01000")) << Field::VendorId << "AB";
    // 19 A8 01 is 0x01A819: the codes are 26, 32 and 25, so Z and Y remain once the 32 drops out.
    QTest::newRow("inner code 32 goes too") << replyWith(30, QByteArray::fromHex("19a801")) << Field::VendorId << "ZY";
    // Codes 27, 33, 0: not the six-bit set but code + 64.
    QTest::newRow("manufacturer codes outside A to Z")
        << replyWith(30, QByteArray::fromHex("40b801")) << Field::VendorId << "[a@";

    // The first character sits in bits 36 to 41 and the seventh in bits 0 to 5: in 0x001083820820
    // the top code is 1 (A), the next 2 (B), and the bottom two are 32, spaces.
    QTest::newRow("call sign ABC") << replyWith(34, QByteArray::fromHex("200882831000")) << Field::CallSign << "ABC";
    QTest::newRow("call sign of seven") << replyWith(34, QByteArray::fromHex("72ac65d8bd00")) << Field::CallSign
                                        << "K7XYZ12";
    // Codes 1, 32, 2, 0, 27, 48, 57: the space and the codes outside the set drop out.
    QTest::newRow("call sign codes outside the set")
        << replyWith(34, QByteArray::fromHex("39bc01021800")) << Field::CallSign << "AB09";
    // Every code is 63, which maps to a space, so no character is left.
    QTest::newRow("call sign of code 63 only")
        << replyWith(34, QByteArray::fromHex("ffffffffff03")) << Field::CallSign << "";

    // 0x01414146 = 10 << 21 | 20 << 12 | 5 << 6 | 6, most significant byte first.
    QTest::newRow("dimension A") << replyWith(40, QByteArray::fromHex("01414146")) << Field::ReferenceA << "10";
    QTest::newRow("dimension B") << replyWith(40, QByteArray::fromHex("01414146")) << Field::ReferenceB << "20";
    QTest::newRow("dimension C") << replyWith(40, QByteArray::fromHex("01414146")) << Field::ReferenceC << "5";
    QTest::newRow("dimension D") << replyWith(40, QByteArray::fromHex("01414146")) << Field::ReferenceD << "6";
    // A comes from bits 21 to 29 only, so an all-ones word still gives 511.
    QTest::newRow("dimension A ignores bits 30, 31")
        << replyWith(40, QByteArray::fromHex("ffffffff")) << Field::ReferenceA << "511";

    // Decoding is case-blind: the serial wrapper gives upper case, a hand-made reply may not.
    QTest::newRow("lower-case digits") << replyWith().toLower() << Field::Mmsi << "123456789";
}

void TestProtocol::decodeField()
{
    QFETCH(QString, reply);
    QFETCH(Field, field);
    QFETCH(QString, expected);

    // Starting at false, the flag can only pass if the decoder sets it.
    bool complete = false;
    const ConfigRecord record = decodeReadReply(reply, &complete);
    QVERIFY(complete);
    QCOMPARE(::field(record, field), expected);
}

void TestProtocol::completeness_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("complete");
    QTest::addColumn<QString>("mmsi");

    // A full reply is 44 bytes, 88 hex digits.
    const QString full = replyWith();
    QTest::newRow("44 bytes") << full << true << "123456789";
    QTest::newRow("66 bytes, the rest ignored") << full + QString(44, QLatin1Char('F')) << true << "123456789";
    QTest::newRow("43 bytes") << full.left(86) << false << "123456789";
    // An odd digit count marks the reply incomplete, yet the MMSI is still read from the bytes
    // that are whole.
    QTest::newRow("odd digit count") << full.left(87) << false << "123456789";
    QTest::newRow("empty") << QString() << false << "0";
    // Bytes 3 to 6 = 15 CD 5B 07; without bytes 5 and 6 the MMSI has only its low bytes.
    QTest::newRow("cut inside the MMSI") << full.left(10) << false << QString::number(0xCD15);
    QString broken = full;
    // Digit 80 is the first digit of byte 40, in the dimensions, so the MMSI still decodes while
    // the reply counts as incomplete.
    broken[80] = QLatin1Char('G');
    QTest::newRow("a non-hex digit") << broken << false << "123456789";
    broken = full;
    // Digit 6 begins byte 3, the MMSI's low byte 15; that byte becomes 0, leaving 0x075BCD00.
    broken[6] = QLatin1Char('-');
    QTest::newRow("a non-hex digit makes its byte 0") << broken << false << QString::number(0x075BCD00);
    // ARABIC-INDIC DIGIT ONE is a digit to Unicode, but no hex digit.
    broken[6] = QChar(0x0661);
    QTest::newRow("a digit beyond ASCII makes its byte 0") << broken << false << QString::number(0x075BCD00);
}

void TestProtocol::completeness()
{
    QFETCH(QString, reply);
    QFETCH(bool, complete);
    QFETCH(QString, mmsi);

    // Starting the flag at the opposite of the expected value makes a decoder that leaves it
    // untouched fail.
    bool wasComplete = !complete;
    QCOMPARE(decodeReadReply(reply, &wasComplete).mmsi, mmsi);
    QCOMPARE(wasComplete, complete);
}

void TestProtocol::prefixOnlyReply()
{
    // Starting at true shows the decoder clears the flag.
    bool complete = true;
    const ConfigRecord record = decodeReadReply(QStringLiteral("25"), &complete);

    QVERIFY(!complete);
    QCOMPARE(record.intervalIndex, -1);
    QCOMPARE(record.mmsi, QString("0"));
    // Missing bytes read as zero, and NULs are not spaces, so the name keeps all 20.
    QCOMPARE(record.name, QString(20, QChar(0)));
    QCOMPARE(record.shipType, 0);
    QCOMPARE(record.modelCode, QString("0"));
    QCOMPARE(record.serialNumber, QString("0"));
    QCOMPARE(record.a, QString("0"));
    QCOMPARE(record.b, QString("0"));
    QCOMPARE(record.c, QString("0"));
    QCOMPARE(record.d, QString("0"));
    QCOMPARE(record.vendorId, QString("@@@")); // three codes 0, each + 64
    // Code 0 is a space to `sixBitToChar`, and spaces drop out of a call sign, leaving it empty.
    QCOMPARE(record.callSign, QString());
}

// ---------------------------------------------------------------------------------------------
// Round trip

void TestProtocol::roundTrip()
{
    // The check itself is the fuzz target's too (support/roundtrip.h).
    RecordGenerator generator(20261212);
    // `checkRecordRoundTrip` returns an empty text when the record survives, otherwise a
    // description that `QVERIFY2` prints.
    for (int i = 0; i < 10000; ++i) {
        const QString problem = checkRecordRoundTrip(generator.next());
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
}

// ---------------------------------------------------------------------------------------------
// Field table

void TestProtocol::fieldRowsReachTheirMembers_data()
{
    QTest::addColumn<Field>("field");
    QTest::addColumn<QString>("value");

    // The sample record holds a different value in every field.
    QTest::newRow("mmsi") << Field::Mmsi << "412345678";
    QTest::newRow("name") << Field::Name << "NET 7 @SEA";
    QTest::newRow("interval") << Field::Interval << "8";
    QTest::newRow("ship type") << Field::ShipType << "30";
    QTest::newRow("call sign") << Field::CallSign << "BQ42";
    QTest::newRow("vendor ID") << Field::VendorId << "TMK";
    QTest::newRow("model code") << Field::ModelCode << "5";
    QTest::newRow("serial number") << Field::SerialNumber << "54321";
    QTest::newRow("A") << Field::ReferenceA << "10";
    QTest::newRow("B") << Field::ReferenceB << "20";
    QTest::newRow("C") << Field::ReferenceC << "5";
    QTest::newRow("D") << Field::ReferenceD << "6";
}

// Every other test reaches the fields through the table; this pins each row to its member.
void TestProtocol::fieldRowsReachTheirMembers()
{
    QFETCH(Field, field);
    QFETCH(QString, value);

    // The sample's values are all distinct, so reading the wrong member would give another row's
    // value.
    const ConfigRecord sample = sampleRecord();
    QCOMPARE(::field(sample, field), value);

    // Records that differ in this field alone are not equal.
    ConfigRecord other = sample;
    // No sample value is "7", for text and index rows alike, so this write always changes the
    // record.
    setField(other, field, "7");
    QVERIFY(other != sample);
}

void TestProtocol::fieldNamesAreDistinct()
{
    // A key, an option or a label that two fields share would make the command line read a
    // value into the wrong field, or the user read it under the wrong name.
    QSet<QString> keys, options, chinese, english;
    for (const FieldRow &row : FieldTable) {
        keys << QLatin1String(row.key);
        options << QLatin1String(row.option);
        chinese << QString::fromUtf8(row.label.chinese);
        english << QString::fromUtf8(row.label.english);
    }
    // A set drops duplicates, so each size equals `FieldCount` only when all of the table's rows
    // have distinct entries.
    QCOMPARE(keys.size(), FieldCount);
    QCOMPARE(options.size(), FieldCount);
    QCOMPARE(chinese.size(), FieldCount);
    QCOMPARE(english.size(), FieldCount);
}

void TestProtocol::textLimits_data()
{
    QTest::addColumn<Field>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("admitted");

    QTest::newRow("name empty") << Field::Name << "" << true;
    // Fifteen characters from the bottom of the band (space to full stop) and five from its top ([
    // to underscore).
    QTest::newRow("name of 20 from the band's ends") << Field::Name << " !\"#$%&'()*+,-.[\\]^_" << true;
    QTest::newRow("name of 21") << Field::Name << "ABCDEFGHIJKLMNOPQRSTU" << false;
    // 0x1F lies just below the band.
    QTest::newRow("name below the band") << Field::Name << "A\x1F" << false;
    // The grave accent, 0x60, lies just above it.
    QTest::newRow("name above the band") << Field::Name << "A`" << false;
    QTest::newRow("name in lower case") << Field::Name << "net" << false;
    QTest::newRow("name beyond Latin-1") << Field::Name << QString::fromUtf8("\u4e2d") << false;
    // "$" in a pattern also matches before a final line break; the check must not.
    QTest::newRow("name ending in a line break") << Field::Name << "NET\n" << false;
    QTest::newRow("call sign of 7") << Field::CallSign << "K7XYZ12" << true;
    QTest::newRow("call sign of 8") << Field::CallSign << "K7XYZ123" << false;
    QTest::newRow("call sign with a space") << Field::CallSign << "BQ 42" << false;
    QTest::newRow("call sign in lower case") << Field::CallSign << "bq42" << false;
    QTest::newRow("call sign ending in a line break") << Field::CallSign << "BQ42\n" << false;
    QTest::newRow("vendor ID of 3") << Field::VendorId << "TMK" << true;
    QTest::newRow("vendor ID of 4") << Field::VendorId << "TMKX" << false;
    QTest::newRow("vendor ID with a digit") << Field::VendorId << "TM1" << false;
    QTest::newRow("vendor ID ending in a line break") << Field::VendorId << "TM\n" << false;
}

void TestProtocol::textLimits()
{
    QFETCH(Field, field);
    QFETCH(QString, text);
    QFETCH(bool, admitted);

    ConfigRecord record = sampleRecord();
    setField(record, field, text);
    // `admits` is asked about the record holding this one changed text.
    QCOMPARE(fieldRow(field).admits(record), admitted);
}

// ---------------------------------------------------------------------------------------------
// Range check

void TestProtocol::checkRanges_data()
{
    QTest::addColumn<Field>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("violation");

    // Each row is named by the field's key and the value, so one line per row is enough.
    const auto row = [](Field field, const char *value, const char *violation) {
        QTest::addRow("%s %s", fieldRow(field).key, value) << field << value << violation;
    };

    row(Field::Mmsi, "0", "");
    row(Field::Mmsi, "999999999", "");
    row(Field::Mmsi, "1000000000", "MMSI 0..999999999");
    row(Field::Mmsi, "-1", "MMSI 0..999999999");
    row(Field::Mmsi, "", "");                                           // empty counts as 0
    row(Field::Mmsi, "abc", "");                                        // not a number: 0
    // Text too long for a 64-bit number is still reported, not read as 0 like non-numeric text.
    row(Field::Mmsi, "9999999999999999999999999", "MMSI 0..999999999"); // too long for 64 bits, yet not 0
    row(Field::Mmsi, "-9999999999999999999999999", "MMSI 0..999999999");
    row(Field::ReferenceA, "511", "");
    row(Field::ReferenceA, "512", "Reference point A(m) 0..511");
    row(Field::ReferenceB, "511", "");
    row(Field::ReferenceB, "600", "Reference point B(m) 0..511");
    row(Field::ReferenceC, "63", "");
    row(Field::ReferenceC, "64", "Reference point C(m) 0..63");
    row(Field::ReferenceD, "63", "");
    row(Field::ReferenceD, "64", "Reference point D(m) 0..63");
    row(Field::ReferenceD, "-1", "Reference point D(m) 0..63");
    row(Field::SerialNumber, "1048575", "");
    row(Field::SerialNumber, "1048576", "VendorNum 0..1048575");
    row(Field::SerialNumber, "9999999", "VendorNum 0..1048575");
    row(Field::ModelCode, "15", "");
    row(Field::ModelCode, "16", "VendorMode 0..15");
    row(Field::Interval, "-1", ""); // no item selected
    row(Field::Interval, "-2", "TX Timer -1..19");
    row(Field::Interval, "19", "");
    row(Field::Interval, "20", "TX Timer -1..19");
    row(Field::ShipType, "0", "");
    row(Field::ShipType, "255", "");
    row(Field::ShipType, "256", "ShipAndCargo 0..255");
    row(Field::ShipType, "-1", "ShipAndCargo 0..255");
}

void TestProtocol::checkRanges()
{
    QFETCH(Field, field);
    QFETCH(QString, value);
    QFETCH(QString, violation);

    ConfigRecord record = exampleRecord();
    setField(record, field, value);
    // Each row expects at most one violation, so the example record must be in range apart from
    // the field a row changes.
    const QStringList expected = violation.isEmpty() ? QStringList() : QStringList(violation);
    QCOMPARE(describe(::checkRanges(record)), expected);
}

void TestProtocol::checkRangesNamesEveryField()
{
    // A default record with every ranged field one past its maximum; the texts stay default.
    ConfigRecord record;
    record.intervalIndex = 20;
    record.mmsi = "1000000000";
    record.modelCode = "16";
    record.serialNumber = "1048576";
    record.shipType = 256;
    record.a = "512";
    record.b = "512";
    record.c = "64";
    record.d = "64";

    // In record order: byte 2, bytes 3 to 6, 27 to 29, 33, 40 to 43.
    QCOMPARE(describe(::checkRanges(record)),
             QStringList({"TX Timer -1..19", "MMSI 0..999999999", "VendorMode 0..15", "VendorNum 0..1048575",
                          "ShipAndCargo 0..255", "Reference point A(m) 0..511", "Reference point B(m) 0..511",
                          "Reference point C(m) 0..63", "Reference point D(m) 0..63"}));
}

void TestProtocol::outOfRangeStaysInItsField_data()
{
    QTest::addColumn<Field>("field");
    QTest::addColumn<QString>("value");

    // Values that the form's validators let stand while they are being typed, and worse.
    QTest::newRow("B 600 next to A") << Field::ReferenceB << "600";
    QTest::newRow("C 64 next to B") << Field::ReferenceC << "64";
    QTest::newRow("D 99 next to C") << Field::ReferenceD << "99";
    QTest::newRow("A 2048 next to the top bits") << Field::ReferenceA << "2048";
    QTest::newRow("serial 9999999 next to the model code") << Field::SerialNumber << "9999999";
    QTest::newRow("model 16 above the serial number") << Field::ModelCode << "16";
    QTest::newRow("MMSI of 25 digits next to the interval") << Field::Mmsi << "9999999999999999999999999";
    QTest::newRow("MMSI 2^32 + 1") << Field::Mmsi << "4294967297";
    QTest::newRow("negative MMSI") << Field::Mmsi << "-1";
    QTest::newRow("interval 300") << Field::Interval << "300";
    QTest::newRow("ship type -1") << Field::ShipType << "-1";
}

// Encodes a record the range check refuses and decodes it back: every other numeric field and each
// text field must come out as in the example record, so the oversized value stays within its own
// bits.
void TestProtocol::outOfRangeStaysInItsField()
{
    QFETCH(Field, field);
    QFETCH(QString, value);

    ConfigRecord record = exampleRecord();
    setField(record, field, value);
    // Confirms the value is out of range first; otherwise the test would not cover the case it
    // names.
    QVERIFY(!::checkRanges(record).isEmpty());

    const QString frame = encodeWriteFrame(record);
    QCOMPARE(frame.size(), 132);
    const ConfigRecord back = decodeReadReply(replyFor(frame));
    const ConfigRecord original = exampleRecord();
    // The changed field is skipped, since its value cannot come back whole.
    for (Field other : numericFields()) {
        if (other != field)
            QCOMPARE(::field(back, other), ::field(original, other));
    }
    // The texts are compared one by one because `numericFields` leaves them out.
    QCOMPARE(back.name, original.name);
    QCOMPARE(back.callSign, original.callSign);
    QCOMPARE(back.vendorId, original.vendorId);
}

// Builds `main` for a test without a GUI and runs every slot of the class.
QTEST_GUILESS_MAIN(TestProtocol)
#include "tst_protocol.moc"
