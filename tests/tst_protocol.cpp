// The locator protocol: password digits, six-bit text, the request messages, the write frame,
// the read-reply decoder and the range check. Expected bytes are the locator's own examples
// or worked out by hand from its record layout, as the comment of each row shows.

#include "protocol/messages.h"
#include "protocol/password.h"
#include "protocol/record.h"
#include "protocol/sixbit.h"

#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QtTest>

Q_DECLARE_METATYPE(ConfigRecord)
Q_DECLARE_METATYPE(PasswordStatus)

namespace {

// The write example: MMSI 123456789, name AB, interval index 3, type 30, call sign CALL,
// manufacturer XY, model 15, serial 1, A 10, B 20, C 3, D 4.
ConfigRecord exampleRecord()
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
QByteArray exampleFrame()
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

// A read reply as the locator sends it: 25, one byte, the record. It carries the example record,
// with `bytes` written over it from byte `offset` on.
QString replyWith(int offset = 0, const QByteArray &bytes = QByteArray())
{
    QByteArray reply = exampleFrame().left(44);
    reply[0] = char(0x25);
    reply.replace(offset, bytes.size(), bytes);
    return QString::fromLatin1(reply.toHex().toUpper());
}

// The reply that a locator gives back for a frame it has stored.
QString replyFor(const QString &frame)
{
    return QLatin1String("2540") + frame.mid(4, 84);
}

// Named access to one field, so that a table row can say which field it is about.
QString field(const ConfigRecord &record, const QString &name)
{
    if (name == QLatin1String("interval"))
        return QString::number(record.intervalIndex);
    if (name == QLatin1String("mmsi"))
        return record.mmsi;
    if (name == QLatin1String("name"))
        return record.name;
    if (name == QLatin1String("shipType"))
        return QString::number(record.shipType);
    if (name == QLatin1String("callSign"))
        return record.callSign;
    if (name == QLatin1String("vendorId"))
        return record.vendorId;
    if (name == QLatin1String("modelCode"))
        return record.modelCode;
    if (name == QLatin1String("serialNumber"))
        return record.serialNumber;
    if (name == QLatin1String("a"))
        return record.a;
    if (name == QLatin1String("b"))
        return record.b;
    if (name == QLatin1String("c"))
        return record.c;
    if (name == QLatin1String("d"))
        return record.d;
    qFatal("no field %s", qPrintable(name));
}

void setField(ConfigRecord &record, const QString &name, const QString &value)
{
    if (name == QLatin1String("interval"))
        record.intervalIndex = value.toInt();
    else if (name == QLatin1String("mmsi"))
        record.mmsi = value;
    else if (name == QLatin1String("shipType"))
        record.shipType = value.toInt();
    else if (name == QLatin1String("modelCode"))
        record.modelCode = value;
    else if (name == QLatin1String("serialNumber"))
        record.serialNumber = value;
    else if (name == QLatin1String("a"))
        record.a = value;
    else if (name == QLatin1String("b"))
        record.b = value;
    else if (name == QLatin1String("c"))
        record.c = value;
    else if (name == QLatin1String("d"))
        record.d = value;
    else
        qFatal("no numeric field %s", qPrintable(name));
}

const QStringList &numericFields()
{
    static const QStringList names = {
        QStringLiteral("interval"), QStringLiteral("mmsi"), QStringLiteral("modelCode"), QStringLiteral("serialNumber"),
        QStringLiteral("shipType"), QStringLiteral("a"),    QStringLiteral("b"),         QStringLiteral("c"),
        QStringLiteral("d")};
    return names;
}

QString describe(const RangeViolation &violation)
{
    const char *name = "?";
    switch (violation.field) {
    case RecordField::Mmsi:
        name = "Mmsi";
        break;
    case RecordField::ReferenceA:
        name = "ReferenceA";
        break;
    case RecordField::ReferenceB:
        name = "ReferenceB";
        break;
    case RecordField::ReferenceC:
        name = "ReferenceC";
        break;
    case RecordField::ReferenceD:
        name = "ReferenceD";
        break;
    case RecordField::SerialNumber:
        name = "SerialNumber";
        break;
    case RecordField::Interval:
        name = "Interval";
        break;
    case RecordField::ShipType:
        name = "ShipType";
        break;
    case RecordField::ModelCode:
        name = "ModelCode";
        break;
    }
    return QStringLiteral("%1 %2..%3").arg(QLatin1String(name)).arg(violation.minimum).arg(violation.maximum);
}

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
    explicit RecordGenerator(quint32 seed) : random(seed) {}

