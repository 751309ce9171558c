#pragma once

#include "tools/cli/unitresult.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>

// The production log: a CSV file with one row per unit that the production loop programmed
// or tried to. Each row is appended with a single write and forced to the disk before the
// loop goes on, so a crash or Ctrl+C leaves every completed unit in it and never half a line.
//
//   time_utc,mmsi,vendor_serial,port,result,mismatched_fields
//   2024-05-01T08:30:12Z,412000001,TMK-5-54321,/dev/ttyUSB0,verified,
class ProductionLog
{
public:
    struct Row
    {
        QDateTime time; // written in UTC, ISO 8601
        qint64 mmsi = 0;
        QString vendorSerial; // manufacturer ID, model code and serial number: the unit's AIS vendor ID
        QString port;
        UnitResult result = UnitResult::Verified; // its word in the file
        QStringList mismatchedFields;
    };

    static constexpr const char *Header = "time_utc,mmsi,vendor_serial,port,result,mismatched_fields";

    ProductionLog() = default;
    ~ProductionLog();
    ProductionLog(const ProductionLog &) = delete;
    ProductionLog &operator=(const ProductionLog &) = delete;

    // Reads what the file holds (it may not exist yet) and opens it for appending. Refuses a
    // file that is not a production log, so that no other file is ever appended to.
    bool open(const QString &path, QString *error);

    // The MMSIs that earlier rows record as written and verified: never to be given again.
    bool isWritten(qint64 mmsi) const { return written.contains(mmsi); }
    // The smallest written MMSI from `from` to `to`, or -1.
    qint64 firstWritten(qint64 from, qint64 to) const;
    qint64 largestWritten() const { return largest; }

    // False (with the reason) when the row could not be written and made durable.
    bool append(const Row &row, QString *error);

    static QString formatRow(const Row &row);
    static QStringList splitRow(const QString &line);

private:
    bool writeDurably(const QByteArray &bytes, QString *error);

    QString path;
    int fd = -1;
    QSet<qint64> written;
    qint64 largest = -1;
};
