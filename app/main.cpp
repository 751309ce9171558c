#include "app/mainwindow.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // Plug-ins shipped beside the program; must be known before the application exists.
    QCoreApplication::addLibraryPath(QStringLiteral("./plugins"));
    QApplication application(argc, argv);
    MainWindow window;
    window.show();
    return application.exec();
}
