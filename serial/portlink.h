#pragma once

#include "serial/link.h"

#include <memory>

class PortLine;

// One fixed port, as `--port PATH` names it or a station bay is wired: no search. The port is
// opened on the first exchange (or by open()), stays open between exchanges, and is opened
// again when its device went away. Timing as the window's search gives each port: 100 ms of
// quiet ends a reply, a silent send is waited for 1000 ms, and a babbling line is cut at
// Serial::WaitLimitMs.
class PortLink : public Link
{
public:
    explicit PortLink(const QString &portName);
    ~PortLink() override;

    // Opens the port now, so that a wrong path is reported before any command; false with
    // error() naming the reason (no such file, permission denied, busy, not a serial port ...).
    bool open();
    void close();
    bool isOpen() const;

    QString exchange(const QString &commandHex, quint8 attempts, const QString &replyPrefix) override;
    // The fixed port's name, whether or not it has answered.
    QString portName() const override;

    // Whether `portName` exists and is a character device: a hot-plugged adapter or a bay's
    // link is there. Opens nothing.
    static bool present(const QString &portName);

private:
    std::unique_ptr<PortLine> line;
};
