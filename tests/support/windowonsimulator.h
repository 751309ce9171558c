#pragma once

#include "app/mainwindow.h"
#include "messageboxcatcher.h"
#include "serial/serial.h"
#include "tools/sim/simlocator.h"
#include "widgetlookup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <memory>

// The real window whose search lists one simulated locator, and nothing of the machine's own
// ports; message boxes are recorded and closed as they show. Made afresh for every test.
class WindowOnSimulator
{
public:
    // The controls that every operation disables while it runs, in the order it disables them.
    static constexpr const char *LockedControls[] = {"pushButton", "pushButton_2", "groupBox",    "groupBox_2",
                                                     "groupBox_3", "checkBox",     "pushButton_3"};

    // False, with the reason as a test failure, when the pseudo-terminal or the window cannot be had.
    bool start()
    {
        sim = std::make_unique<SimLocator>();
        if (!sim->isOpen()) {
            QTest::qFail(qPrintable(sim->errorString()), __FILE__, __LINE__);
            return false;
        }
        const QString port = sim->portName();
        Serial::setPortLister([port] { return QStringList{port}; });
        window = std::make_unique<MainWindow>();
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get())) {
            QTest::qFail("window not exposed", __FILE__, __LINE__);
            return false;
        }
        catcher = std::make_unique<MessageBoxCatcher>();
        return true;
    }

    void stop()
    {
        catcher.reset();
        window.reset();
        Serial::setPortLister({});
        sim.reset();
    }

    // A name the window lacks fails the test, naming the widget (see findWidget).
    template <typename T> T *widget(const QString &name) const { return findWidget<T>(window.get(), name); }
    void click(const QString &button) { QTest::mouseClick(widget<QPushButton>(button), Qt::LeftButton); }
    void type(const QString &lineEdit, const QString &text) { widget<QLineEdit>(lineEdit)->setText(text); }

    // Every value the user can see or change, for comparing a form before and after.
    QStringList formState() const
    {
        QStringList state;
        for (const QLineEdit *edit : window->findChildren<QLineEdit *>())
            state << edit->objectName() + '=' + edit->text() +
                         (edit->testAttribute(Qt::WA_ForceDisabled) ? " (disabled)" : "");
        for (const QComboBox *combo : window->findChildren<QComboBox *>())
            state << combo->objectName() + '#' + QString::number(combo->currentIndex());
        state << QString("checkBox=%1").arg(widget<QCheckBox>("checkBox")->isChecked());
        state << QString("groupBox_2=%1").arg(widget<QGroupBox>("groupBox_2")->isChecked());
        return state;
    }

    QVector<bool> lockedControlsEnabled() const
    {
        QVector<bool> enabled;
        for (const char *name : LockedControls)
            enabled << widget<QWidget>(name)->isEnabled();
        return enabled;
    }

    std::unique_ptr<SimLocator> sim;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<MessageBoxCatcher> catcher;
};
