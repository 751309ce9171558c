/*
 * Reads and writes CSV for the registry. Csv::parse drives a Reader that walks the raw bytes one
 * field at a time and decodes each finished field as UTF-8; Csv::field and Csv::line quote and
 * join fields for writing. ProductionLogCsv::parse builds on Csv::parse: it checks the header
 * record, then each record's column count, time, MMSI and result word, and turns the record into a
 * Row. Any failure stops the read and gives the reason with a 1-based line number, in the
 * requested language.
 */
#include "registry/csvlog.h"

#include <QRegularExpression>
#include <QTextCodec>

namespace {

using namespace RegistryTexts;

// The production log's columns in header order. ColumnCount (6) is the number of fields that both
// the header and every row must have.
enum Column { TimeColumn, MmsiColumn, VendorColumn, PortColumn, ResultColumn, MismatchColumn, ColumnCount };

bool decode(const QByteArray &bytes, QString *text)
{
    // ConvertInvalidToNull keeps its counts in `state`. A field fails if it holds a byte sequence
    // that is not UTF-8 (invalidChars) or stops in the middle of one (remainingChars).
    QTextCodec::ConverterState state(QTextCodec::ConvertInvalidToNull);
    *text = QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), bytes.size(), &state);
    return state.invalidChars == 0 && state.remainingChars == 0;
}

// Reads records from `content` byte by byte: every character that structures CSV is ASCII, so
// the UTF-8 of the fields is never cut.
class Reader
{
public:
    // `content` is held by reference, so the array must outlive the reader, as it does in
    // Csv::parse. A leading UTF-8 byte order mark is stepped over, and the line count still starts
    // at 1.
    Reader(const QByteArray &content, RegistryLanguage language) : content(content), language(language)
    {
        if (this->content.startsWith("\xEF\xBB\xBF"))
            pos = 3;
    }

    bool readAll(QList<Csv::Record> *records, QString *error)
    {
        while (pos < content.size()) {
            if (onlyLineBreaksLeft())
                return true;
            Csv::Record record;
            record.line = line;
            if (atLineBreak()) {
                *error = AtLine.in(language).arg(line).arg(EmptyLine.in(language));
                return false;
            }
            if (!readRecord(&record, error))
                return false;
            records->append(record);
        }
        return true;
    }

private:
    // A lone '\r' is not a line break here; readPlain refuses it.
    bool atLineBreak() const
    {
        return content.at(pos) == '\n' ||
               (content.at(pos) == '\r' && pos + 1 < content.size() && content.at(pos + 1) == '\n');
    }

    // Any mix of '\r' and '\n' counts here, lone carriage returns included.
    bool onlyLineBreaksLeft() const
    {
        for (int i = pos; i < content.size(); ++i) {
            if (content.at(i) != '\n' && content.at(i) != '\r')
                return false;
        }
        return true;
    }

    // Past the line break that ends a record, if there is one (the last record may lack it).
    void skipLineBreak()
    {
        if (pos < content.size() && content.at(pos) == '\r')
            ++pos;
        if (pos < content.size() && content.at(pos) == '\n')
            ++pos;
        // This counts the line break that ends a record. Line breaks inside quoted fields are
        // counted by readQuoted.
        ++line;
    }

    // Always returns false, so that callers can write `return fail(...)`.
    bool fail(const RegistryText &reason, int at, QString *error) const
    {
        *error = AtLine.in(language).arg(at).arg(reason.in(language));
        return false;
    }

    // Reads one field per pass; a field that starts with a quote is read as quoted. The next byte
    // then decides what follows: a comma starts another field, so "a," gives two fields with the
    // last one empty. A line break or the end of the content ends the record.
    bool readRecord(Csv::Record *record, QString *error)
    {
        for (;;) {
            QByteArray bytes;
            if (!(pos < content.size() && content.at(pos) == '"' ? readQuoted(&bytes, record->line, error)
                                                                 : readPlain(&bytes, error)))
                return false;
            QString text;
            if (!decode(bytes, &text))
                return fail(NotUtf8, record->line, error);
            record->fields << text;
            // Reaching the end also counts the record's line, as skipLineBreak does.
            if (pos >= content.size()) {
                ++line;
                return true;
            }
            if (content.at(pos) == ',') {
                ++pos;
                continue;
            }
            skipLineBreak();
            return true;
        }
    }

    // Stops before the separator without taking it, and readRecord decides what the separator is.
    // Two commas in a row give an empty field.
    bool readPlain(QByteArray *bytes, QString *error)
    {
        for (; pos < content.size(); ++pos) {
            const char c = content.at(pos);
            if (c == ',' || c == '\n')
                return true;
            if (c == '\r') {
                if (pos + 1 < content.size() && content.at(pos + 1) == '\n')
                    return true;
                return fail(LoneCarriageReturn, line, error);
            }
            // A quote may only open a field. Inside a plain field, as in a"b, it is refused.
            if (c == '"')
                return fail(QuoteInField, line, error);
            *bytes += c;
        }
        return true;
    }