    ConfigRecord next()
    {
        ConfigRecord record;
        record.mmsi = QString::number(number(0, 999999999));
        record.name = text(20, nameCharacters());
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
        for (char c = 0x20; c <= 0x5F; ++c)
            all += QLatin1Char(c);
        return all;
    }
    static QString letters() { return QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ"); }
    static QString digits() { return QStringLiteral("0123456789"); }

    QRandomGenerator random;
};

} // namespace

class tst_Protocol : public QObject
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

    void checkRanges_data();
    void checkRanges();
    void checkRangesNamesEveryField();
    void outOfRangeStaysInItsField_data();
    void outOfRangeStaysInItsField();
};

void tst_Protocol::initTestCase()
{
    // The encoders and decoders trace their intermediate values; thousands of round trips
    // would only flood the output.
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
}

// ---------------------------------------------------------------------------------------------
// Six-bit text

void tst_Protocol::packSixBit_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("expected");

    // A 1, B 2, C 3 and the terminator 0: 000001 000010 000011 000000.
    QTest::newRow("ABC fills three bytes") << QByteArray("ABC") << QByteArray::fromHex("0420c0");
    // Space is 32 (100000); seven characters and the terminator fill exactly 48 bits.
    QTest::newRow("ABC and four spaces fill six bytes") << QByteArray("ABC    ") << QByteArray::fromHex("0420e0820800");
    // D 4 ends the third byte; the terminator starts a fourth.
    QTest::newRow("four characters add a zero byte") << QByteArray("ABCD") << QByteArray::fromHex("0420c400");
    QTest::newRow("empty text is one zero byte") << QByteArray("") << QByteArray::fromHex("00");
    // Only the low six bits of each byte count: 'a' (0x61) is code 33, like '!'.
    QTest::newRow("low six bits of each byte") << QByteArray("a") << QByteArray::fromHex("84");
}

void tst_Protocol::packSixBit()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, expected);

    // Bytes past the packed ones must stay as they were.
    QByteArray out(8, char(0xAA));
    QVERIFY(::packSixBit(text.constData(), reinterpret_cast<unsigned char *>(out.data())));
    QCOMPARE(out.left(expected.size()).toHex(), expected.toHex());
    QCOMPARE(out.mid(expected.size()), QByteArray(8 - expected.size(), char(0xAA)));
}

void tst_Protocol::packSixBitRefusesLongText()
{
    QByteArray out(256, char(0xAA));
    auto *buffer = reinterpret_cast<unsigned char *>(out.data());

    QVERIFY(!::packSixBit(QByteArray(255, 'A').constData(), buffer));
    QCOMPARE(out, QByteArray(256, char(0xAA)));

    // 254 characters are 1524 bits: 191 bytes, the last half filled.
    QVERIFY(::packSixBit(QByteArray(254, 'A').constData(), buffer));
    QCOMPARE(out.at(190), char(0x10));
    QCOMPARE(out.at(191), char(0xAA));
}

void tst_Protocol::sixBitToChar_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QChar>("expected");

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

void tst_Protocol::sixBitToChar()
{
    QFETCH(int, code);
    QFETCH(QChar, expected);

    QCOMPARE(::sixBitToChar(code), expected);
}

// ---------------------------------------------------------------------------------------------
// Password digits and messages

void tst_Protocol::passwordHex_data()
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
    QTest::newRow("only six digits are sent") << "12345678"
                                              << "313233343536";
    QTest::newRow("leading zeros count") << "007"
                                         << "303037303030";
    QTest::newRow("without them it differs") << "7"
                                             << "373030303030";
    QTest::newRow("non-digit counts as 0") << "1a3-"
                                           << "313033303030";
}

