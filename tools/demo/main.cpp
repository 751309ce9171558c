// The Tidemark window against a simulated locator, so that every button can be tried
// without hardware. The window is the real one; only the list of ports it searches differs.

#include "app/mainwindow.h"
#include "serial/serial.h"
#include "tools/sim/simlocator.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTextStream>

#include <memory>

int main(int argc, char *argv[])
{
    // This runs before QApplication is built, so plugins under ./plugins can be found when the
    // application loads them.
    QCoreApplication::addLibraryPath(QStringLiteral("./plugins"));
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tidemark-demo"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Tidemark with a simulated locator on a pseudo-terminal: the locator's password is empty\n"
                       "(leave the password fields empty) and it holds a programmed record to read."));
    parser.addHelpOption();
    const QCommandLineOption portOption(
        QStringLiteral("port"),
        QStringLiteral("Search this device path instead of starting a simulated locator (repeatable), "
                       "e.g. a tidemark-sim started elsewhere or a locator on an unusual path."),
        QStringLiteral("PATH"));
    parser.addOption(portOption);
    parser.process(application);

    QTextStream out(stdout);
    // Held in main so that the simulator lives as long as the event loop; with --port it stays
    // empty.
    std::unique_ptr<SimLocator> sim;
    QStringList ports = parser.values(portOption);
    // Without --port a simulated locator is started and its terminal becomes the only port
    // searched; if it cannot open, the demo exits with 1 before any window is shown.
    if (ports.isEmpty()) {
        sim = std::make_unique<SimLocator>();
        if (!sim->isOpen()) {
            QTextStream(stderr) << "tidemark-demo: cannot start the simulated locator: " << sim->errorString() << '\n';
            return 1;
        }
        ports << sim->portName();
        out << "Simulated locator on " << sim->portName() << Qt::endl;
    }
    // The lister captures the list by value, so the window's port search returns these paths and
    // no others.
    Serial::setPortLister([ports] { return ports; });

    MainWindow window;
    window.show();
    return application.exec();
}
