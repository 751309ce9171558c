#pragma once

#include <QString>
#include <QWidget>
#include <QtTest>

// Finds a window's widget by object name for the GUI tests. A name that the window does not
// have, or a widget of another type, fails the running test with a message that names it. The
// lookup then gives a hidden stand-in of the type asked for rather than a null pointer, so that
// the test function runs to its end on the stand-in and the run goes on with the next test
// instead of crashing (Q_ASSERT is compiled out of the RelWithDebInfo build the tests run in).
// The stand-in is a child of the window and goes with it.
template <typename T> T *findWidget(QWidget *window, const QString &name)
{
    if (T *found = window->findChild<T *>(name))
        return found;
    const QString message =
        QStringLiteral("the window has no %1 named \"%2\"").arg(QLatin1String(T::staticMetaObject.className()), name);
    QTest::qFail(qPrintable(message), __FILE__, __LINE__);
    auto *standIn = new T(window);
    standIn->hide();
    return standIn;
}
