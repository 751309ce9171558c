#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>

class QFileSystemWatcher;
class QTimer;

// The ports behind glob patterns such as /dev/serial/by-id/* or /tmp/bays/*, as they come and
// go: a USB adapter plugged in, a unit that brings its own port. The patterns are expanded
// every PollMs, and at once when a directory they name changes, so a new port is seen well
// within half a second. A port counts while its path leads to a character device (a dangling
// link is no port), and once it is still there on a second look ConfirmMs later: a link that
// is being moved into place (made under a passing name, then renamed) is no bay.
class PortWatcher : public QObject
{
    Q_OBJECT

public:
    static constexpr int PollMs = 200;
    static constexpr int ConfirmMs = 50;

    explicit PortWatcher(const QStringList &patterns, QObject *parent = nullptr);
    ~PortWatcher() override;

    // Looks now (portAppeared for every port already there), then keeps looking.
    void start();
    void stop();

    // The ports that match `pattern` now, sorted. A pattern without wildcards matches itself
    // when it is there.
    static QStringList matches(const QString &pattern);

signals:
    void portAppeared(const QString &port);
    void portVanished(const QString &port);

private:
    void scan();

    QStringList patterns;
    QSet<QString> present;
    QHash<QString, QElapsedTimer> candidates; // seen, to be seen again ConfirmMs later before they count
    QTimer *timer = nullptr;
    bool starting = false;
    QFileSystemWatcher *directories = nullptr;
};
