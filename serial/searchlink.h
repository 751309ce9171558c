#pragma once

#include "serial/link.h"

#include <QStringList>
#include <QVector>

#include <memory>
#include <optional>

class PortLine;

// The search for the locator over every port at once, for the command-line tool's one-unit
// commands. The first exchange opens every listed port, sends the command on all of them, and
// takes the first reply (ended by 100 ms of quiet) that begins with the expected byte; silent
// ports get the command again, up to `attempts` sends each, as the window's search gives each
// port in turn. That port is then kept for the following exchanges and the others are closed;
// when the kept port stops answering, the next exchange searches again. So a locator behind
// silent ports costs the time of one exchange, not three silent seconds per port.
//
// One thread, event-driven: each port's readyRead and precise timers, and the event loop turned
// while it waits as Serial does, so a simulated locator in the same process keeps answering.
class SearchLink : public Link
{
public:
    // Searches the ports that Serial::scanPorts() lists: the machine's, or those given to
    // Serial::setPortLister. The list is taken anew for every search.
    SearchLink();
    // Searches `ports` only, in this order.
    explicit SearchLink(const QStringList &ports);
    ~SearchLink() override;

    // After "FALSE" with reason NotFound, portErrors() tells what became of each port.
    QString exchange(const QString &commandHex, quint8 attempts, const QString &replyPrefix) override;
    // The port kept from the last answer; empty when none is kept.
    QString portName() const override;

    // What each port of the last search came to, in the list's order: why it could not be
    // opened, or why it gave no answer (reason None for the port that answered, or one that was
    // still waiting when another answered).
    QVector<LinkError> portErrors() const { return portOutcomes; }

    // Closes the kept port, so that the next exchange searches every port again.
    void release();

private:
    QString search(const QByteArray &command, quint8 attempts, const QString &replyPrefix);
    QStringList listPorts() const;

    std::optional<QStringList> fixedPorts;
    std::unique_ptr<PortLine> kept;
    QVector<LinkError> portOutcomes;
};
