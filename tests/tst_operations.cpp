// The four device operations end to end: clicks on the real window, a real QSerialPort,
// and a simulated locator at the far end of a pseudo-terminal.

#include "app/mainwindow.h"
#include "protocol/record.h"
#include "serial/serial.h"
#include "support/records.h"
#include "support/windowonsimulator.h"
#include "tools/sim/simlocator.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

class TestOperations : public QObject, private WindowOnSimulator
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void readFillsTheForm();
    void readFailureLeavesTheForm_data();
    void readFailureLeavesTheForm();
    void writeSendsTheExampleFrame();
    void productionModeAdvancesOnlyAfterSuccess_data();
    void productionModeAdvancesOnlyAfterSuccess();
    void messages_data();
    void messages();
    void progress_data();
    void progress();
    void controlsLockedDuringExchange_data();
    void controlsLockedDuringExchange();
    void refusedBeforeAnythingIsSent_data();
    void refusedBeforeAnythingIsSent();
    void passwordCommandsReachTheLocator();
    void noPortsReportsAtOnce();

private:
    void switchToEnglish() { click("pushButton_3"); }
};

// QtTest runs init before each test function and each data row, so every row starts from a fresh
// start(). A false result fails the row before any click.
void TestOperations::init()
{
    QVERIFY(start());
}

// Runs after every row, even a failed one, so one row's window and simulator never carry over into
// the next.
void TestOperations::cleanup()
{
    stop();
}

// A read through the real window checks two things: every field against the record the simulator
// holds, and the order in which the success box appears and the form is filled.
void TestOperations::readFillsTheForm()
{
    const ConfigRecord record = sampleRecord();
    sim->setRecord(recordBytes(record));
    widget<QCheckBox>("checkBox")->setChecked(true); // production mode must not survive a read
    QStringList shownBehindTheBox;
    // onShown runs while the box is up. The snapshot taken there therefore shows the form as it
    // stood before the read's values were written.
    catcher->onShown = [&] { shownBehindTheBox = formState(); };
    const QStringList before = formState();

    click("pushButton");

    QCOMPARE(catcher->boxes.size(), 1);
    QCOMPARE(catcher->boxes[0].text, QString("读取数据成功！"));
    QCOMPARE(shownBehindTheBox, before); // the fields change only after the box has closed
    // The indices 8 and 30 and the texts "30" and "11" are constants rather than values taken from
    // record. They must be kept in step with sampleRecord() by hand.
    QCOMPARE(widget<QComboBox>("comboBox")->currentIndex(), 8);
    QCOMPARE(widget<QLineEdit>("lineEdit")->text(), record.mmsi);
    QCOMPARE(widget<QLineEdit>("lineEdit_2")->text(), record.name);
    QCOMPARE(widget<QComboBox>("comboBox_2")->currentIndex(), 30);
    QCOMPARE(widget<QLineEdit>("lineEdit_3")->text(), record.callSign);
    QCOMPARE(widget<QLineEdit>("lineEdit_8")->text(), record.vendorId);
    QCOMPARE(widget<QComboBox>("comboBox_3")->currentText(), record.modelCode);
    QCOMPARE(widget<QLineEdit>("lineEdit_9")->text(), record.serialNumber);
    QCOMPARE(widget<QLineEdit>("lineEdit_4")->text(), record.a);
    QCOMPARE(widget<QLineEdit>("lineEdit_5")->text(), record.b);
    QCOMPARE(widget<QLineEdit>("lineEdit_6")->text(), record.c);
    QCOMPARE(widget<QLineEdit>("lineEdit_7")->text(), record.d);
    QCOMPARE(widget<QLineEdit>("lineEdit_10")->text(), QString("30"));
    QCOMPARE(widget<QLineEdit>("lineEdit_11")->text(), QString("11"));
    // A successful read clears the production-mode box ticked above. It also leaves the name field
    // enabled, which production mode would otherwise disable.
    QVERIFY(!widget<QCheckBox>("checkBox")->isChecked());
    QVERIFY(widget<QLineEdit>("lineEdit_2")->isEnabled());
    // After a successful read the bar ends at 100, the same end value the progress rows expect for
    // an accepted read.
    QCOMPARE(widget<QProgressBar>("progressBar")->value(), 100);
    // The locator heard the password check, then the read request.
    QCOMPARE(sim->commands(),
             (QList<QByteArray>{QByteArray::fromHex("59014206303030303030"), QByteArray::fromHex("5140")}));
}

