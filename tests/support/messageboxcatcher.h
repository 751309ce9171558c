#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QVector>

#include <functional>

// Closes every modal message box as soon as it shows, recording its title and text.
// QMessageBox::about runs its own event loop, so a test cannot close it from the line
// after the click: a timer that polls for the active modal widget does it instead.
class MessageBoxCatcher : public QObject
{
public:
    struct Box
    {
        QString title;
        QString text;
    };

    explicit MessageBoxCatcher(QObject *parent = nullptr) : QObject(parent)
    {
        poll.setInterval(5);
        connect(&poll, &QTimer::timeout, this, [this] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            boxes.append({box->windowTitle(), box->text()});
            if (onShown)
                onShown();
            box->done(0);
        });
        poll.start();
    }

    QVector<Box> boxes;
    // Runs while a box is up, before it is closed: what the window shows behind the box.
    std::function<void()> onShown;

private:
    QTimer poll;
};