void tst_Protocol::passwordHex()
{
    QFETCH(QString, password);
    QFETCH(QString, expected);

    QCOMPARE(::passwordHex(password), expected);
}

void tst_Protocol::commands_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("expected");

    QTest::newRow("password check") << Command::passwordCheck("123") << "59014206313233303030";
    QTest::newRow("clear password") << Command::clearPassword("654321") << "59024206363534333231";
    QTest::newRow("set password, old then new")
        << Command::setPassword("111111", "2") << "59034206313131313131323030303030";
    QTest::newRow("read configuration") << Command::readConfig() << "5140";
}

void tst_Protocol::commands()
{
    QFETCH(QString, command);
    QFETCH(QString, expected);

    QCOMPARE(command, expected);
}

void tst_Protocol::passwordStatus_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<PasswordStatus>("expected");

    QTest::newRow("last byte 20 accepts") << "95010020" << PasswordStatus::Accepted;
    QTest::newRow("last byte 21 refuses") << "95010021" << PasswordStatus::Refused;
    QTest::newRow("any other byte") << "95010022" << PasswordStatus::Other;
    QTest::newRow("20 elsewhere does not count") << "95200000" << PasswordStatus::Other;
    QTest::newRow("prefix only") << "95" << PasswordStatus::Other;
    QTest::newRow("empty") << "" << PasswordStatus::Other;
}

void tst_Protocol::passwordStatus()
{
    QFETCH(QString, reply);
    QFETCH(PasswordStatus, expected);

    QCOMPARE(::passwordStatus(reply), expected);
}

void tst_Protocol::maskedForLog_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("expected");

    const QString twelve(12, QLatin1Char('*'));
    QTest::newRow("password check") << Command::passwordCheck("123456") << "59014206" + twelve;
    QTest::newRow("clear password") << Command::clearPassword("123456") << "59024206" + twelve;
    QTest::newRow("set password, both passwords")
        << Command::setPassword("123456", "654321") << "59034206" + twelve + twelve;
    QTest::newRow("empty password is masked too") << Command::passwordCheck("") << "59014206" + twelve;
    QTest::newRow("read request unchanged") << "5140"
                                            << "5140";
    const QString frame = encodeWriteFrame(exampleRecord());
    QTest::newRow("write frame unchanged") << frame << frame;
}

void tst_Protocol::maskedForLog()
{
    QFETCH(QString, command);
    QFETCH(QString, expected);

    QCOMPARE(::maskedForLog(command), expected);
}

// ---------------------------------------------------------------------------------------------
// Write frame

void tst_Protocol::encodeField_data()
{
    QTest::addColumn<ConfigRecord>("record");
    QTest::addColumn<int>("start");
    QTest::addColumn<QString>("expected");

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
    QTest::newRow("empty MMSI is 0") << with([](ConfigRecord &r) { r.mmsi = ""; }) << 6 << "00000000";
    QTest::newRow("non-numeric MMSI is 0") << with([](ConfigRecord &r) { r.mmsi = "12a"; }) << 6 << "00000000";
    // The name: plain codes, padded with spaces, cut at 20, 0x00 for a code above U+00FF.
    QTest::newRow("name padded") << with([](ConfigRecord &r) { r.name = "A B"; }) << 14
                                 << "4120422020202020202020202020202020202020";
    QTest::newRow("name cut at 20") << with([](ConfigRecord &r) { r.name = "ABCDEFGHIJKLMNOPQRSTUVWXYZ"; }) << 14
                                    << "4142434445464748494a4b4c4d4e4f5051525354";
    QTest::newRow("name above U+00FF is 00")
        << with([](ConfigRecord &r) { r.name = QString::fromUtf8("A\u00e9\u4e2d"); }) << 14
        << "41e9002020202020202020202020202020202020";
    // 3 << 20 | 12345 = 0x303039.
    QTest::newRow("model 3 serial 12345") << with([](ConfigRecord &r) {
        r.modelCode = "3";
        r.serialNumber = "12345";
    }) << 54 << "393030";
    // A 1, B 2, C 3: 1 << 12 | 2 << 6 | 3 = 0x001083.
    QTest::newRow("manufacturer ABC") << with([](ConfigRecord &r) { r.vendorId = "ABC"; }) << 60 << "831000";
    // Padded with a space, code 32: 1 << 12 | 2 << 6 | 32 = 0x0010A0.
    QTest::newRow("manufacturer AB padded") << with([](ConfigRecord &r) { r.vendorId = "AB"; }) << 60 << "a01000";
    QTest::newRow("ship type 30") << with([](ConfigRecord &r) { r.shipType = 30; }) << 66 << "1e";
    // A B C and four spaces as seven six-bit codes in bits 0 to 41, least significant byte first.
    QTest::newRow("call sign ABC padded") << with([](ConfigRecord &r) { r.callSign = "ABC"; }) << 68 << "200882831000";
    // 10 << 21 | 20 << 12 | 5 << 6 | 6 = 0x01414146, most significant byte first.
    QTest::newRow("dimensions big-endian") << with([](ConfigRecord &r) {
        r.a = "10";
        r.b = "20";
        r.c = "5";
        r.d = "6";
    }) << 80 << "01414146";
}