    // `recordLine` is reported when the closing quote never comes. Inside the quotes, commas and
    // line breaks are data, and a doubled quote gives one quote: "a""b" reads as a"b.
    bool readQuoted(QByteArray *bytes, int recordLine, QString *error)
    {
        ++pos; // the opening quote
        for (;;) {
            if (pos >= content.size())
                return fail(OpenQuote, recordLine, error);
            const char c = content.at(pos++);
            if (c == '"') {
                if (pos < content.size() && content.at(pos) == '"') {
                    *bytes += '"';
                    ++pos;
                    continue;
                }
                break;
            }
            // Each line break inside the field moves the line count on, so later records and
            // errors get their true line.
            if (c == '\n')
                ++line;
            *bytes += c;
        }
        // After the closing quote only a comma, a line break or the end may follow; "ab"c fails
        // with TextAfterQuote.
        if (pos >= content.size() || content.at(pos) == ',' || atLineBreak())
            return true;
        return fail(TextAfterQuote, line, error);
    }

    const QByteArray &content;
    RegistryLanguage language;
    int pos = 0;
    int line = 1;
};

} // namespace

namespace Csv {

// Quotes only when needed. a,b becomes "a,b", and a"b becomes "a""b". Text without a comma, quote,
// CR or LF is returned as it is, so the Reader reads each written field back unchanged.
QString field(const QString &text)
{
    static const QRegularExpression special(QStringLiteral("[,\"\r\n]"));
    if (!text.contains(special))
        return text;
    return QLatin1Char('"') + QString(text).replace(QLatin1String("\""), QLatin1String("\"\"")) + QLatin1Char('"');
}

QByteArray line(const QStringList &fields)
{
    QStringList quoted;
    for (const QString &text : fields)
        quoted << field(text);
    // Records end in LF only, and the text is written as UTF-8 with no byte order mark.
    return quoted.join(QLatin1Char(',')).toUtf8() + '\n';
}

// `records` is cleared first. On failure it keeps the records that were read before the bad one.
bool parse(const QByteArray &content, QList<Record> *records, QString *error, RegistryLanguage language)
{
    records->clear();
    return Reader(content, language).readAll(records, error);
}

} // namespace Csv

namespace ProductionLogCsv {

// These six words are the only results that ProductionLogCsv::parse accepts.
const QStringList &resultWords()
{
    static const QStringList words = {QStringLiteral("verified"),       QStringLiteral("mismatch"),
                                      QStringLiteral("write-failed"),   QStringLiteral("read-failed"),
                                      QStringLiteral("wrong-password"), QStringLiteral("no-identity")};
    return words;
}

// Only the strict form passes: four-digit year, two-digit fields, 'T', and 'Z' or '+00:00'.
// Anything else, other offsets included, gives an invalid QDateTime.
QDateTime parseUtcTime(const QString &text)
{
    static const QRegularExpression iso(QStringLiteral(
        "^([0-9]{4})-([0-9]{2})-([0-9]{2})T([0-9]{2}):([0-9]{2}):([0-9]{2})(?:\\.([0-9]{1,3}))?(?:Z|\\+00:00)$"));
    const QRegularExpressionMatch match = iso.match(text);
    if (!match.hasMatch())
        return {};
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    // The fraction is padded on the right to milliseconds: ".5" gives 500 and ".05" gives 50.
    const int ms = match.captured(7).isEmpty() ? 0 : match.captured(7).leftJustified(3, QLatin1Char('0')).toInt();
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt(), ms);
    // The regex checks only for digits; QDate and QTime refuse values such as month 13 or second
    // 60.
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time, Qt::UTC);
}

bool parse(const QByteArray &content, QList<Row> *rows, QString *error, RegistryLanguage language)
{
    rows->clear();
    QList<Csv::Record> records;
    if (!Csv::parse(content, &records, error, language))
        return false;
    if (records.isEmpty()) {
        *error = EmptyLog.in(language);
        return false;
    }
    // Both tests are needed. One quoted field that holds the whole header text joins to the same
    // string, but it is one field, not six.
    if (records.first().fields.join(QLatin1Char(',')) != QLatin1String(Header) ||
        records.first().fields.size() != ColumnCount) {
        *error = AtLine.in(language).arg(1).arg(BadHeader.in(language).arg(QLatin1String(Header)));
        return false;
    }
    // 1 to 9 digits with no leading zero, so each MMSI read lies between 1 and 999999999.
    static const QRegularExpression mmsiDigits(QStringLiteral("^[1-9][0-9]{0,8}$"));
    for (int i = 1; i < records.size(); ++i) {
        const Csv::Record &record = records.at(i);
        const auto fail = [&](const QString &reason) {
            *error = AtLine.in(language).arg(record.line).arg(reason);
            return false;
        };
        // Rows are checked in order, and the first bad one ends the read with its line.
        if (record.fields.size() != ColumnCount)
            return fail(FieldCount.in(language).arg(record.fields.size()).arg(int(ColumnCount)));
        Row row;
        row.line = record.line;
        row.time = parseUtcTime(record.fields.at(TimeColumn));
        if (!row.time.isValid())
            return fail(BadTime.in(language).arg(record.fields.at(TimeColumn)));
        if (!mmsiDigits.match(record.fields.at(MmsiColumn)).hasMatch())
            return fail(BadMmsi.in(language).arg(record.fields.at(MmsiColumn)));
        row.mmsi = record.fields.at(MmsiColumn).toLongLong();
        row.vendorSerial = record.fields.at(VendorColumn);
        row.port = record.fields.at(PortColumn);
        row.result = record.fields.at(ResultColumn);
        if (!resultWords().contains(row.result))
            return fail(BadResult.in(language).arg(row.result, resultWords().join(QStringLiteral(", "))));
        // Empty parts are dropped: an empty column gives an empty list, and "a;;b" gives two
        // names.
        row.mismatchedFields = record.fields.at(MismatchColumn).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        rows->append(row);
    }
    return true;
}

} // namespace ProductionLogCsv