// value is passed as the second argument of setFault. The wrong-password row gives no fault and
// gets its refusal from a changed password instead.
void TestOperations::readFailureLeavesTheForm_data()
{
    QTest::addColumn<SimLocator::Fault>("fault");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("text");

    // A pause on the line cuts the record: the form must not fill with zeros and NULs.
    QTest::newRow("reply cut short") << SimLocator::Fault::Truncated << 20 << "读取数据失败！";
    QTest::newRow("reply of the prefix byte only") << SimLocator::Fault::Truncated << 3 << "读取数据失败！";
    QTest::newRow("wrong password") << SimLocator::Fault::None << 0 << "密码错误！";
}

// Every failing read must show exactly one box with the row's text. It must leave the form and
// production mode as they were and release all seven locked controls.
void TestOperations::readFailureLeavesTheForm()
{
    QFETCH(SimLocator::Fault, fault);
    QFETCH(int, value);
    QFETCH(QString, text);
    sim->setFault(fault, value);
    // With no fault set, a password the window does not send makes the locator refuse the check,
    // which gives the wrong-password message.
    if (fault == SimLocator::Fault::None)
        sim->setPassword("123456");
    widget<QCheckBox>("checkBox")->setChecked(true);
    const QStringList before = formState();

    click("pushButton");

    QCOMPARE(catcher->boxes.size(), 1);
    QCOMPARE(catcher->boxes[0].text, text);
    QCOMPARE(formState(), before);
    QVERIFY(widget<QCheckBox>("checkBox")->isChecked()); // production mode stays on
    // lockedControlsEnabled is expected to report seven controls. All true means the lock taken
    // for the exchange was released on the failure path too.
    QCOMPARE(lockedControlsEnabled(), QVector<bool>(7, true));
}

// The form is filled field by field as a user would fill it. The second command sent is then
// compared with exampleFrame() byte for byte; the first command is the password check.
void TestOperations::writeSendsTheExampleFrame()
{
    // The write example (support/records.h), as the user enters it.
    type("lineEdit", "123456789");
    type("lineEdit_2", "AB");
    widget<QComboBox>("comboBox")->setCurrentIndex(3);
    widget<QComboBox>("comboBox_2")->setCurrentIndex(30);
    type("lineEdit_3", "CALL");
    type("lineEdit_8", "XY");
    widget<QComboBox>("comboBox_3")->setCurrentIndex(15);
    type("lineEdit_9", "1");
    type("lineEdit_4", "10");
    type("lineEdit_5", "20");
    type("lineEdit_6", "3");
    type("lineEdit_7", "4");

    click("pushButton_2");

    QCOMPARE(catcher->boxes.size(), 1);
    // Only one box may appear, and its title and text must both be the Chinese success pair, since
    // this test never switches language.
    QCOMPARE(catcher->boxes[0].title, QString("成功"));
    QCOMPARE(catcher->boxes[0].text, QString("写入数据成功！"));
    QCOMPARE(sim->commands().size(), 2);
    // Comparing hex texts with spaces makes a failure print a readable byte-by-byte difference
    // instead of raw binary.
    QCOMPARE(sim->commands().at(1).toHex(' '), exampleFrame().toHex(' '));
    // The simulator keeps only the record part of a frame. The slice of the example frame from
    // RecordStart, RecordSize bytes long, is what it must now hold.
    QCOMPARE(sim->record(), exampleFrame().mid(RecordStart, RecordSize));
    QCOMPARE(widget<QLineEdit>("lineEdit")->text(), QString("123456789")); // no production mode, no advance
}

// After a successful write in production mode, MMSI 412000009 steps to 412000010. A refused
// password or an unanswered frame must leave it at 412000009.
void TestOperations::productionModeAdvancesOnlyAfterSuccess_data()
{
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("mmsiAfter");

    QTest::newRow("written") << "written"
                             << "412000010";
    QTest::newRow("password refused") << "refused"
                                      << "412000009";
    QTest::newRow("write unanswered") << "unanswered"
                                      << "412000009";
}

