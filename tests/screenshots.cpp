// Takes the README's two pictures of the window: as it starts (Chinese), and after one press of
// the language button (English). Usage: tidemark-screenshots [directory]

#include "app/mainwindow.h"

#include <QApplication>
#include <QPixmap>
#include <QPushButton>
#include <QTest>

#include <cstdio>

namespace {

// New captions post a layout request, and a larger minimum size resizes the window: both reach it
// through the event loop, so wait until its size stands still before grabbing it.
void settle(QWidget &window)
{
    QSize last;
    for (int i = 0; i < 40 && window.size() != last; ++i) {
        last = window.size();
        QTest::qWait(50);
    }
}

bool save(QWidget &window, const QString &path)
{
    settle(window);
    if (window.grab().save(path))
        return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    const QString directory = QCoreApplication::arguments().value(1, QStringLiteral("."));

    MainWindow window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    if (!save(window, directory + "/window-zh.png"))
        return 1;
    QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("pushButton_3")), Qt::LeftButton);
    return save(window, directory + "/window-en.png") ? 0 : 1;
}