void tst_Protocol::encodeField()
{
    QFETCH(ConfigRecord, record);
    QFETCH(int, start);
    QFETCH(QString, expected);

    const QString frame = encodeWriteFrame(record);
    QCOMPARE(frame.mid(start, expected.size()), expected);
}

void tst_Protocol::exampleFrameByteForByte()
{
    const QString frame = encodeWriteFrame(exampleRecord());
    QCOMPARE(frame.size(), 132);
    QCOMPARE(QByteArray::fromHex(frame.toLatin1()).toHex(), exampleFrame().toHex());
}

void tst_Protocol::constantBytes_data()
{
    QTest::addColumn<ConfigRecord>("record");

    QTest::newRow("empty form") << ConfigRecord();
    QTest::newRow("write example") << exampleRecord();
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

void tst_Protocol::constantBytes()
{
    QFETCH(ConfigRecord, record);

    const QString frame = encodeWriteFrame(record);
    QCOMPARE(frame.size(), 132);
    const QByteArray bytes = QByteArray::fromHex(frame.toLatin1());
    QCOMPARE(bytes.size(), 66); // every digit was a hex digit
    QCOMPARE(bytes.left(2).toHex(), QByteArray("5540"));
    QCOMPARE(bytes.mid(44), QByteArray(22, char(0xFF)));
}

// ---------------------------------------------------------------------------------------------
// Read reply

void tst_Protocol::decodeField_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("expected");

    // Interval index = code - 1; codes 0 and above 20 select no item.
    QTest::newRow("interval 0x14 is the last item") << replyWith(2, "\x14") << "interval"
                                                    << "19";
    QTest::newRow("interval 0x01 is the first item") << replyWith(2, "\x01") << "interval"
                                                     << "0";
    QTest::newRow("interval 0x0A is the tenth item") << replyWith(2, "\x0A") << "interval"
                                                     << "9";
    QTest::newRow("interval 0x00 selects none") << replyWith(2, QByteArray(1, '\0')) << "interval"
                                                << "-1";
    QTest::newRow("interval 0x15 selects none") << replyWith(2, "\x15") << "interval"
                                                << "-1";
    QTest::newRow("interval 0xFF selects none") << replyWith(2, "\xFF") << "interval"
                                                << "-1";

    QTest::newRow("MMSI little-endian") << replyWith(3, QByteArray::fromHex("4ee59318")) << "mmsi"
                                        << "412345678";
    QTest::newRow("MMSI of an unprogrammed locator") << replyWith(3, QByteArray::fromHex("ffffffff")) << "mmsi"
                                                     << "0";
    QTest::newRow("MMSI 2^31 is 0") << replyWith(3, QByteArray::fromHex("00000080")) << "mmsi"
                                    << "0";
    QTest::newRow("MMSI 2^31 - 1 stays") << replyWith(3, QByteArray::fromHex("ffffff7f")) << "mmsi"
                                         << "2147483647";

    QTest::newRow("name loses trailing spaces") << replyWith(7, "ABC                 ") << "name"
                                                << "ABC";
    QTest::newRow("name keeps inner and leading spaces") << replyWith(7, " A B  C             ") << "name"
                                                         << " A B  C";
    QTest::newRow("name of spaces is empty") << replyWith(7, QByteArray(20, ' ')) << "name"
                                             << "";
    QTest::newRow("name keeps NUL bytes")
        << replyWith(7, QByteArray("AB\0\0C               ", 20)) << "name" << QString::fromLatin1("AB\0\0C", 5);
    QTest::newRow("name all 20 characters") << replyWith(7, "ABCDEFGHIJKLMNOPQRST") << "name"
                                            << "ABCDEFGHIJKLMNOPQRST";

    QTest::newRow("ship type") << replyWith(33, "\xFF") << "shipType"
                               << "255";

    // Bits 20 to 23 model, 0 to 19 serial; little-endian.
    QTest::newRow("model 3 serial 12345") << replyWith(27, QByteArray::fromHex("393030")) << "modelCode"
                                          << "3";
    QTest::newRow("serial 12345") << replyWith(27, QByteArray::fromHex("393030")) << "serialNumber"
                                  << "12345";
    QTest::newRow("model at its top") << replyWith(27, QByteArray::fromHex("ffffff")) << "modelCode"
                                      << "15";
    QTest::newRow("serial at its top") << replyWith(27, QByteArray::fromHex("ffffff")) << "serialNumber"
                                       << "1048575";

    // Each letter is its code + 64; the grave accent of code 32 marks padding and goes.
    QTest::newRow("manufacturer 83 10 00 is ABC") << replyWith(30, QByteArray::fromHex("831000")) << "vendorId"
                                                  << "ABC";
    QTest::newRow("third code 32 leaves AB") << replyWith(30, QByteArray::fromHex("a01000")) << "vendorId"
                                             << "AB";
    QTest::newRow("inner code 32 goes too") << replyWith(30, QByteArray::fromHex("19a801")) << "vendorId"
                                            << "ZY";
    // Codes 27, 33, 0: not the six-bit set but code + 64.
    QTest::newRow("manufacturer codes outside A to Z") << replyWith(30, QByteArray::fromHex("40b801")) << "vendorId"
                                                       << "[a@";

    QTest::newRow("call sign ABC") << replyWith(34, QByteArray::fromHex("200882831000")) << "callSign"
                                   << "ABC";
    QTest::newRow("call sign of seven") << replyWith(34, QByteArray::fromHex("72ac65d8bd00")) << "callSign"
                                        << "K7XYZ12";
    // Codes 1, 32, 2, 0, 27, 48, 57: the space and the codes outside the set drop out.
    QTest::newRow("call sign codes outside the set") << replyWith(34, QByteArray::fromHex("39bc01021800")) << "callSign"
                                                     << "AB09";
    QTest::newRow("call sign of code 63 only") << replyWith(34, QByteArray::fromHex("ffffffffff03")) << "callSign"
                                               << "";

    // 0x01414146 = 10 << 21 | 20 << 12 | 5 << 6 | 6, most significant byte first.
    QTest::newRow("dimension A") << replyWith(40, QByteArray::fromHex("01414146")) << "a"
                                 << "10";
    QTest::newRow("dimension B") << replyWith(40, QByteArray::fromHex("01414146")) << "b"
                                 << "20";
    QTest::newRow("dimension C") << replyWith(40, QByteArray::fromHex("01414146")) << "c"
                                 << "5";
    QTest::newRow("dimension D") << replyWith(40, QByteArray::fromHex("01414146")) << "d"
                                 << "6";
    QTest::newRow("dimension A ignores bits 30, 31") << replyWith(40, QByteArray::fromHex("ffffffff")) << "a"
                                                     << "511";

    // Decoding is case-blind: the serial wrapper gives upper case, a hand-made reply may not.
    QTest::newRow("lower-case digits") << replyWith().toLower() << "mmsi"
                                       << "123456789";
}