void TestOperations::productionModeAdvancesOnlyAfterSuccess()
{
    QFETCH(QString, outcome);
    QFETCH(QString, mmsiAfter);
    // 999999 is not the password the window sends, so the check is refused and no frame goes out.
    if (outcome == "refused")
        sim->setPassword("999999");
    if (outcome == "unanswered") {
        // The locator proves the password, then never answers the frame.
        connect(sim.get(), &SimLocator::commandReceived, this, [this](const QByteArray &command) {
            if (command.startsWith("\x55\x40"))
                sim->setFault(SimLocator::Fault::Silent);
        });
    }
    type("lineEdit", "412000009");
    widget<QCheckBox>("checkBox")->setChecked(true);
    // With production mode on, the name field mirrors the MMSI field. This is checked before the
    // write so that the later comparison of both fields means something.
    QCOMPARE(widget<QLineEdit>("lineEdit_2")->text(), QString("412000009"));

    click("pushButton_2");

    QCOMPARE(catcher->boxes.size(), 1);
    QCOMPARE(widget<QLineEdit>("lineEdit")->text(), mmsiAfter);
    QCOMPARE(widget<QLineEdit>("lineEdit_2")->text(), mmsiAfter);
    QVERIFY(!widget<QLineEdit>("lineEdit_2")->isEnabled()); // production mode still locks the name
    QVERIFY(widget<QGroupBox>("groupBox_2")->isEnabled());  // the lock is released whatever the mode
}

// Every message of the four operations, in both languages.
void TestOperations::messages_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("situation");
    QTest::addColumn<bool>("english");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");

    // Six UTF-8 strings per situation: the button, the situation name that messages() switches on,
    // then the title and text for Chinese and for English.
    struct Row
    {
        const char *button, *situation, *zhTitle, *zhText, *enTitle, *enText;
    };
    const Row rows[] = {
        {"pushButton", "no locator", "失败", "找不到设备！", "Fail", "Can not find Net locator!"},
        {"pushButton", "wrong password", "失败", "密码错误！", "Fail", "Error Password!"},
        {"pushButton", "second exchange unanswered", "失败", "读取数据失败！", "Fail", "Failed to read data!"},
        {"pushButton", "success", "成功", "读取数据成功！", "Success", "Read the data successfully!"},
        {"pushButton_2", "empty MMSI", "出错", "MMSI不能为空！！！", "ERROR", "Please input the MMSI！！！"},
        {"pushButton_2", "no locator", "失败", "找不到设备！", "Fail", "Can not find Net locator!"},
        {"pushButton_2", "wrong password", "失败", "密码错误！", "Fail", "Error Password!"},
        {"pushButton_2", "second exchange unanswered", "失败", "写入数据失败！", "Fail", "Failed to write data!"},
        {"pushButton_2", "success", "成功", "写入数据成功！", "Success", "Write the data successfully!"},
        {"pushButton_4", "new passwords differ", "错误", "两次输入的新密码不一致!", "Fail",
         "The PSW1 not the same as PSW2 !"},
        {"pushButton_4", "no locator", "失败", "找不到设备！", "Fail", "Can not find Net locator!"},
        {"pushButton_4", "wrong password", "失败", "原密码错误！", "Fail", "Error Password!"},
        {"pushButton_4", "success", "成功", "设置密码成功！", "Success", "Set the password successfully!"},
        {"pushButton_5", "no locator", "失败", "找不到设备！", "Fail", "Can not find Net locator!"},
        {"pushButton_5", "wrong password", "失败", "原密码错误！", "Fail", "Error Password!"},
        {"pushButton_5", "success", "成功", "清空密码成功！", "Success", "Clear the password successfully!"},
    };
    // The Chinese row is added with english false, and the English row with english true, which
    // makes messages() press the language button first.
    for (const Row &row : rows) {
        QTest::addRow("%s %s zh", row.button, row.situation)
            << row.button << row.situation << false << QString::fromUtf8(row.zhTitle) << QString::fromUtf8(row.zhText);
        QTest::addRow("%s %s en", row.button, row.situation)
            << row.button << row.situation << true << QString::fromUtf8(row.enTitle) << QString::fromUtf8(row.enText);
    }
}

// The situation names are matched as literal strings. A new row whose situation matches none of
// the branches runs against a locator that answers everything.
void TestOperations::messages()
{
    QFETCH(QString, button);
    QFETCH(QString, situation);
    QFETCH(bool, english);
    QFETCH(QString, title);
    QFETCH(QString, text);

    // An empty port list is what the no-locator rows rely on, for all four buttons alike.
    if (situation == "no locator")
        Serial::setPortLister([] { return QStringList(); });
    if (situation == "wrong password")
        sim->setPassword("424242");
    if (situation == "second exchange unanswered") {
        // The password check starts with 0x59. Any other command arms Silent, so the exchange
        // after the check goes unanswered and the operation reports failure to read or write.
        connect(sim.get(), &SimLocator::commandReceived, this, [this](const QByteArray &command) {
            if (!command.startsWith("\x59"))
                sim->setFault(SimLocator::Fault::Silent);
        });
    }
    if (situation == "empty MMSI")
        type("lineEdit", "");
    if (situation == "new passwords differ") {
        type("lineEdit_13", "1234");
        type("lineEdit_14", "01234"); // the same digits, another text
    }
    // The language is switched after the setup and before the click, so setup typing is not
    // affected by the language.
    if (english)
        switchToEnglish();

    click(button);

    QCOMPARE(catcher->boxes.size(), 1);
    QCOMPARE(catcher->boxes[0].title, title);
    QCOMPARE(catcher->boxes[0].text, text);
}

