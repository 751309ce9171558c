#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

class QIODevice;

// What the user gives on standard input: the configuration after "-", and the operator's
// answers between units. A run inside a test reads a device instead.
class Input
{
public:
    // nullptr: the process's standard input.
    explicit Input(QIODevice *device = nullptr) : device(device) {}

    // The whole of a file, or of this input for "-"; false with the reason naming the path.
    bool readFile(const QString &path, QByteArray *content, QString *error);

    // One line without its end; nothing at the end of input, or when Ctrl+C interrupts the
    // wait for the operator.
    std::optional<QString> readLine();

    // Whether a person types the answers (a terminal echoes their Enter).
    bool isTerminal() const;

private:
    QIODevice *device;
};
