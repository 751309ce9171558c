#include "tools/cli/productionlog.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

enum Column { TimeColumn, MmsiColumn, VendorColumn, PortColumn, ResultColumn, MismatchColumn, ColumnCount };

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// RFC 4180 quoting where needed. A row is one line: a line break inside a field would split it.
QString csvField(QString text)
{
    text.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')))
        return text;
    return QLatin1Char('"') + text.replace(QLatin1String("\""), QLatin1String("\"\"")) + QLatin1Char('"');
}

} // namespace

ProductionLog::~ProductionLog()
{
    if (fd >= 0)
        ::close(fd);
}

bool ProductionLog::open(const QString &logPath, QString *error)
{
    path = logPath;
    QFile existing(path);
    QByteArray content;
    if (existing.exists()) {
        if (!existing.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("%1: %2").arg(path, existing.errorString());
            return false;
        }
        content = existing.readAll();
    }

    const QList<QByteArray> lines = content.split('\n');
    if (!content.isEmpty() && lines.first().trimmed() != Header) {
        *error = QStringLiteral("%1 is not a production log (its first line is not \"%2\"); give a new file or "
                                "an earlier log")
                     .arg(path, QLatin1String(Header));
        return false;
    }
    // A last line without its line break counts too: a row is appended only after its unit was
    // verified, so a line cut after its result (a crash) or saved by an editor without a final
    // line break still names an MMSI that a unit carries.
    for (int i = 1; i < lines.size(); ++i) {
        const QStringList columns = splitRow(QString::fromUtf8(lines.at(i)).trimmed());
        if (columns.size() <= ResultColumn || unitResultFromWord(columns.at(ResultColumn)) != UnitResult::Verified)
            continue;
        bool ok = false;
        const qint64 mmsi = columns.at(MmsiColumn).toLongLong(&ok);
        if (!ok)
            continue;
        written.insert(mmsi);
        largest = qMax(largest, mmsi);
    }

    const bool created = !existing.exists();
    fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        *error = QStringLiteral("%1: %2").arg(path, systemError());
        return false;
    }
    QByteArray start;
    if (content.isEmpty())
        start = QByteArray(Header) + '\n';
    else if (!content.endsWith('\n'))
        start = "\n"; // end the half line, so that the next row stands on its own
    if (!start.isEmpty() && !writeDurably(start, error))
        return false;
    if (created) {
        // The new file's name must survive a power cut too.
        const int dir = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_CLOEXEC);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
    }
    return true;
}

qint64 ProductionLog::firstWritten(qint64 from, qint64 to) const
{
    qint64 first = -1;
    for (qint64 mmsi : written) {
        if (mmsi >= from && mmsi <= to && (first < 0 || mmsi < first))
            first = mmsi;
    }
    return first;
}

bool ProductionLog::append(const Row &row, QString *error)
{
    if (!writeDurably(formatRow(row).toUtf8() + '\n', error))
        return false;
    if (row.result == UnitResult::Verified) {
        written.insert(row.mmsi);
        largest = qMax(largest, row.mmsi);
    }
    return true;
}

bool ProductionLog::writeDurably(const QByteArray &bytes, QString *error)
{
    // One write for the whole line: with O_APPEND it lands in one piece at the end.
    const char *data = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const ssize_t put = ::write(fd, data, size_t(left));
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0) {
            *error = QStringLiteral("%1: %2").arg(path, systemError());
            return false;
        }
        data += put;
        left -= put;
    }
    while (::fsync(fd) != 0) {
        if (errno != EINTR) {
            *error = QStringLiteral("%1: %2").arg(path, systemError());
            return false;
        }
    }
    return true;
}

QString ProductionLog::formatRow(const Row &row)
{
    const QStringList columns = {
        row.time.toUTC().toString(Qt::ISODate),
        QString::number(row.mmsi),
        csvField(row.vendorSerial),
        csvField(row.port),
        unitResultWord(row.result),
        csvField(row.mismatchedFields.join(QLatin1Char(';'))),
    };
    return columns.join(QLatin1Char(','));
}

QStringList ProductionLog::splitRow(const QString &line)
{
    QStringList columns;
    QString current;
    bool quoted = false;
    for (int i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (quoted) {
            if (c == QLatin1Char('"') && i + 1 < line.size() && line.at(i + 1) == QLatin1Char('"')) {
                current += c;
                ++i;
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                current += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            columns << current;
            current.clear();
        } else {
            current += c;
        }
    }
    columns << current;
    return columns;
}
