#include "app/mainwindow.h"

#include "ui_mainwindow.h"

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent), ui(new Ui::MainWindow)
{
    ui->setupUi(this);
    currentLanguage = 0;
}

MainWindow::~MainWindow()
{
    delete ui;
}

void MainWindow::on_checkBox_stateChanged(int) {}
void MainWindow::on_lineEdit_textChanged(const QString &) {}
void MainWindow::on_checkBox_clicked(bool) {}
void MainWindow::on_lineEdit_4_textChanged(const QString &) {}
void MainWindow::on_lineEdit_5_textChanged(const QString &) {}
void MainWindow::on_lineEdit_6_textChanged(const QString &) {}
void MainWindow::on_lineEdit_7_textChanged(const QString &) {}
void MainWindow::on_pushButton_3_clicked() {}
void MainWindow::setLanguage(uchar) {}
