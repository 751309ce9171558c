#include "app/mainwindow.h"

#include "operations/messages.h"
#include "protocol/fields.h"

#include "ui_mainwindow.h"

#include <QDebug>
#include <QIntValidator>
#include <QRegExp>
#include <QRegExpValidator>

#include <optional>

namespace {

// One caption in both languages. A field's caption is its label from the field table, then this
// text: the form's colon and spacing.
struct Caption
{
    QWidget *widget;
    LocalizedText text;
    std::optional<Field> field = std::nullopt;
};

QString captionText(const Caption &caption, Language language)
{
    const QString text = caption.text.in(language);
    return caption.field ? fieldLabel(*caption.field).in(language) + text : text;
}

// The validator of a number field admits the field's range, as the range check does.
QIntValidator *rangeValidator(Field field, QObject *parent)
{
    const FieldRow &row = fieldRow(field);
    return new QIntValidator(int(row.minimum), int(row.maximum), parent);
}

void setCaption(QWidget *widget, const QString &text)
{
    if (auto *group = qobject_cast<QGroupBox *>(widget)) {
        group->setTitle(text);
        return;
    }
    if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
        button->setText(text);
        return;
    }
    if (auto *label = qobject_cast<QLabel *>(widget)) {
        label->setText(text);
        return;
    }
    Q_UNREACHABLE();
}

// A text that is empty or not a number counts as 0: the fields hold digits only, and an
// operation may have cleared one.
void showSum(QLineEdit *total, const QLineEdit *first, const QLineEdit *second)
{
    total->setText(QString::number(first->text().toInt() + second->text().toInt()));
}

} // namespace

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent), ui(new Ui::MainWindow)
{
    ui->setupUi(this);

    // Input is checked where the user types; text that an operation sets is not validated.
    ui->lineEdit->setValidator(rangeValidator(Field::Mmsi, this));
    ui->lineEdit_4->setValidator(rangeValidator(Field::ReferenceA, this));
    ui->lineEdit_5->setValidator(rangeValidator(Field::ReferenceB, this));
    ui->lineEdit_6->setValidator(rangeValidator(Field::ReferenceC, this));
    ui->lineEdit_7->setValidator(rangeValidator(Field::ReferenceD, this));
    ui->lineEdit_9->setValidator(rangeValidator(Field::SerialNumber, this));
    ui->lineEdit_15->setValidator(new QIntValidator(0, 999999, this));
    ui->lineEdit_12->setValidator(new QIntValidator(0, 999999, this));
    ui->lineEdit_13->setValidator(new QIntValidator(0, 999999, this));
    ui->lineEdit_14->setValidator(new QIntValidator(0, 999999, this));
    // "_-!" is a reversed range that QRegExp takes from "!" to "_": the name admits exactly the
    // six-bit text band 0x20 to 0x5F that the locator stores.
    ui->lineEdit_2->setValidator(new QRegExpValidator(QRegExp(QStringLiteral("^[A-Z0-9 _-!#$%&*+.:^=]+$")), this));
    ui->lineEdit_3->setValidator(new QRegExpValidator(QRegExp(QStringLiteral("^[A-Z0-9]+$")), this));
    ui->lineEdit_8->setValidator(new QRegExpValidator(QRegExp(QStringLiteral("^[A-Z]+$")), this));

    // Item i is ship-and-cargo type i. The box starts empty and unselected, so "0" becomes current.
    for (qint64 type = 0; type <= fieldRow(Field::ShipType).maximum; ++type)
        ui->comboBox_2->addItem(QString::number(type));

    currentLanguage = 0;
}

MainWindow::~MainWindow()
{
    delete ui;
}

void MainWindow::on_checkBox_stateChanged(int arg1)
{
    // Production mode: the name follows the MMSI, and what the locators of a batch share is locked.
    if (arg1 != 0) {
        ui->lineEdit_2->setText(ui->lineEdit->text());
        ui->lineEdit_2->setEnabled(false);
        ui->groupBox_2->setEnabled(false);
        return;
    }
    ui->lineEdit_2->setEnabled(true);
    ui->groupBox_2->setEnabled(true);
}

