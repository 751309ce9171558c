// Tidemark's start-up, as app/main.cpp does it, until the window is on screen.

#include "app/mainwindow.h"
#include "bench/windowprobe.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QCoreApplication::addLibraryPath(QStringLiteral("./plugins"));
    QApplication application(argc, argv);
    MainWindow window;
    WindowProbe probe(&window);
    window.show();
    return application.exec();
}