// values is the exact sequence of progress-bar values, and boxes is how many message boxes the
// operation shows.
void TestOperations::progress_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<SimLocator::Fault>("fault");
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<QList<int>>("values");
    QTest::addColumn<int>("boxes");

    // right is taken as the password the simulator accepts from the window, and wrong as one it
    // refuses.
    const QByteArray right = "000000";
    const QByteArray wrong = "111111";
    using F = SimLocator::Fault;
    QTest::newRow("read accepted") << "pushButton" << F::None << right << QList<int>{0, 50, 100} << 1;
    QTest::newRow("read refused") << "pushButton" << F::None << wrong << QList<int>{0} << 1;
    // A locator that answers the password check with neither status: on to the second exchange.
    QTest::newRow("read unknown status") << "pushButton" << F::OddStatus << right << QList<int>{0, 100} << 1;
    QTest::newRow("write accepted") << "pushButton_2" << F::None << right << QList<int>{0, 50, 100} << 1;
    QTest::newRow("write refused") << "pushButton_2" << F::None << wrong << QList<int>{0} << 1;
    QTest::newRow("write unknown status") << "pushButton_2" << F::OddStatus << right << QList<int>{0, 100} << 1;
    QTest::newRow("clear accepted") << "pushButton_5" << F::None << right << QList<int>{0, 100} << 1;
    QTest::newRow("clear refused") << "pushButton_5" << F::None << wrong << QList<int>{0} << 1;
    // A clear or a set that gets an odd status shows no box at all and leaves the bar at 0. This
    // differs from read and write, which go on to their second exchange.
    QTest::newRow("clear unknown status") << "pushButton_5" << F::OddStatus << right << QList<int>{0} << 0;
    QTest::newRow("set unknown status") << "pushButton_4" << F::OddStatus << right << QList<int>{0} << 0;
}

// The bar's values in order. It starts at 100 here, so that the reset to 0 at the start of
// an operation shows, and a refused password leaves it at 0.
void TestOperations::progress()
{
    QFETCH(QString, button);
    QFETCH(SimLocator::Fault, fault);
    QFETCH(QByteArray, password);
    QFETCH(QList<int>, values);
    QFETCH(int, boxes);
    sim->setFault(fault);
    sim->setPassword(password);
    auto *bar = widget<QProgressBar>("progressBar");
    // The bar is set to 100 before the connection is made, so that this value is not recorded in
    // seen.
    bar->setValue(100);
    QList<int> seen;
    // Every valueChanged is appended in order. A repeated value does not emit, so seen records
    // changes only.
    connect(bar, &QProgressBar::valueChanged, this, [&](int value) { seen << value; });

    click(button);

    // Whatever the outcome, all seven controls must be enabled again afterwards.
    QCOMPARE(catcher->boxes.size(), boxes);
    QCOMPARE(seen, values);
    QCOMPARE(lockedControlsEnabled(), QVector<bool>(7, true));
}

void TestOperations::controlsLockedDuringExchange_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("read") << "pushButton";
    QTest::newRow("write") << "pushButton_2";
    QTest::newRow("clear password") << "pushButton_5";
    QTest::newRow("set password") << "pushButton_4";
}

// Each operation must hold all seven controls disabled for as long as the locator is being talked
// to and while its closing box is up.
void TestOperations::controlsLockedDuringExchange()
{
    QFETCH(QString, button);
    QVector<QVector<bool>> duringExchanges;
    // commandReceived fires as each command reaches the simulator, so each snapshot is taken in
    // the middle of an exchange.
    connect(sim.get(), &SimLocator::commandReceived, this, [&] { duringExchanges << lockedControlsEnabled(); });
    QVector<bool> behindTheBox;
    catcher->onShown = [&] { behindTheBox = lockedControlsEnabled(); };

    click(button);

    // A nonempty list proves that at least one command was sent; otherwise the loop below would
    // pass without checking anything.
    QVERIFY(!duringExchanges.isEmpty());
    for (const QVector<bool> &enabled : qAsConst(duringExchanges))
        QCOMPARE(enabled, QVector<bool>(7, false));
    QCOMPARE(behindTheBox, QVector<bool>(7, false)); // released only once the box has closed
    QCOMPARE(lockedControlsEnabled(), QVector<bool>(7, true));
}

