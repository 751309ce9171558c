// The four device operations of the window: Read, Write, Set password and Clear password.
// Each runs from start to end inside its button's click, makes its exchanges through one
// Serial of its own, and tells the user its outcome in at most one message box.

#include "app/mainwindow.h"
#include "operations/locator.h"
#include "operations/messages.h"
#include "protocol/record.h"
#include "serial/serial.h"

#include "ui_mainwindow.h"

#include <QDebug>
#include <QMessageBox>
#include <QScopeGuard>

namespace {

enum Progress { Started = 0, PasswordAccepted = 50, Done = 100 };

} // namespace

Language MainWindow::language() const
{
    return currentLanguage == 0 ? Language::Chinese : Language::English;
}

void MainWindow::report(const Message &message)
{
    report(message.title.in(language()), message.text.in(language()));
}

void MainWindow::report(const QString &title, const QString &text)
{
    // Closing the window does not cut an exchange short: the operation runs to its end so that
    // nothing is left half written. A box with no window behind it would keep the program
    // from quitting, so the outcome then goes to the log instead.
    if (!isVisible()) {
        qInfo().noquote() << title << text;
        return;
    }
    QMessageBox::about(this, title, text);
}

// Taken before the first exchange and released on every way out, after the message box
// has closed: while an exchange waits the window keeps receiving clicks, and nothing may
// start a second operation, switch the language or change production mode meanwhile.
void MainWindow::setBusy(bool busy)
{
    for (QWidget *control : {static_cast<QWidget *>(ui->pushButton), static_cast<QWidget *>(ui->pushButton_2),
                             static_cast<QWidget *>(ui->groupBox), static_cast<QWidget *>(ui->groupBox_2),
                             static_cast<QWidget *>(ui->groupBox_3), static_cast<QWidget *>(ui->checkBox),
                             static_cast<QWidget *>(ui->pushButton_3)})
        control->setEnabled(!busy);
}

// The first exchange of Read and Write: the locator judges the read/write password.
// Returns whether the operation may go on; a failure has been reported.
bool MainWindow::passwordProved(Serial &serial)
{
    switch (Locator::checkPassword(serial, ui->lineEdit_15->text())) {
    case Locator::Answer::NotFound:
        report(Messages::LocatorNotFound);
        return false;
    case Locator::Answer::Refused:
        report(Messages::WrongPassword);
        ui->progressBar->setValue(Started);
        return false;
    case Locator::Answer::Accepted:
        ui->progressBar->setValue(PasswordAccepted);
        return true;
    case Locator::Answer::Other:
        // Not every locator reports a status here; the second exchange will tell.
        return true;
    }
    return true;
}

ConfigRecord MainWindow::formRecord() const
{
    ConfigRecord record;
    record.mmsi = ui->lineEdit->text();
    record.name = ui->lineEdit_2->text();
    record.intervalIndex = ui->comboBox->currentIndex();
    record.shipType = ui->comboBox_2->currentIndex();
    record.callSign = ui->lineEdit_3->text();
    record.vendorId = ui->lineEdit_8->text();
    record.modelCode = ui->comboBox_3->currentText();
    record.serialNumber = ui->lineEdit_9->text();
    record.a = ui->lineEdit_4->text();
    record.b = ui->lineEdit_5->text();
    record.c = ui->lineEdit_6->text();
    record.d = ui->lineEdit_7->text();
    return record;
}

// In the locator's record order; each reference point fires its total's slot as it arrives.
void MainWindow::showRecord(const ConfigRecord &record)
{
    ui->comboBox->setCurrentIndex(record.intervalIndex); // a code outside 1 to 20 leaves no selection
    ui->lineEdit->setText(record.mmsi);
    ui->lineEdit_2->setText(record.name);
    ui->comboBox_2->setCurrentIndex(record.shipType);
    ui->lineEdit_4->setText(record.a);
    ui->lineEdit_5->setText(record.b);
    ui->lineEdit_6->setText(record.c);
    ui->lineEdit_7->setText(record.d);
    ui->comboBox_3->setCurrentIndex(record.modelCode.toInt());
    ui->lineEdit_9->setText(record.serialNumber);
    ui->lineEdit_8->setText(record.vendorId);
    ui->lineEdit_3->setText(record.callSign);
}

