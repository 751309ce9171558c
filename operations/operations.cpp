/*
 * Gives four of the main window's button slots empty bodies, so those clicks run nothing here.
 */
#include "app/mainwindow.h"

#include "ui_mainwindow.h"

void MainWindow::on_pushButton_clicked() {}
void MainWindow::on_pushButton_2_clicked() {}
void MainWindow::on_pushButton_5_clicked() {}
void MainWindow::on_pushButton_4_clicked() {}
