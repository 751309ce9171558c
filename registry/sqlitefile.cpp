/*
 * Decides, before SQLite ever opens it, whether a path can serve as the registry file. stat()
 * classifies the path first. A missing path is accepted only when its directory exists or may be
 * created; a non-regular file is refused with a name for its kind; an empty regular file is
 * accepted. A non-empty regular file is opened read-only and its first 16 bytes are compared with
 * SQLite's header.
 */
#include "registry/sqlitefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace RegistryTexts;

// The first 16 bytes of every SQLite 3 database file.
constexpr char SqliteHeader[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f', 'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};

// Gives the text in the local 8-bit encoding, which follows the locale the process runs in.
QString systemError(int number)
{
    return QString::fromLocal8Bit(std::strerror(number));
}

const RegistryText &kindOf(mode_t mode)
{
    // The checks run in order, and a mode that matches none of them gets the general wording.
    if (S_ISDIR(mode))
        return ADirectory;
    if (S_ISFIFO(mode))
        return AFifo;
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return ADevice;
    if (S_ISSOCK(mode))
        return ASocket;
    return SomethingElse;
}

bool checkDirectory(const QString &path, bool create, QString *error, RegistryLanguage language)
{
    // The file's parent directory, made absolute.
    const QString directory = QFileInfo(path).absolutePath();
    if (QFileInfo(directory).isDir())
        return true;
    // Only the default place is made: a mistyped or unmounted directory must not quietly
    // become a second, empty registry that hands out MMSIs the real one has given.
    if (create && QDir().mkpath(directory))
        return true;
    *error = NoDirectory.in(language).arg(path, directory);
    return false;
}

} // namespace

bool checkSqliteFile(const QString &path, bool createDirectory, QString *error, RegistryLanguage language)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info;
    if (::stat(name.constData(), &info) != 0) {
        if (errno == ENOENT)
            return checkDirectory(path, createDirectory, error, language);
        *error = CannotRead.in(language).arg(path, systemError(errno));
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        *error = NotRegularFile.in(language).arg(path, kindOf(info.st_mode).in(language));
        return false;
    }
    if (info.st_size == 0) // SQLite takes an empty file as an empty database
        return true;
    // The path was regular at stat() time, but could be swapped for a FIFO before this call;
    // O_NONBLOCK keeps open() from waiting for a writer in that case.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *error = CannotRead.in(language).arg(path, systemError(errno));
        return false;
    }
    char header[sizeof SqliteHeader] = {};
    ssize_t got = -1;
    do {
        // Retried when a signal interrupts the read, so only real failures are reported.
        got = ::read(fd, header, sizeof header);
    } while (got < 0 && errno == EINTR);
    // Saved first, because close() may overwrite errno.
    const int readError = errno;
    ::close(fd);
    if (got < 0) {
        *error = CannotRead.in(language).arg(path, systemError(readError));
        return false;
    }
    // A file shorter than 16 bytes, or with any other first 16 bytes, is refused as not SQLite.
    if (got != ssize_t(sizeof header) || std::memcmp(header, SqliteHeader, sizeof header) != 0) {
        *error = NotSqlite.in(language).arg(path);
        return false;
    }
    return true;
}