void MainWindow::on_pushButton_clicked()
{
    setBusy(true);
    const auto unlock = qScopeGuard([this] { setBusy(false); });
    ui->progressBar->setValue(Started);
    Serial serial;

    if (!passwordProved(serial))
        return;

    // A reply cut short (a pause on the line ends the wait) is a failed read too: the form
    // keeps what it held rather than filling with zeros.
    const std::optional<ConfigRecord> record = Locator::readRecord(serial);
    if (!record) {
        report(Messages::ReadFailed);
        return;
    }

    ui->progressBar->setValue(Done);
    report(Messages::ReadDone);
    // Production mode off first, so that the name read from the locator is not replaced by the MMSI.
    ui->checkBox->setChecked(false);
    showRecord(*record);
}

void MainWindow::on_pushButton_2_clicked()
{
    ui->progressBar->setValue(Started);
    if (ui->lineEdit->text().isEmpty()) {
        report(Messages::EmptyMmsi);
        return;
    }
    const ConfigRecord record = formRecord();
    // A number above its field's top would spill into the neighbouring field of the record, and
    // an MMSI of ten digits (production mode counts past 999999999) is no MMSI: either way the
    // locator would broadcast a corrupted identity. Refuse before anything is sent.
    const QVector<RangeViolation> violations = checkRanges(record);
    if (!violations.isEmpty()) {
        report(Messages::Error.in(language()), outOfRangeText(violations, language()));
        return;
    }

    setBusy(true);
    const auto unlock = qScopeGuard([this] { setBusy(false); });
    Serial serial;
    if (!passwordProved(serial))
        return;

    if (!Locator::writeRecord(serial, record)) {
        report(Messages::WriteFailed);
        return;
    }

    ui->progressBar->setValue(Done);
    report(Messages::WriteDone);
    // The next unit on the bench gets the next MMSI; the name follows through the MMSI mirror.
    if (ui->checkBox->isChecked())
        ui->lineEdit->setText(QString::number(ui->lineEdit->text().toLongLong() + 1));
}

// Clear and Set password make one exchange each; the locator judges the old password.
void MainWindow::changePassword(const std::function<Locator::Answer(Serial &)> &exchange, const Message &success)
{
    setBusy(true);
    ui->progressBar->setValue(Started);
    Serial serial;
    const Locator::Answer answer = exchange(serial);
    switch (answer) {
    case Locator::Answer::NotFound:
        report(Messages::LocatorNotFound);
        break;
    case Locator::Answer::Accepted:
        report(success);
        break;
    case Locator::Answer::Refused:
        report(Messages::WrongOldPassword);
        break;
    case Locator::Answer::Other:
        break; // the locator said neither yes nor no: there is nothing to tell
    }
    // The bar shows 100 only once the success box has been closed.
    setBusy(false);
    if (answer == Locator::Answer::Accepted)
        ui->progressBar->setValue(Done);
}

void MainWindow::on_pushButton_5_clicked()
{
    const QString oldPassword = ui->lineEdit_12->text();
    changePassword([&](Serial &serial) { return Locator::clearPassword(serial, oldPassword); },
                   Messages::PasswordCleared);
}

void MainWindow::on_pushButton_4_clicked()
{
    if (ui->lineEdit_13->text() != ui->lineEdit_14->text()) {
        report(Messages::NewPasswordsDiffer);
        return;
    }
    const QString oldPassword = ui->lineEdit_12->text();
    const QString newPassword = ui->lineEdit_13->text();
    changePassword([&](Serial &serial) { return Locator::setPassword(serial, oldPassword, newPassword); },
                   Messages::PasswordSet);
}
