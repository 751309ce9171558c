#pragma once

#include <QMainWindow>

namespace Ui {
class MainWindow;
}

struct ConfigRecord;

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
    void setLanguage(uchar language);

private:
    // Device operations: the busy lock, the copy between widgets and record, the message box.
    enum class Outcome;
    void setBusy(bool busy);
    ConfigRecord formRecord() const;
    void showRecord(const ConfigRecord &record);
    void report(Outcome outcome);

    uchar currentLanguage = 0;
    Ui::MainWindow *ui;
};
