#pragma once

#include "registry/registrytext.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// CSV as RFC 4180 has it: fields separated by commas, records by line breaks (LF or CRLF), a
// field in double quotes when it holds a comma, a quote (doubled) or a line break.
namespace Csv {

struct Record
{
    int line = 0; // 1-based line on which the record starts
    QStringList fields;
};

QString field(const QString &text);
// One record and its line break.
QByteArray line(const QStringList &fields);

// Every record of `content`, or false with the line and the reason. A last record without a
// final line break is read; blank lines count only at the very end. The text must be UTF-8
// (a leading byte order mark is skipped).
bool parse(const QByteArray &content, QList<Record> *records, QString *error,
           RegistryLanguage language = RegistryLanguage::English);

} // namespace Csv

// The production log that the production loop writes, one row per unit:
//
//   time_utc,mmsi,vendor_serial,port,result,mismatched_fields
//   2024-05-01T08:30:12Z,412000001,TMK-5-54321,/dev/ttyUSB0,verified,
namespace ProductionLogCsv {

constexpr const char *Header = "time_utc,mmsi,vendor_serial,port,result,mismatched_fields";
// The result words the loop writes. verified is the only one that puts an MMSI on a unit for good.
const QStringList &resultWords();

struct Row
{
    int line = 0;
    QDateTime time; // UTC
    qint64 mmsi = 0;
    QString vendorSerial;
    QString port;
    QString result;
    QStringList mismatchedFields;
};

// Reads the whole log or refuses it: a row that cannot be read is an error with its line.
bool parse(const QByteArray &content, QList<Row> *rows, QString *error,
           RegistryLanguage language = RegistryLanguage::English);

// An ISO 8601 time in UTC ("Z" or "+00:00"), seconds with up to three decimals.
QDateTime parseUtcTime(const QString &text);

} // namespace ProductionLogCsv
