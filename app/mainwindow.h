/*
 * The main window of the locator tool: slots wired by name run Read, Write and the password
 * changes, and private helpers share them. Each operation locks the controls with setBusy, proves
 * the password, copies between widgets and ConfigRecord through formRecord and showRecord, and
 * tells its outcome through report, in the language that currentLanguage selects.
 */
#pragma once

#include <QMainWindow>

#include <functional>

namespace Ui {
class MainWindow;
}

class Serial;
struct ConfigRecord;
struct Message;
enum class Language;
namespace Locator {
enum class Answer;
}

class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

private slots:
    // Only these thirteen are meta-methods: their order fixes the method indexes 0 to 12.
    void on_pushButton_clicked();
    void on_pushButton_2_clicked();
    void on_pushButton_5_clicked();
    void on_pushButton_4_clicked();
    void on_checkBox_stateChanged(int arg1);
    void on_lineEdit_textChanged(const QString &arg1);
    void on_checkBox_clicked(bool checked);
    void on_lineEdit_4_textChanged(const QString &arg1);
    void on_lineEdit_5_textChanged(const QString &arg1);
    void on_lineEdit_6_textChanged(const QString &arg1);
    void on_lineEdit_7_textChanged(const QString &arg1);
    void on_pushButton_3_clicked();
    // Called with 1 or 0 by the language button; it rebuilds the interval list and keeps its
    // selection.
    void setLanguage(uchar language);

private:
    // Device operations: the busy lock, the copy between widgets and record, the message box.
    void setBusy(bool busy);
    bool passwordProved(Serial &serial);
    void changePassword(const std::function<Locator::Answer(Serial &)> &exchange, const Message &success);
    ConfigRecord formRecord() const;
    void showRecord(const ConfigRecord &record);
    void report(const Message &message);
    void report(const QString &title, const QString &text);
    Language language() const;

    // 0 shows Chinese, any other value English, as language() reads it.
    uchar currentLanguage = 0;
    Ui::MainWindow *ui;
};
