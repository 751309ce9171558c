/*
 * Reads the command's input either from a given QIODevice (device) or, when there is none, from
 * the process's standard input. readFile reads a whole file, with "-" meaning standard input.
 * readLine reads one line a byte at a time so that Ctrl+C can end the wait. isTerminal tells
 * whether that input is an interactive terminal.
 */
#include "tools/cli/input.h"

#include "tools/cli/interrupt.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <unistd.h>

bool Input::readFile(const QString &path, QByteArray *content, QString *error)
{
    // With a device, "-" reads it to the end; any other path is always a file on disk.
    if (path == QLatin1String("-") && device) {
        *content = device->readAll();
        return true;
    }
    QFile file(path);
    const bool opened =
        path == QLatin1String("-") ? file.open(stdin, QIODevice::ReadOnly) : file.open(QIODevice::ReadOnly);
    if (!opened) {
        *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    *content = file.readAll();
    return true;
}

std::optional<QString> Input::readLine()
{
    QByteArray line;
    char c = 0;
    for (;;) {
        bool got = false;
        if (device) {
            got = device->getChar(&c);
        } else {
            // read(2) itself, not a QFile: Qt retries a read that a signal interrupts, and the
            // operator's Ctrl+C must end the wait at once.
            const ssize_t read = ::read(STDIN_FILENO, &c, 1);
            // A read that a signal cut short is retried, unless an interrupt was requested; then
            // read is −1, which counts as end of input.
            if (read < 0 && errno == EINTR && !Interrupt::requested())
                continue;
            got = read > 0;
        }
        if (!got)
            return line.isEmpty() ? std::nullopt : std::optional<QString>(QString::fromLocal8Bit(line));
        if (c == '\n')
            return QString::fromLocal8Bit(line);
        line += c;
    }
}

bool Input::isTerminal() const
{
    // A device given in place of standard input is never a terminal.
    return !device && ::isatty(STDIN_FILENO);
}