void tst_Protocol::decodeField()
{
    QFETCH(QString, reply);
    QFETCH(QString, field);
    QFETCH(QString, expected);

    bool complete = false;
    const ConfigRecord record = decodeReadReply(reply, &complete);
    QVERIFY(complete);
    QCOMPARE(::field(record, field), expected);
}

void tst_Protocol::completeness_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("complete");
    QTest::addColumn<QString>("mmsi");

    const QString full = replyWith();
    QTest::newRow("44 bytes") << full << true << "123456789";
    QTest::newRow("66 bytes, the rest ignored") << full + QString(44, QLatin1Char('F')) << true << "123456789";
    QTest::newRow("43 bytes") << full.left(86) << false << "123456789";
    QTest::newRow("odd digit count") << full.left(87) << false << "123456789";
    QTest::newRow("empty") << QString() << false << "0";
    // Bytes 3 to 6 = 15 CD 5B 07; without bytes 5 and 6 the MMSI has only its low bytes.
    QTest::newRow("cut inside the MMSI") << full.left(10) << false << QString::number(0xCD15);
    QString broken = full;
    broken[80] = QLatin1Char('G');
    QTest::newRow("a non-hex digit") << broken << false << "123456789";
    broken = full;
    broken[6] = QLatin1Char('-');
    QTest::newRow("a non-hex digit makes its byte 0") << broken << false << QString::number(0x075BCD00);
}