void MainWindow::on_lineEdit_textChanged(const QString &)
{
    if (ui->checkBox->isChecked())
        ui->lineEdit_2->setText(ui->lineEdit->text());
}

void MainWindow::on_checkBox_clicked(bool) {}

void MainWindow::on_lineEdit_4_textChanged(const QString &)
{
    showSum(ui->lineEdit_10, ui->lineEdit_4, ui->lineEdit_5);
}

void MainWindow::on_lineEdit_5_textChanged(const QString &)
{
    showSum(ui->lineEdit_10, ui->lineEdit_4, ui->lineEdit_5);
}

void MainWindow::on_lineEdit_6_textChanged(const QString &)
{
    showSum(ui->lineEdit_11, ui->lineEdit_6, ui->lineEdit_7);
}

void MainWindow::on_lineEdit_7_textChanged(const QString &)
{
    showSum(ui->lineEdit_11, ui->lineEdit_6, ui->lineEdit_7);
}

void MainWindow::on_pushButton_3_clicked()
{
    // The button shows the language it switches to.
    if (ui->pushButton_3->text() == QLatin1String("<ENGLISH>")) {
        qDebug() << "set 1";
        setLanguage(1);
        return;
    }
    qDebug() << "set 0";
    setLanguage(0);
}

void MainWindow::setLanguage(uchar language)
{
    // Held in one byte: "no selection" (-1) becomes 255, past the end, and so stays no selection.
    const uchar interval = static_cast<uchar>(ui->comboBox->currentIndex());
    currentLanguage = language;
    const Language shown = this->language(); // 0 is Chinese, any other value English

    QStringList intervals;
    for (const LocalizedText &caption : Intervals::Captions)
        intervals << caption.in(shown);

    const Caption above[] = {
        {ui->pushButton_3, {"<ENGLISH>", "<中文>"}},
        {ui->groupBox, {"基本信息", "Basic information"}},
        {ui->label_2, {" ：", ":  "}, Field::Name},
        {ui->label_3, {":", ":"}, Field::Interval},
    };
    const Caption below[] = {
        {ui->groupBox_2, {"扩展信息", "Extended information"}},
        {ui->label_4, {"：", ":"}, Field::ShipType},
        {ui->label_5, {"：", "："}, Field::CallSign},
        {ui->label_10, {"：", "："}, Field::VendorId},
        {ui->label_12, {"：", "："}, Field::ModelCode},
        {ui->label_11, {"：", "："}, Field::SerialNumber},
        {ui->label_6, {":", ":"}, Field::ReferenceA},
        {ui->label_7, {":", ":"}, Field::ReferenceB},
        {ui->label_8, {":", ":"}, Field::ReferenceC},
        {ui->label_9, {":", ":"}, Field::ReferenceD},
        {ui->label_13, {"船舶长度(A+B)(m):", "Ship length(A+B)(m): "}},
        {ui->label_14, {"船舶宽度(C+D)(m):", "Ship width(m):            "}},
        {ui->checkBox, {"量产模式", "Production mode"}},
        {ui->pushButton, {"读取", "Read"}},
        {ui->pushButton_2, {"写入", "Write"}},
        {ui->pushButton_4, {"修改密码", "Set PSW"}},
        {ui->pushButton_5, {"清空密码", "CLR PSW"}},
        {ui->label_15, {"原密码：  ", "Old PSW:    "}},
        {ui->label_16, {"新密码：  ", "New PSW:    "}},
        {ui->label_17, {"确认新密码：", "New PSW2:      "}},
        {ui->label_18, {"读写密码验证：  ", "Check PSW:  "}},
        {ui->groupBox_3, {"密码设定", "Password Config"}},
    };

    setWindowTitle(QStringLiteral("Tidemark V1.7"));
    for (const Caption &caption : above)
        setCaption(caption.widget, captionText(caption, shown));
    ui->comboBox->clear();
    ui->comboBox->insertItems(0, intervals);
    ui->comboBox->setCurrentIndex(interval);
    for (const Caption &caption : below)
        setCaption(caption.widget, captionText(caption, shown));
}
