// The reference for Tidemark's start-up: about the least a Qt Widgets program can show,
// a main window holding one label, measured the same way.

#include "bench/windowprobe.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QMainWindow window;
    window.setCentralWidget(new QLabel(QStringLiteral("Tidemark"), &window));
    WindowProbe probe(&window);
    window.show();
    return application.exec();
}