void tst_Protocol::completeness()
{
    QFETCH(QString, reply);
    QFETCH(bool, complete);
    QFETCH(QString, mmsi);

    bool wasComplete = !complete;
    QCOMPARE(decodeReadReply(reply, &wasComplete).mmsi, mmsi);
    QCOMPARE(wasComplete, complete);
}

void tst_Protocol::prefixOnlyReply()
{
    bool complete = true;
    const ConfigRecord record = decodeReadReply(QStringLiteral("25"), &complete);

    QVERIFY(!complete);
    QCOMPARE(record.intervalIndex, -1);
    QCOMPARE(record.mmsi, QString("0"));
    QCOMPARE(record.name, QString(20, QChar(0)));
    QCOMPARE(record.shipType, 0);
    QCOMPARE(record.modelCode, QString("0"));
    QCOMPARE(record.serialNumber, QString("0"));
    QCOMPARE(record.a, QString("0"));
    QCOMPARE(record.b, QString("0"));
    QCOMPARE(record.c, QString("0"));
    QCOMPARE(record.d, QString("0"));
    QCOMPARE(record.vendorId, QString("@@@")); // three codes 0, each + 64
    QCOMPARE(record.callSign, QString());
}

// ---------------------------------------------------------------------------------------------
// Round trip

void tst_Protocol::roundTrip()
{
    RecordGenerator generator(20261212);
    for (int i = 0; i < 10000; ++i) {
        const ConfigRecord record = generator.next();
        QVERIFY(::checkRanges(record).isEmpty());

        const QString frame = encodeWriteFrame(record);
        QCOMPARE(frame.size(), 132);

        // The only loss: the name's trailing spaces. The padding of a short call sign or
        // manufacturer ID never shows, because the generated texts hold no spaces.
        ConfigRecord expected = record;
        while (expected.name.endsWith(QLatin1Char(' ')))
            expected.name.chop(1);

        bool complete = false;
        const ConfigRecord back = decodeReadReply(replyFor(frame), &complete);
        QVERIFY(complete);
        if (back != expected) {
            for (const QString &name : numericFields() + QStringList{"name", "callSign", "vendorId"})
                QCOMPARE(field(back, name), field(expected, name));
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Range check

void tst_Protocol::checkRanges_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("violation");

    const auto row = [](const char *field, const char *value, const char *violation) {
        QTest::addRow("%s %s", field, value) << field << value << violation;
    };

    row("mmsi", "0", "");
    row("mmsi", "999999999", "");
    row("mmsi", "1000000000", "Mmsi 0..999999999");
    row("mmsi", "-1", "Mmsi 0..999999999");
    row("mmsi", "", "");                                           // empty counts as 0
    row("mmsi", "abc", "");                                        // not a number: 0
    row("mmsi", "9999999999999999999999999", "Mmsi 0..999999999"); // too long for 64 bits, yet not 0
    row("mmsi", "-9999999999999999999999999", "Mmsi 0..999999999");
    row("a", "511", "");
    row("a", "512", "ReferenceA 0..511");
    row("b", "511", "");
    row("b", "600", "ReferenceB 0..511");
    row("c", "63", "");
    row("c", "64", "ReferenceC 0..63");
    row("d", "63", "");
    row("d", "64", "ReferenceD 0..63");
    row("d", "-1", "ReferenceD 0..63");
    row("serialNumber", "1048575", "");
    row("serialNumber", "1048576", "SerialNumber 0..1048575");
    row("serialNumber", "9999999", "SerialNumber 0..1048575");
    row("modelCode", "15", "");
    row("modelCode", "16", "ModelCode 0..15");
    row("interval", "-1", ""); // no item selected
    row("interval", "-2", "Interval -1..19");
    row("interval", "19", "");
    row("interval", "20", "Interval -1..19");
    row("shipType", "0", "");
    row("shipType", "255", "");
    row("shipType", "256", "ShipType 0..255");
    row("shipType", "-1", "ShipType 0..255");
}

void tst_Protocol::checkRanges()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, violation);

    ConfigRecord record = exampleRecord();
    setField(record, field, value);
    const QStringList expected = violation.isEmpty() ? QStringList() : QStringList(violation);
    QCOMPARE(describe(::checkRanges(record)), expected);
}

