// What a Read press and a Write press cost on the real window against a prompt locator on
// the first (only) port. Each press is two exchanges; the protocol's own floor for one is
// the command's and the reply's bytes on the line plus the 100 ms of quiet that ends the
// reply. Prints one line per press, and the floor of each kind of press once.
//
//   bench_presses [runs]     (default 9; each run is one Read press, then one Write press)

#include "app/mainwindow.h"
#include "serial/serial.h"
#include "tools/sim/simlocator.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr double QuietGapMs = 100.0;
constexpr double BitsPerByte = 10.0; // start bit, 8 data bits, stop bit
constexpr double BaudRate = 115200.0;

// What the locator answers, in bytes: the password status (95 00 20), the record
// (25 40 + 42 bytes) and the write acknowledgement (75 00).
constexpr int PasswordReplyBytes = 3;
constexpr int ReadReplyBytes = 44;
constexpr int WriteReplyBytes = 2;

// Closes every message box the moment it shows, as a user who clicks OK at once would, and
// keeps its text. Driven by the box's Show event rather than a polling timer, so the
// figures carry no polling delay.
class BoxCloser : public QObject
{
public:
    BoxCloser() { QCoreApplication::instance()->installEventFilter(this); }
    QStringList texts;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *box = qobject_cast<QMessageBox *>(watched);
        if (box && event->type() == QEvent::Show) {
            texts << box->text();
            // The box's own event loop runs this once it has started.
            QMetaObject::invokeMethod(box, &QDialog::accept, Qt::QueuedConnection);
        }
        return false;
    }
};

struct Press
{
    double wallMs;
    double floorMs;
};

// One click, timed until the slot has returned: the box shown and closed, the form filled,
// the controls enabled again.
Press press(MainWindow &window, SimLocator &sim, BoxCloser &closer, const char *button, int replyBytes,
            const QString &success)
{
    sim.clearLog();
    closer.texts.clear();
    auto *target = window.findChild<QPushButton *>(QLatin1String(button));
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(target, Qt::LeftButton);
    const double wallMs = double(clock.nsecsElapsed()) / 1e6;

    if (closer.texts != QStringList{success} || sim.commandCount() != 2) {
        std::fprintf(stderr, "bench_presses: %s ended with \"%s\" after %d commands\n", button,
                     qPrintable(closer.texts.join(QStringLiteral("\", \""))), sim.commandCount());
        std::exit(1);
    }
    const int lineBytes = sim.received().size() + PasswordReplyBytes + replyBytes;
    return {wallMs, 2 * QuietGapMs + lineBytes * BitsPerByte / BaudRate * 1e3};
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    // The exchanges' developer traces would time the terminal, not the tool.
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    const int runs = argc > 1 ? std::atoi(argv[1]) : 9;

    SimLocator sim;
    if (!sim.isOpen()) {
        std::fprintf(stderr, "bench_presses: %s\n", qPrintable(sim.errorString()));
        return 1;
    }
    const QString port = sim.portName();
    Serial::setPortLister([port] { return QStringList{port}; });

    MainWindow window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    BoxCloser closer;

    // The window starts in Chinese; a Read leaves the locator's record in the form for the Write.
    Press read{}, write{};
    for (int i = 0; i < runs; ++i) {
        read = press(window, sim, closer, "pushButton", ReadReplyBytes, QStringLiteral("读取数据成功！"));
        write = press(window, sim, closer, "pushButton_2", WriteReplyBytes, QStringLiteral("写入数据成功！"));
        std::printf("read_ms %.3f\nwrite_ms %.3f\n", read.wallMs, write.wallMs);
    }
    std::printf("read_floor_ms %.3f\nwrite_floor_ms %.3f\n", read.floorMs, write.floorMs);
    return 0;
}