// The last four rows put values in place with setText, past the validators. The message names the
// field's range, for example 0 to 511 for reference point B with 600 given.
void TestOperations::refusedBeforeAnythingIsSent_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("english");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");

    QTest::newRow("empty MMSI") << "pushButton_2"
                                << "lineEdit"
                                << "" << false << "出错"
                                << "MMSI不能为空！！！";
    QTest::newRow("new passwords differ") << "pushButton_4"
                                          << "lineEdit_14"
                                          << "9" << false << "错误"
                                          << "两次输入的新密码不一致!";
    // Values the validators let stand while typing, and one that production mode reaches.
    QTest::newRow("B 600") << "pushButton_2"
                           << "lineEdit_5"
                           << "600" << false << "出错"
                           << "天线位置参考点B(m)超出范围（0-511）！";
    QTest::newRow("C 64") << "pushButton_2"
                          << "lineEdit_6"
                          << "64" << true << "ERROR"
                          << "Reference point C(m) out of range (0-63)!";
    QTest::newRow("serial 9999999") << "pushButton_2"
                                    << "lineEdit_9"
                                    << "9999999" << true << "ERROR"
                                    << "VendorNum out of range (0-1048575)!";
    QTest::newRow("MMSI 1000000000") << "pushButton_2"
                                     << "lineEdit"
                                     << "1000000000" << false << "出错"
                                     << "MMSI超出范围（0-999999999）！";
}

void TestOperations::refusedBeforeAnythingIsSent()
{
    QFETCH(QString, button);
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(bool, english);
    QFETCH(QString, title);
    QFETCH(QString, text);
    // setText puts the value in directly, without going through the type() helper used elsewhere.
    widget<QLineEdit>(field)->setText(value);
    if (english)
        switchToEnglish();
    QVector<bool> behindTheBox;
    catcher->onShown = [&] { behindTheBox = lockedControlsEnabled(); };
    const QStringList before = formState();

    click(button);

    QCOMPARE(catcher->boxes.size(), 1);
    QCOMPARE(catcher->boxes[0].title, title);
    QCOMPARE(catcher->boxes[0].text, text);
    // The rule is checked while the box is up, so the controls were never locked, not merely
    // locked and then released.
    QCOMPARE(behindTheBox, QVector<bool>(7, true)); // nothing was locked
    // The short wait gives any command that did go out time to reach the simulator before
    // received() is checked.
    QTest::qWait(50);
    QVERIFY(sim->received().isEmpty());
    // A refused operation must not touch the form.
    QCOMPARE(formState(), before);
}

// Set password is exercised first, then clear password, which runs against the password the set
// left on the simulator.
void TestOperations::passwordCommandsReachTheLocator()
{
    // 123400 is the padded form of the 1234 typed below. The check passes only if the window pads
    // the short password as stated.
    sim->setPassword("123400");
    type("lineEdit_12", "1234"); // a short password is sent padded with the digit 0
    type("lineEdit_13", "");
    type("lineEdit_14", "");

    click("pushButton_4");

    QCOMPARE(catcher->boxes.value(0).text, QString("设置密码成功！"));
    // Old password 1234 padded, new password empty: six digit-0 codes.
    QCOMPARE(sim->commands().value(0).toHex(), QByteArray("59034206313233343030303030303030"));
    // The set stored an all-zero password, which the clear below sends as its old password.
    QCOMPARE(sim->password(), QByteArray("000000"));
    // The fields keep what was typed.
    QCOMPARE(widget<QLineEdit>("lineEdit_12")->text(), QString("1234"));

    // Emptying the old-password field makes the clear send a padded empty password.
    type("lineEdit_12", "");
    click("pushButton_5");
    QCOMPARE(catcher->boxes.value(1).text, QString("清空密码成功！"));
    QCOMPARE(sim->commands().value(1).toHex(), QByteArray("59024206303030303030"));
}

// An empty port list must be reported without waiting for any timeout on a port.
void TestOperations::noPortsReportsAtOnce()
{
    Serial::setPortLister([] { return QStringList(); });
    switchToEnglish();
    QElapsedTimer clock;
    clock.start();

    click("pushButton");

    QCOMPARE(catcher->boxes.value(0).text, QString("Can not find Net locator!"));
    // The message and the elapsed milliseconds are printed if the operation took a second or
    // longer.
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
}

// QTEST_MAIN creates the application object that the widgets need, and runs every private slot as
// a test.
QTEST_MAIN(TestOperations)
#include "tst_operations.moc"