void tst_Protocol::checkRangesNamesEveryField()
{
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
             QStringList({"Interval -1..19", "Mmsi 0..999999999", "ModelCode 0..15", "SerialNumber 0..1048575",
                          "ShipType 0..255", "ReferenceA 0..511", "ReferenceB 0..511", "ReferenceC 0..63",
                          "ReferenceD 0..63"}));
}

void tst_Protocol::outOfRangeStaysInItsField_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");

    // Values that the form's validators let stand while they are being typed, and worse.
    QTest::newRow("B 600 next to A") << "b"
                                     << "600";
    QTest::newRow("C 64 next to B") << "c"
                                    << "64";
    QTest::newRow("D 99 next to C") << "d"
                                    << "99";
    QTest::newRow("A 2048 next to the top bits") << "a"
                                                 << "2048";
    QTest::newRow("serial 9999999 next to the model code") << "serialNumber"
                                                           << "9999999";
    QTest::newRow("model 16 above the serial number") << "modelCode"
                                                      << "16";
    QTest::newRow("MMSI of 25 digits next to the interval") << "mmsi"
                                                            << "9999999999999999999999999";
    QTest::newRow("MMSI 2^32 + 1") << "mmsi"
                                   << "4294967297";
    QTest::newRow("negative MMSI") << "mmsi"
                                   << "-1";
    QTest::newRow("interval 300") << "interval"
                                  << "300";
    QTest::newRow("ship type -1") << "shipType"
                                  << "-1";
}

void tst_Protocol::outOfRangeStaysInItsField()
{
    QFETCH(QString, field);
    QFETCH(QString, value);

    ConfigRecord record = exampleRecord();
    setField(record, field, value);
    QVERIFY(!::checkRanges(record).isEmpty());

    const QString frame = encodeWriteFrame(record);
    QCOMPARE(frame.size(), 132);
    const ConfigRecord back = decodeReadReply(replyFor(frame));
    const ConfigRecord original = exampleRecord();
    for (const QString &other : numericFields()) {
        if (other != field)
            QCOMPARE(::field(back, other), ::field(original, other));
    }
    QCOMPARE(back.name, original.name);
    QCOMPARE(back.callSign, original.callSign);
    QCOMPARE(back.vendorId, original.vendorId);
}

QTEST_GUILESS_MAIN(tst_Protocol)
#include "tst_protocol.moc"
