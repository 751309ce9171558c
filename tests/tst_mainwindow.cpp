// The window as the user meets it: the form at start, what each field lets the user type, the
// language button, and the interlocks between fields.

#include "app/mainwindow.h"
#include "protocol/fields.h"
#include "support/messageboxcatcher.h"
#include "support/widgetlookup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMetaMethod>
#include <QProgressBar>
#include <QPushButton>
#include <QRegExpValidator>
#include <QRegularExpression>
#include <QScopedPointer>
#include <QSpacerItem>
#include <QStatusBar>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>

// Registers Field with the meta-type system so it can be a QTest data column in
// textFieldsAdmitWhatTheTableAdmits_data. Without this, addColumn<Field> does not compile.
Q_DECLARE_METATYPE(Field)

namespace {

// Builds a caption that carries trailing padding spaces, which a plain literal would hide. For
// example, spaced("原密码：", 7) gives the four characters followed by seven spaces, eleven QChars in
// all. An exact QCOMPARE then catches a change in the padding alone.
QString spaced(const char *text, int trailingSpaces)
{
    return QString::fromUtf8(text) + QString(trailingSpaces, QLatin1Char(' '));
}

// Reads the text the user sees on a widget, trying the widget kinds in turn. QGroupBox gives its
// title, and any QAbstractButton (push button or check box) gives its text. A QLabel or QLineEdit
// gives its text. Anything else falls back to windowTitle, which is how the "MainWindow" row
// checks the window's title.
QString caption(const QWidget *widget)
{
    if (auto *group = qobject_cast<const QGroupBox *>(widget))
        return group->title();
    if (auto *button = qobject_cast<const QAbstractButton *>(widget))
        return button->text();
    if (auto *label = qobject_cast<const QLabel *>(widget))
        return label->text();
    if (auto *edit = qobject_cast<const QLineEdit *>(widget))
        return edit->text();
    return widget->windowTitle();
}

// Collects a combo box's item texts in order. Whole lists can then be compared at once, and
// QCOMPARE names the first item that differs.
QStringList items(const QComboBox *box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}

// Gives the texts "0" up to count-1; numbers(3) is "0", "1", "2". These match comboBox_2 with 256
// items and comboBox_3 with 16.
QStringList numbers(int count)
{
    QStringList texts;
    for (int i = 0; i < count; ++i)
        texts << QString::number(i);
    return texts;
}

// Twenty interval captions in the window's order. Index 3 is the start selection, "2分钟".
const QStringList intervalsChinese = {
    "30秒",      "1分钟", "1分钟30秒", "2分钟", "2分钟30秒", "3分钟", "3分钟30秒", "4分钟", "4分钟30秒", "5分钟",
    "5分钟30秒", "6分钟", "6分钟30秒", "7分钟", "7分钟30秒", "8分钟", "8分钟30秒", "9分钟", "9分钟30秒", "10分钟",
};
// Index-aligned with intervalsChinese, so languageKeepsInterval can map one index to its text in
// either language.
const QStringList intervalsEnglish = {
    "30s",   "1min", "1m30s", "2min", "2m30s", "3min", "3m30s", "4min", "4m30s", "5min",
    "5m30s", "6min", "6m30s", "7min", "7m30s", "8min", "8m30s", "9min", "9m30s", "10min",
};

// The form's layout tree, one line per item: layouts and widgets by object name, a group box
// followed by its own layout, spacers as "<->" (40 x 20, Expanding/Minimum) and "^v" (20 x 40,
// Minimum/Expanding).
void describe(const QLayout *layout, int depth, QStringList &lines);

// Appends the line for one layout item. A spacer is named only when its size hint and both
// policies match exactly, so any other spacer shows as "odd spacer" and fails the tree comparison.
// A nested layout is handed to describe. A widget gets its object name, followed by its own layout
// one level deeper; that is how a group box's layout nests under it.
void describeItem(QLayoutItem *item, int depth, QStringList &lines)
{
    // Two spaces per level, the same indentation the expected tree in formTree uses.
    const QString indent(depth * 2, QLatin1Char(' '));
    // The spacer case is tested first, because a spacer item has neither a layout nor a widget.
    if (QSpacerItem *spacer = item->spacerItem()) {
        const QSizePolicy policy = spacer->sizePolicy();
        if (spacer->sizeHint() == QSize(40, 20) && policy.horizontalPolicy() == QSizePolicy::Expanding &&
            policy.verticalPolicy() == QSizePolicy::Minimum)
            lines << indent + "<->";
        else if (spacer->sizeHint() == QSize(20, 40) && policy.horizontalPolicy() == QSizePolicy::Minimum &&
                 policy.verticalPolicy() == QSizePolicy::Expanding)
            lines << indent + "^v";
        else
            lines << indent + "odd spacer";
        return;
    }
    // Passes the same depth, because describe prints the layout's own name at that depth and
    // indents its children one level further.
    if (QLayout *inner = item->layout()) {
        describe(inner, depth, lines);
        return;
    }
    // Whatever is neither a spacer nor a layout is taken as a widget here.
    QWidget *widget = item->widget();
    lines << indent + widget->objectName();
    // Only widgets that carry a layout, such as the group boxes, add a subtree; plain fields and
    // labels end at their name.
    if (widget->layout())
        describe(widget->layout(), depth + 1, lines);
}

// Works together with describeItem. It writes the layout's object name, then each item one level
// deeper, so the whole form comes out in layout order.
void describe(const QLayout *layout, int depth, QStringList &lines)
{
    lines << QString(depth * 2, QLatin1Char(' ')) + layout->objectName();
    for (int i = 0; i < layout->count(); ++i)
        describeItem(layout->itemAt(i), depth + 1, lines);
}

// Counts spacers through nested layouts and through widgets that carry a layout, so spacers inside
// the group boxes are counted too. On this form that gives 2 in groupBox, 11 in groupBox_2, 1 in
// groupBox_3, and 3 in the right-hand column, 17 in all.
int spacerCount(const QLayout *layout)
{
    int count = 0;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (item->spacerItem())
            ++count;
        else if (item->layout())
            count += spacerCount(item->layout());
        else if (item->widget() && item->widget()->layout())
            count += spacerCount(item->widget()->layout());
    }
    return count;
}

} // namespace

// Each test slot gets a freshly shown window from init, and cleanup checks that nothing top-level
// outlives it. Tests therefore never see state left by another test. The helpers find widgets by
// object name and drive them with simulated mouse and key events, the way a user would.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    // Creates and shows a new window, then waits until it is exposed. Simulated clicks and
    // keystrokes need a mapped window.
    void init();
    // Deleting the window must leave no top-level widget at all. A dialog or second window that a
    // test leaves open fails here.
    void cleanup();

    void startTexts_data();
    void startTexts();
    void startSelections();
    void formTree();
    void widgetCounts();
    void sizesFontsAndStyles();
    void ownMethods();
    void validatorsBelongToTheirFields();
    void textFieldsAdmitWhatTheTableAdmits_data();
    void textFieldsAdmitWhatTheTableAdmits();

    void typing_data();
    void typing();
    void extendedFieldsLockedWhileGroupUnchecked();

    void languageCaptions_data();
    void languageCaptions();
    void languageIntervalLists();
    void languageKeepsInterval_data();
    void languageKeepsInterval();
    void languageLeavesFormState();
    void messageBoxesFollowLanguage_data();
    void messageBoxesFollowLanguage();

    void productionMode();
    void productionModeLeavesUncheckedGroupFieldsDisabled();
    void totals_data();
    void totals();

private:
    // A name the window lacks fails the test, naming the widget (see findWidget).
    template <typename T = QWidget> T *find(const QString &name)
    {
        // Handled here so that the start-caption row named "MainWindow" resolves to the window
        // itself.
        if (name == QLatin1String("MainWindow"))
            return qobject_cast<T *>(window.data());
        return findWidget<T>(window.data(), name);
    }
    // Shorthand for the many line-edit lookups; it fails the test in the same way find does.
    QLineEdit *edit(const QString &name) { return find<QLineEdit>(name); }
    // Each click toggles the language. In the test data, 0 and 2 presses give Chinese and 1 gives
    // English.
    void pressLanguageButton(int times);
    // What the user does to put a text into a field: select all, erase, type.
    void enter(QLineEdit *field, const QString &text);

    // Owns the window under test. init and cleanup reset it, and reset deletes any previous
    // window.
    QScopedPointer<MainWindow> window;
};

void TestMainWindow::init()
{
    window.reset(new MainWindow);
    window->show();
    // Mouse and key events sent before exposure may not reach the widgets.
    QVERIFY(QTest::qWaitForWindowExposed(window.data()));
}

void TestMainWindow::cleanup()
{
    window.reset();
    // The window is the only top-level widget the tests create, so an empty list shows that
    // everything it opened went with it.
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
}

void TestMainWindow::pressLanguageButton(int times)
{
    // Clicks pushButton_3 the given number of times; zero leaves the language as it is.
    for (int i = 0; i < times; ++i)
        QTest::mouseClick(find<QPushButton>("pushButton_3"), Qt::LeftButton);
}

void TestMainWindow::enter(QLineEdit *field, const QString &text)
{
    // Keystrokes cannot change a read-only field such as lineEdit_4. It is set directly, as a read
    // from the device would set it.
    if (field->isReadOnly()) {
        // Only an operation sets a read-only field.
        field->setText(text);
        return;
    }
    // Selecting all and erasing makes the typed text replace the old text instead of being added
    // to it. Each keystroke then passes through the field's validator.
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
    // Checks that the validator let every character through. A later step then never runs on a
    // silently shortened value.
    QCOMPARE(field->text(), text);
}

void TestMainWindow::startTexts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");

    // The row name doubles as the widget's object name, so a failing row names the widget.
    const auto row = [](const char *name, const QString &text) { QTest::newRow(name) << name << text; };
    // The first rows are captions, compared through caption(); these are the Chinese start texts.
    row("MainWindow", "Tidemark V1.7");
    row("groupBox", "基本信息");
    row("label", "MMSI：");
    row("label_2", "船名 ：");
    row("label_3", "重复发射间隔：");
    row("groupBox_2", "扩展信息");
    row("label_4", "船舶货物类型：");
    row("label_5", "呼号：");
    row("label_10", "制造商ID：");
    row("label_12", "单位模式码：");
    row("label_11", "单位序列号：");
    row("label_6", "天线位置参考点A(m):");
    row("label_7", "天线位置参考点B(m):");
    row("label_8", "天线位置参考点C(m):");
    row("label_9", "天线位置参考点D(m):");
    row("label_13", "船舶长度(A+B)(m):");
    row("label_14", "船舶宽度(C+D)(m):");
    row("groupBox_3", "密码设定");
    // label_15 and label_16 carry seven trailing spaces at start, while label_17 has none.
    row("label_15", spaced("原密码：", 7));
    row("label_16", spaced("新密码：", 7));
    row("label_17", "确认新密码：");
    row("pushButton_4", "修改密码");
    row("pushButton_5", "清空密码");
    row("label_18", "读写密码验证：");
    row("pushButton_3", "<ENGLISH>");
    row("checkBox", "量产模式");
    row("pushButton", "读取");
    row("pushButton_2", "写入");

    // Start values of the line edits. The last four start empty.
    row("lineEdit", "1234567");
    row("lineEdit_2", "QV0000001");
    row("lineEdit_3", "BO12345");
    row("lineEdit_8", "QV");
    row("lineEdit_9", "1");
    row("lineEdit_4", "0");
    row("lineEdit_5", "0");
    row("lineEdit_6", "0");
    row("lineEdit_7", "0");
    row("lineEdit_10", "0");
    row("lineEdit_11", "0");
    row("lineEdit_12", "");
    row("lineEdit_13", "");
    row("lineEdit_14", "");
    row("lineEdit_15", "");
}

void TestMainWindow::startTexts()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    // Each row looks up its widget by name and compares the visible text chosen by caption().
    QCOMPARE(caption(find(name)), text);
}

void TestMainWindow::startSelections()
{
    auto *interval = find<QComboBox>("comboBox");
    QCOMPARE(items(interval), intervalsChinese);
    // The start interval is index 3, "2分钟" in intervalsChinese.
    QCOMPARE(interval->currentIndex(), 3);
    QCOMPARE(interval->currentText(), QString("2分钟"));

    // Filled after setupUi asked for no selection: the first item appended becomes current.
    auto *shipType = find<QComboBox>("comboBox_2");
    // 256 items, "0" to "255".
    QCOMPARE(items(shipType), numbers(256));
    QCOMPARE(shipType->currentIndex(), 0);
    QCOMPARE(shipType->currentText(), QString("0"));

    auto *model = find<QComboBox>("comboBox_3");
    // 16 items, "0" to "15", starting on the first.
    QCOMPARE(items(model), numbers(16));
    QCOMPARE(model->currentIndex(), 0);

    auto *extended = find<QGroupBox>("groupBox_2");
    // groupBox_2 is checkable and starts unchecked, which keeps its fields disabled (see
    // extendedFieldsLockedWhileGroupUnchecked).
    QVERIFY(extended->isCheckable());
    QVERIFY(!extended->isChecked());
    QVERIFY(!find<QCheckBox>("checkBox")->isChecked());
    auto *progress = find<QProgressBar>("progressBar");
    QCOMPARE(progress->value(), 0);
    QCOMPARE(progress->minimum(), 0);
    QCOMPARE(progress->maximum(), 100);
    // expandedTo takes the larger value in each dimension, so equality means the window is at
    // least 433 x 508. For example, 450 x 500 would expand to 450 x 508 and fail.
    QCOMPARE(window->size().expandedTo(QSize(433, 508)), window->size());
}

void TestMainWindow::formTree()
{
    // The central widget must be the one named centralWidget, since the tree below starts from its
    // layout.
    QCOMPARE(window->centralWidget(), find("centralWidget"));
    QStringList lines;
    // Depth 0 puts horizontalLayout_22 flush left, matching the first line of the expected text.
    describe(window->centralWidget()->layout(), 0, lines);

    // The expected layout tree, two spaces per level. Each group box's layout sits one level below
    // the box's name, and the line frames appear as plain widget names.
    const QStringList expected = QString(R"(horizontalLayout_22
  verticalLayout_7
    groupBox
      verticalLayout_2
        horizontalLayout_2
          label
          lineEdit
          <->
        line_2
        horizontalLayout_3
          label_2
          lineEdit_2
          <->
        line_4
        horizontalLayout_6
          label_3
          comboBox
    groupBox_2
      verticalLayout_3
        horizontalLayout_7
          label_4
          comboBox_2
          <->
        horizontalLayout_5
          label_5
          lineEdit_3
          <->
        line_5
        horizontalLayout_12
          label_10
          lineEdit_8
          <->
        horizontalLayout_14
          label_12
          comboBox_3
          <->
        horizontalLayout_13
          label_11
          lineEdit_9
          <->
        line_3
        horizontalLayout_8
          label_6
          lineEdit_4
          <->
        horizontalLayout_9
          label_7
          lineEdit_5
          <->
        horizontalLayout_10
          label_8
          lineEdit_6
          <->
        horizontalLayout_11
          label_9
          lineEdit_7
          <->
        horizontalLayout_15
          label_13
          lineEdit_10
          <->
        horizontalLayout_16
          label_14
          lineEdit_11
          <->
  verticalLayout
    groupBox_3
      verticalLayout_4
        horizontalLayout_17
          label_15
          lineEdit_12
        horizontalLayout_18
          label_16
          lineEdit_13
        horizontalLayout_19
          label_17
          lineEdit_14
        horizontalLayout_20
          pushButton_4
          <->
          pushButton_5
        line
        horizontalLayout_21
          label_18
          lineEdit_15
    ^v
    horizontalLayout_4
      pushButton_3
      <->
      checkBox
    progressBar
    line_6
    horizontalLayout
      pushButton
      <->
      pushButton_2)")
                                     .split(QLatin1Char('\n'));
    // Comparing line lists makes a failure show the first line where the trees part.
    QCOMPARE(lines, expected);

    // Layouts set on a widget get the form's margin of 11; nested ones keep the toolkit's default.
    for (QLayout *layout : window->centralWidget()->findChildren<QLayout *>()) {
        // Every layout under the central widget, nested or not, keeps a spacing of 6.
        QCOMPARE(layout->spacing(), 6);
        // Only a widget's own top layout, the one its layout() returns, must have margins of 11. A
        // nested layout is left unchecked here.
        if (layout->parentWidget() && layout->parentWidget()->layout() == layout)
            QCOMPARE(layout->contentsMargins(), QMargins(11, 11, 11, 11));
    }
    // Group boxes own what they show; the right-hand column's loose widgets belong to the central widget.
    QCOMPARE(find("lineEdit_3")->parentWidget(), find("groupBox_2"));
    QCOMPARE(find("lineEdit_15")->parentWidget(), find("groupBox_3"));
    // progressBar sits directly in verticalLayout and not in a group box, so its parent widget is
    // the central widget.
    QCOMPARE(find("progressBar")->parentWidget(), find("centralWidget"));
    QCOMPARE(find("groupBox")->parentWidget(), find("centralWidget"));
}

void TestMainWindow::widgetCounts()
{
    // Only named objects are counted, so the form's own items count and any unnamed children are
    // skipped. className is the most-derived class, so a QLabel, though a QFrame, counts only as a
    // QLabel.
    QMap<QString, int> counts;
    for (const QObject *object : window->centralWidget()->findChildren<QObject *>()) {
        if (!object->objectName().isEmpty())
            ++counts[QString::fromLatin1(object->metaObject()->className())];
    }
    // The QFrame entry counts only plain frames, line to line_6; each QLabel counts only under
    // QLabel. Labels run label to label_18, and line edits lineEdit to lineEdit_15.
    const QMap<QString, int> expected = {
        {"QHBoxLayout", 22}, {"QVBoxLayout", 5}, {"QGroupBox", 3},   {"QLabel", 18},      {"QLineEdit", 15},
        {"QComboBox", 3},    {"QFrame", 6},      {"QPushButton", 5}, {"QProgressBar", 1}, {"QCheckBox", 1},
    };
    QCOMPARE(counts, expected);
    // "^line" also matches the lineEdit names, but QLineEdit is not a QFrame, so only the six line
    // frames are returned. Each must be a sunken horizontal line.
    for (const QFrame *line : window->centralWidget()->findChildren<QFrame *>(QRegularExpression("^line"))) {
        QCOMPARE(line->frameShape(), QFrame::HLine);
        QCOMPARE(line->frameShadow(), QFrame::Sunken);
    }
    // The 17 spacers counted in the expected tree; spacerCount also reaches those inside the group
    // boxes.
    QCOMPARE(spacerCount(window->centralWidget()->layout()), 17);
    // findChild searches recursively, so no menu bar or status bar exists anywhere in the window.
    QVERIFY(!window->findChild<QMenuBar *>());
    QVERIFY(!window->findChild<QStatusBar *>());
}

void TestMainWindow::sizesFontsAndStyles()
{
    // A pair of minimum and maximum width; equal values mean a fixed width.
    const auto width = [this](const char *name) {
        const QWidget *widget = find(name);
        return qMakePair(widget->minimumWidth(), widget->maximumWidth());
    };
    for (const char *name : {"lineEdit", "lineEdit_2"})
        QCOMPARE(width(name), qMakePair(150, 150));
    for (const char *name : {"lineEdit_12", "lineEdit_13", "lineEdit_14"})
        QCOMPARE(width(name), qMakePair(90, 90));
    // These fields have a minimum width but no maximum, so they may grow with the layout.
    for (const char *name : {"lineEdit_3", "lineEdit_8", "lineEdit_9"})
        QCOMPARE(width(name), qMakePair(100, QWIDGETSIZE_MAX));
    for (const char *name : {"lineEdit_4", "lineEdit_5", "lineEdit_6", "lineEdit_7", "lineEdit_10", "lineEdit_11"})
        QCOMPARE(width(name), qMakePair(60, QWIDGETSIZE_MAX));
    // lineEdit has a fixed width, but its height stays free.
    QCOMPARE(find("lineEdit")->maximumHeight(), QWIDGETSIZE_MAX);

    const QString grey = "background-color: rgb(171, 171, 171);";
    QCOMPARE(find("lineEdit_10")->styleSheet(), grey);
    QCOMPARE(find("lineEdit_11")->styleSheet(), grey);
    // The green style is the grey one plus two more declarations, each on its own line.
    const QString green = grey + "\nfont: 12pt \"MS Shell Dlg 2\";\ncolor: rgb(0, 170, 0);";
    // The length pins the literal down: 37 characters of grey, 29 for the font line with its
    // newline, and 23 for the colour line, 89 in all.
    QCOMPARE(green.size(), 89);
    QCOMPARE(find("lineEdit_4")->styleSheet(), green);

    for (const char *name : {"pushButton", "pushButton_2"}) {
        const QFont font = find(name)->font();
        QCOMPARE(font.pointSize(), 10);
        // A weight of 75 is QFont::Bold in Qt 5.
        QCOMPARE(font.weight(), 75);
    }
    // No other widget is given a font of its own; A's 12 points come from its style sheet.
    for (const QWidget *widget :
         window->findChildren<QWidget *>(QRegularExpression("^(?!pushButton$|pushButton_2$)."))) {
        // lineEdit_4 is also left out of this check. The pattern already skips pushButton,
        // pushButton_2 and unnamed widgets, because it needs at least one character.
        if (widget->objectName() != QLatin1String("lineEdit_4"))
            QVERIFY2(!widget->testAttribute(Qt::WA_SetFont), qPrintable(widget->objectName()));
    }
}

void TestMainWindow::ownMethods()
{
    // Read from the static meta-object, so nothing here depends on the shown window.
    const QMetaObject &meta = MainWindow::staticMetaObject;
    QCOMPARE(meta.className(), "MainWindow");
    // The direct base class must be QMainWindow itself.
    QCOMPARE(meta.superClass(), &QMainWindow::staticMetaObject);
    // An equal count and offset mean MainWindow declares no properties of its own.
    QCOMPARE(meta.propertyCount(), meta.propertyOffset());

    // Every own method is a private slot, listed in declaration order. setLanguage is among them,
    // which is why languageCaptions can call it by name through invokeMethod.
    const QByteArrayList expected = {
        "on_pushButton_clicked()",
        "on_pushButton_2_clicked()",
        "on_pushButton_5_clicked()",
        "on_pushButton_4_clicked()",
        "on_checkBox_stateChanged(int)",
        "on_lineEdit_textChanged(QString)",
        "on_checkBox_clicked(bool)",
        "on_lineEdit_4_textChanged(QString)",
        "on_lineEdit_5_textChanged(QString)",
        "on_lineEdit_6_textChanged(QString)",
        "on_lineEdit_7_textChanged(QString)",
        "on_pushButton_3_clicked()",
        "setLanguage(uchar)",
    };
    QByteArrayList own;
    // Starting at methodOffset skips everything inherited from QMainWindow and its bases.
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod method = meta.method(i);
        QCOMPARE(method.methodType(), QMetaMethod::Slot);
        QCOMPARE(method.access(), QMetaMethod::Private);
        own << method.methodSignature();
    }
    QCOMPARE(own, expected);

    // Casting by class name must give the object itself for its own class and the QMainWindow
    // subobject for the base.
    QCOMPARE(window->qt_metacast("MainWindow"), static_cast<void *>(window.data()));
    QCOMPARE(window->qt_metacast("QMainWindow"), static_cast<void *>(static_cast<QMainWindow *>(window.data())));
}

void TestMainWindow::validatorsBelongToTheirFields()
{
    // Created in this order, one per field, each owned by the window.
    const QStringList fields = {"lineEdit",   "lineEdit_4",  "lineEdit_5",  "lineEdit_6",  "lineEdit_7",
                                "lineEdit_9", "lineEdit_15", "lineEdit_12", "lineEdit_13", "lineEdit_14",
                                "lineEdit_2", "lineEdit_3",  "lineEdit_8"};
    // Direct children come back in creation order, which is why index i is paired with fields[i].
    // FindDirectChildrenOnly keeps out any validator owned by another object.
    const QList<QValidator *> validators = window->findChildren<QValidator *>(QString(), Qt::FindDirectChildrenOnly);
    QCOMPARE(validators.size(), fields.size());
    // Each field must hold exactly the validator created for it, so no two fields share one.
    for (int i = 0; i < fields.size(); ++i)
        QCOMPARE(edit(fields[i])->validator(), validators[i]);
    // The last three entries, for lineEdit_2, lineEdit_3 and lineEdit_8, are pattern validators.
    // Case sensitivity is why the typing rows see lower case refused.
    for (int i = 10; i < fields.size(); ++i) {
        auto *pattern = qobject_cast<QRegExpValidator *>(validators[i]);
        QVERIFY(pattern);
        QCOMPARE(pattern->regExp().caseSensitivity(), Qt::CaseSensitive);
    }
}

void TestMainWindow::textFieldsAdmitWhatTheTableAdmits_data()
{
    // Pairs each text field of the table with the line edit the window shows it in.
    QTest::addColumn<Field>("field");
    QTest::addColumn<QString>("name");

    QTest::newRow("name") << Field::Name << "lineEdit_2";
    QTest::newRow("call sign") << Field::CallSign << "lineEdit_3";
    QTest::newRow("vendor ID") << Field::VendorId << "lineEdit_8";
}

// The command line checks a text against the field table; the window has patterns of its own
// (the name's a reversed range that only QRegExp reads). Both must admit the same.
void TestMainWindow::textFieldsAdmitWhatTheTableAdmits()
{
    QFETCH(Field, field);
    QFETCH(QString, name);

    // The table row gives the field's maximum length, the record member it fills, and the admits
    // check the command line uses.
    const FieldRow &row = fieldRow(field);
    QLineEdit *line = edit(name);
    // Both sides must also cut off at the same length.
    QCOMPARE(line->maxLength(), row.maxLength);
    // Tries all 257 single-character texts from U+0000 to U+0100. A ushort counter reaches 0x101
    // without wrapping, so the loop ends.
    for (ushort code = 0; code <= 0x100; ++code) {
        QString text(1, QChar(code));
        int position = 0;
        ConfigRecord record;
        // row.text points to a QString member of ConfigRecord. Only that member of an otherwise
        // default record is set before row.admits judges it.
        record.*row.text = text;
        // Only Acceptable counts as admitted; Intermediate counts the same as Invalid. A failure
        // names the code point as four hex digits, such as U+0061.
        QVERIFY2((line->validator()->validate(text, position) == QValidator::Acceptable) == row.admits(record),
                 qPrintable(QString("U+%1").arg(code, 4, 16, QLatin1Char('0'))));
    }
}

void TestMainWindow::typing_data()
{
    // Each row gives the text set before typing, the keystrokes sent, and the text the field must
    // end with.
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("result");

    QTest::newRow("MMSI: nine digits") << "lineEdit"
                                       << ""
                                       << "999999999"
                                       << "999999999";
    QTest::newRow("MMSI: letters and minus refused") << "lineEdit"
                                                     << ""
                                                     << "-12ab3"
                                                     << "123";
    QTest::newRow("MMSI: a tenth digit refused") << "lineEdit"
                                                 << ""
                                                 << "1234567890"
                                                 << "123456789";

    // The whole band 0x20 to 0x5F, in pieces that fit the 20-character name.
    for (char first = 0x20; first <= 0x5f; first += 20) {
        // Collects up to 20 consecutive characters from first. first takes 0x20, 0x34, 0x48 and
        // 0x5C, giving bands of 20, 20, 20 and 4 characters, 64 in all, up to 0x5F.
        QString band;
        for (char c = first; c <= 0x5f && band.size() < 20; ++c)
            band += QLatin1Char(c);
        // Names each row after its start, for example "name: band from 0x34".
        const QByteArray name = "name: band from 0x" + QByteArray::number(first, 16);
        QTest::newRow(name.constData()) << "lineEdit_2"
                                        << "" << band << band;
    }
    // Lower-case keystrokes are dropped one by one, so "aBcD" leaves "BD".
    QTest::newRow("name: lower case refused") << "lineEdit_2"
                                              << ""
                                              << "aBcD"
                                              << "BD";
    QTest::newRow("name: grave accent and braces refused") << "lineEdit_2"
                                                           << ""
                                                           << "A`{B}|~"
                                                           << "AB";
    // Each character is sent as its own keystroke, so only the Z gets through.
    QTest::newRow("name: non-ASCII refused") << "lineEdit_2"
                                             << ""
                                             << "ÄÖZ"
                                             << "Z";
    // The maximum length of 20 cuts off the last six letters.
    QTest::newRow("name: stops at 20") << "lineEdit_2"
                                       << ""
                                       << "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                       << "ABCDEFGHIJKLMNOPQRST";

    QTest::newRow("call sign: letters and digits") << "lineEdit_3"
                                                   << ""
                                                   << "AB12CD3"
                                                   << "AB12CD3";
    QTest::newRow("call sign: space and lower case refused") << "lineEdit_3"
                                                             << ""
                                                             << "A b-1"
                                                             << "A1";
    QTest::newRow("call sign: stops at 7") << "lineEdit_3"
                                           << ""
                                           << "ABCDEFGHI"
                                           << "ABCDEFG";

    QTest::newRow("manufacturer: three letters") << "lineEdit_8"
                                                 << ""
                                                 << "QVX"
                                                 << "QVX";
    QTest::newRow("manufacturer: digits refused") << "lineEdit_8"
                                                  << ""
                                                  << "Q1V"
                                                  << "QV";
    QTest::newRow("manufacturer: stops at 3") << "lineEdit_8"
                                              << ""
                                              << "ABCD"
                                              << "ABC";

    QTest::newRow("serial: top") << "lineEdit_9"
                                 << ""
                                 << "1048575"
                                 << "1048575";
    // Seven digits are no more than the top has: the validator lets the text stand.
    QTest::newRow("serial: above top stands") << "lineEdit_9"
                                              << ""
                                              << "9999999"
                                              << "9999999";
    // The x is refused and the digits stop after seven, so "12x345678" leaves "1234567".
    QTest::newRow("serial: eighth digit, letters refused") << "lineEdit_9"
                                                           << ""
                                                           << "12x345678"
                                                           << "1234567";

    // lineEdit_4 is read-only, so typing leaves its "0" unchanged.
    QTest::newRow("A: read-only") << "lineEdit_4"
                                  << "0"
                                  << "12"
                                  << "0";
    QTest::newRow("B: top") << "lineEdit_5"
                            << ""
                            << "511"
                            << "511";
    // Like the seven-digit serial, a three-digit text above 511 is left standing while the user
    // types.
    QTest::newRow("B: three digits above top stand") << "lineEdit_5"
                                                     << ""
                                                     << "600"
                                                     << "600";
    // The minus is refused and the fourth digit too, so "-1234" leaves "123".
    QTest::newRow("B: minus and a fourth digit refused") << "lineEdit_5"
                                                         << ""
                                                         << "-1234"
                                                         << "123";
    QTest::newRow("C: top") << "lineEdit_6"
                            << ""
                            << "63"
                            << "63";
    QTest::newRow("C: two digits above top stand") << "lineEdit_6"
                                                   << ""
                                                   << "99"
                                                   << "99";
    // "64" stands, as two digits above the top of 63 do, but the third digit is refused.
    QTest::newRow("C: third digit refused") << "lineEdit_6"
                                            << ""
                                            << "640"
                                            << "64";
    QTest::newRow("D: letters refused") << "lineEdit_7"
                                        << ""
                                        << "7a"
                                        << "7";
    QTest::newRow("D: third digit refused") << "lineEdit_7"
                                            << ""
                                            << "100"
                                            << "10";

    // Four fields, two rows each. addRow puts the field name into the row name.
    for (const char *field : {"lineEdit_15", "lineEdit_12", "lineEdit_13", "lineEdit_14"}) {
        QTest::addRow("%s: six digits", field) << field << ""
                                               << "012345"
                                               << "012345";
        // The letter is refused and input stops at six digits, so "1a234567" leaves "123456".
        QTest::addRow("%s: seventh digit, letters refused", field) << field << ""
                                                                   << "1a234567"
                                                                   << "123456";
    }
}

void TestMainWindow::typing()
{
    QFETCH(QString, field);
    QFETCH(QString, start);
    QFETCH(QString, typed);
    QFETCH(QString, result);

    // Checking groupBox_2 enables its fields, so keystrokes reach them.
    find<QGroupBox>("groupBox_2")->setChecked(true);
    QLineEdit *edit = this->edit(field);
    // The start text is set directly and not typed, so only the keystrokes below go through the
    // validator.
    edit->setText(start);
    QTest::keyClicks(edit, typed);
    QCOMPARE(edit->text(), result);

    // Only for fields in Password echo mode. The display must have one character per digit and
    // must contain none of the digits themselves.
    if (edit->echoMode() == QLineEdit::Password) {
        // The digits never show.
        QCOMPARE(edit->displayText().size(), result.size());
        QVERIFY(std::none_of(result.begin(), result.end(), [&](QChar c) { return edit->displayText().contains(c); }));
    }
}

void TestMainWindow::extendedFieldsLockedWhileGroupUnchecked()
{
    // The window must be active for focus to move at all; otherwise hasFocus would be false for
    // every field whether locked or not.
    QApplication::setActiveWindow(window.data());
    QVERIFY(QTest::qWaitForWindowActive(window.data()));
    auto *group = find<QGroupBox>("groupBox_2");

    // Matches lineEdit_3 to lineEdit_11 (nine fields) and comboBox_2 and comboBox_3, 11 in all.
    const QList<QWidget *> fields = group->findChildren<QWidget *>(QRegularExpression("^(lineEdit|comboBox)"));
    QCOMPARE(fields.size(), 11);
    for (QWidget *field : fields) {
        // A disabled widget does not take focus, so the check after this shows each field is
        // locked.
        field->setFocus();
        QVERIFY2(!field->hasFocus(), qPrintable(field->objectName()));
        // Keys and arrows sent to a disabled field change nothing, as the checks after the loop
        // confirm.
        QTest::keyClicks(field, "7");
        QTest::keyClick(field, Qt::Key_Down);
    }
    // Values stay and show.
    QCOMPARE(edit("lineEdit_3")->text(), QString("BO12345"));
    QCOMPARE(edit("lineEdit_5")->text(), QString("0"));
    QCOMPARE(find<QComboBox>("comboBox_2")->currentIndex(), 0);
    QCOMPARE(find<QComboBox>("comboBox_3")->currentIndex(), 0);
    QVERIFY(edit("lineEdit_3")->isVisible());

    // Once the group is checked, the same field takes focus. The earlier refusals therefore came
    // from the unchecked group.
    group->setChecked(true);
    edit("lineEdit_5")->setFocus();
    QVERIFY(edit("lineEdit_5")->hasFocus());
}

void TestMainWindow::languageCaptions_data()
{
    // Each row holds the caption after one press and after a second press.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("chinese");

    // "chinese" is what a switch back sets: four labels differ from the start captions.
    const auto row = [](const char *name, const QString &english, const QString &chinese) {
        QTest::newRow(name) << name << english << chinese;
    };
    row("MainWindow", "Tidemark V1.7", "Tidemark V1.7");
    // The language button shows the name of the other language.
    row("pushButton_3", "<中文>", "<ENGLISH>");
    row("groupBox", "Basic information", "基本信息");
    row("label", "MMSI：", "MMSI：");
    row("label_2", spaced("Name:", 2), "船名 ：");
    // After a switch back, label_3 ends in an ASCII colon, not the full-width one it starts with.
    row("label_3", "TX Timer:", "重复发射间隔:");
    row("groupBox_2", "Extended information", "扩展信息");
    row("label_4", "ShipAndCargo:", "船舶货物类型：");
    row("label_5", "CallSign：", "呼号：");
    row("label_10", "VendorId：", "制造商ID：");
    row("label_12", "VendorMode：", "单位模式码：");
    row("label_11", "VendorNum：", "单位序列号：");
    row("label_6", "Reference point A(m):", "天线位置参考点A(m):");
    row("label_7", "Reference point B(m):", "天线位置参考点B(m):");
    row("label_8", "Reference point C(m):", "天线位置参考点C(m):");
    row("label_9", "Reference point D(m):", "天线位置参考点D(m):");
    row("label_13", spaced("Ship length(A+B)(m):", 1), "船舶长度(A+B)(m):");
    row("label_14", spaced("Ship width(m):", 12), "船舶宽度(C+D)(m):");
    row("checkBox", "Production mode", "量产模式");
    row("pushButton", "Read", "读取");
    row("pushButton_2", "Write", "写入");
    row("pushButton_4", "Set PSW", "修改密码");
    row("pushButton_5", "CLR PSW", "清空密码");
    // label_15, label_16 and label_18 come back with two trailing spaces. At start, label_15 and
    // label_16 have seven and label_18 none; with label_3 these are the four that differ.
    row("label_15", spaced("Old PSW:", 4), spaced("原密码：", 2));
    row("label_16", spaced("New PSW:", 4), spaced("新密码：", 2));
    row("label_17", spaced("New PSW2:", 6), "确认新密码：");
    row("label_18", spaced("Check PSW:", 2), spaced("读写密码验证：", 2));
    row("groupBox_3", "Password Config", "密码设定");
}

void TestMainWindow::languageCaptions()
{
    QFETCH(QString, name);
    QFETCH(QString, english);
    QFETCH(QString, chinese);

    // One press gives English and a second press gives the switch-back captions.
    pressLanguageButton(1);
    QCOMPARE(caption(find(name)), english);
    pressLanguageButton(1);
    QCOMPARE(caption(find(name)), chinese);

    // Any language value other than 0 is English, also when set through the meta-object.
    QVERIFY(QMetaObject::invokeMethod(window.data(), "setLanguage", Q_ARG(uchar, 2)));
    // Value 2 leads to the same English captions as a press.
    QCOMPARE(caption(find(name)), english);
}

void TestMainWindow::languageIntervalLists()
{
    // The item texts are replaced, not added to: the list after each press is exactly the one for
    // that language.
    auto *interval = find<QComboBox>("comboBox");
    pressLanguageButton(1);
    QCOMPARE(items(interval), intervalsEnglish);
    pressLanguageButton(1);
    QCOMPARE(items(interval), intervalsChinese);
}

void TestMainWindow::languageKeepsInterval_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("english");

    // Pairs a selection index with its English text; -1 is no selection, which shows an empty
    // text.
    QTest::newRow("start, 2 minutes") << 3 << "2min";
    QTest::newRow("4 minutes 30") << 8 << "4m30s";
    QTest::newRow("first") << 0 << "30s";
    QTest::newRow("last") << 19 << "10min";
    QTest::newRow("no selection") << -1 << "";
}

void TestMainWindow::languageKeepsInterval()
{
    QFETCH(int, index);
    QFETCH(QString, english);

    auto *interval = find<QComboBox>("comboBox");
    // An index of -1 clears the selection.
    interval->setCurrentIndex(index);
    pressLanguageButton(1);
    // The selected index survives the replacement of the item texts in both directions.
    QCOMPARE(interval->currentIndex(), index);
    QCOMPARE(interval->currentText(), english);
    pressLanguageButton(1);
    QCOMPARE(interval->currentIndex(), index);
    // The Chinese text is taken from the list at the same index, and is empty when nothing is
    // selected.
    QCOMPARE(interval->currentText(), index < 0 ? QString() : intervalsChinese[index]);
}

void TestMainWindow::languageLeavesFormState()
{
    // Checking the group first lets lineEdit_3 and lineEdit_5 accept the typed text.
    find<QGroupBox>("groupBox_2")->setChecked(true);
    enter(edit("lineEdit"), "412345678");
    enter(edit("lineEdit_3"), "CALL1");
    enter(edit("lineEdit_5"), "42");
    enter(edit("lineEdit_15"), "123456");
    // Combo and progress values are set directly, since only their survival across a switch
    // matters here.
    find<QComboBox>("comboBox_2")->setCurrentIndex(30);
    find<QComboBox>("comboBox_3")->setCurrentIndex(7);
    find<QProgressBar>("progressBar")->setValue(50);
    // Production mode is turned on last. It copies the MMSI into lineEdit_2 and disables
    // lineEdit_2 and groupBox_2, as the checks below show.
    QTest::mouseClick(find<QCheckBox>("checkBox"), Qt::LeftButton);

    // One line per named widget, built from its name, whether it is enabled, and the value its
    // kind carries: text, index, checked state or bar value. The "." pattern skips unnamed
    // widgets.
    const auto snapshot = [this] {
        QStringList state;
        for (const QWidget *widget : window->findChildren<QWidget *>(QRegularExpression("."))) {
            QString line = widget->objectName() + (widget->isEnabled() ? " enabled" : " disabled");
            if (auto *edit = qobject_cast<const QLineEdit *>(widget))
                line += " " + edit->text();
            if (auto *box = qobject_cast<const QComboBox *>(widget))
                line += " #" + QString::number(box->currentIndex());
            if (auto *button = qobject_cast<const QAbstractButton *>(widget))
                line += button->isChecked() ? " checked" : "";
            // QGroupBox is not a QAbstractButton, so its checked state needs its own line.
            if (auto *group = qobject_cast<const QGroupBox *>(widget))
                line += group->isChecked() ? " checked" : "";
            if (auto *bar = qobject_cast<const QProgressBar *>(widget))
                line += " " + QString::number(bar->value());
            state << line;
        }
        return state;
    };
    const QStringList before = snapshot();
    // These lines show production mode at work: the name holds the MMSI while disabled, and the
    // group stays checked though disabled.
    QVERIFY(before.contains("checkBox enabled checked"));
    QVERIFY(before.contains("lineEdit_2 disabled 412345678"));
    QVERIFY(before.contains("groupBox_2 disabled checked"));

    pressLanguageButton(1);
    // findChildren returns the widgets in a stable order, so the snapshots can be compared line
    // for line.
    QCOMPARE(snapshot(), before);
    pressLanguageButton(1);
    QCOMPARE(snapshot(), before);
}

void TestMainWindow::messageBoxesFollowLanguage_data()
{
    QTest::addColumn<int>("presses");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");

    // Title and text of the box for each number of presses; two presses are back to Chinese.
    QTest::newRow("start") << 0 << "错误"
                           << "两次输入的新密码不一致!";
    QTest::newRow("one press") << 1 << "Fail"
                               << "The PSW1 not the same as PSW2 !";
    QTest::newRow("two presses") << 2 << "错误"
                                 << "两次输入的新密码不一致!";
}

void TestMainWindow::messageBoxesFollowLanguage()
{
    QFETCH(int, presses);
    QFETCH(QString, title);
    QFETCH(QString, text);

    // Two different new passwords: the window answers at once, without any port, in its language.
    pressLanguageButton(presses);
    // The new password and its confirmation differ, "1" against "2".
    enter(edit("lineEdit_13"), "1");
    enter(edit("lineEdit_14"), "2");
    // Collects the message boxes the click raises, which are read back as title and text.
    MessageBoxCatcher catcher;
    QTest::mouseClick(find<QPushButton>("pushButton_4"), Qt::LeftButton);
    // Exactly one box: the mismatch is reported once.
    QCOMPARE(catcher.boxes.size(), 1);
    QCOMPARE(catcher.boxes[0].title, title);
    QCOMPARE(catcher.boxes[0].text, text);
}

void TestMainWindow::productionMode()
{
    QLineEdit *mmsi = edit("lineEdit");
    QLineEdit *name = edit("lineEdit_2");
    auto *extended = find<QGroupBox>("groupBox_2");
    auto *production = find<QCheckBox>("checkBox");

    // Typing in the MMSI leaves the name alone while production mode is off.
    QTest::keyClicks(mmsi, "0");
    // With production mode off, the MMSI keystroke leaves the name at its start value.
    QCOMPARE(name->text(), QString("QV0000001"));
    // Erasing the typed 0 brings the MMSI back to "1234567" before the mode is switched.
    QTest::keyClick(mmsi, Qt::Key_Backspace);

    QTest::mouseClick(production, Qt::LeftButton);
    QVERIFY(production->isChecked());
    // Switching the mode on copies the MMSI into the name at once, before any further typing.
    QCOMPARE(name->text(), QString("1234567"));
    QVERIFY(!name->isEnabled());
    QVERIFY(!extended->isEnabled());

    // The name follows every keystroke, down to an empty MMSI.
    QTest::keyClicks(mmsi, "8");
    // The appended digit reaches the name too.
    QCOMPARE(name->text(), QString("12345678"));
    // Eight backspaces take the MMSI from eight characters to none. The name matches it after
    // each, down to length 0.
    for (int left = 7; left >= 0; --left) {
        QTest::keyClick(mmsi, Qt::Key_Backspace);
        QCOMPARE(name->text(), mmsi->text());
        QCOMPARE(name->text().size(), left);
    }
    QTest::keyClicks(mmsi, "987");
    QCOMPARE(name->text(), QString("987"));

    QTest::mouseClick(production, Qt::LeftButton);
    QVERIFY(!production->isChecked());
    // Switching off leaves the last copy in the name and enables name and group again.
    QCOMPARE(name->text(), QString("987"));
    QVERIFY(name->isEnabled());
    QVERIFY(extended->isEnabled());
    QTest::keyClicks(mmsi, "6");
    // The MMSI no longer drives the name: typing 6 there leaves the name at "987".
    QCOMPARE(name->text(), QString("987"));
    // The name, enabled again, takes the user's own typing.
    QTest::keyClicks(name, "X");
    QCOMPARE(name->text(), QString("987X"));
}

void TestMainWindow::productionModeLeavesUncheckedGroupFieldsDisabled()
{
    // Switching production mode off enables the group, not the fields that its own check box governs.
    auto *production = find<QCheckBox>("checkBox");
    // Two clicks turn production mode on and off while groupBox_2 is still unchecked.
    QTest::mouseClick(production, Qt::LeftButton);
    QTest::mouseClick(production, Qt::LeftButton);
    QVERIFY(find("groupBox_2")->isEnabled());
    // An unchecked checkable group box keeps its children disabled even when the box itself is
    // enabled.
    QVERIFY(!find("lineEdit_3")->isEnabled());
    QVERIFY(!find("comboBox_2")->isEnabled());

    // With the group checked, production mode still disables lineEdit_3, and switching it off
    // enables the field again.
    find<QGroupBox>("groupBox_2")->setChecked(true);
    QTest::mouseClick(production, Qt::LeftButton);
    QVERIFY(!find("lineEdit_3")->isEnabled());
    QTest::mouseClick(production, Qt::LeftButton);
    QVERIFY(find("lineEdit_3")->isEnabled());
}

void TestMainWindow::totals_data()
{
    // Each step is a field name and the text to enter, applied in order; the text after "=" may be
    // empty.
    QTest::addColumn<QStringList>("steps"); // "field=text", in order
    QTest::addColumn<QString>("length");
    QTest::addColumn<QString>("width");

    // Length is lineEdit_4 plus lineEdit_5, and width is lineEdit_6 plus lineEdit_7; here 0 + 120
    // gives 120.
    QTest::newRow("B 120 with A 0") << QStringList{"lineEdit_5=120"} << "120"
                                    << "0";
    // An emptied lineEdit_5 counts as 0, so the length falls back to lineEdit_4's 0.
    QTest::newRow("B cleared leaves A") << QStringList{"lineEdit_5=120", "lineEdit_5="} << "0"
                                        << "0";
    // Order does not matter: 10 + 20 gives 30 whether the read-only lineEdit_4 is set first or
    // last.
    QTest::newRow("A set by a read, then B") << QStringList{"lineEdit_4=10", "lineEdit_5=20"} << "30"
                                             << "0";
    QTest::newRow("B, then A set by a read") << QStringList{"lineEdit_5=20", "lineEdit_4=10"} << "30"
                                             << "0";
    QTest::newRow("B cleared after A") << QStringList{"lineEdit_4=10", "lineEdit_5=20", "lineEdit_5="} << "10"
                                       << "0";
    QTest::newRow("C 5, D 7") << QStringList{"lineEdit_6=5", "lineEdit_7=7"} << "0"
                              << "12";
    QTest::newRow("D emptied") << QStringList{"lineEdit_6=5", "lineEdit_7=7", "lineEdit_7="} << "0"
                               << "5";
    QTest::newRow("C emptied") << QStringList{"lineEdit_6=5", "lineEdit_7=7", "lineEdit_6="} << "0"
                               << "7";
    // The top values give 511 + 511 = 1022 and 63 + 63 = 126.
    QTest::newRow("largest") << QStringList{"lineEdit_4=511", "lineEdit_5=511", "lineEdit_6=63", "lineEdit_7=63"}
                             << "1022"
                             << "126";
    // Texts standing above the top are added as they are: 511 + 999 = 1510 and 99 + 99 = 198.
    QTest::newRow("texts that stand above the top")
        << QStringList{"lineEdit_4=511", "lineEdit_5=999", "lineEdit_6=99", "lineEdit_7=99"} << "1510"
        << "198";
    // A lineEdit_4 text that is not a number counts as 0, so the length is just lineEdit_5's 5.
    QTest::newRow("A not a number counts as 0") << QStringList{"lineEdit_4=x1", "lineEdit_5=5"} << "5"
                                                << "0";
}

void TestMainWindow::totals()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, length);
    QFETCH(QString, width);

    // The group is checked so the editable fields accept typing.
    find<QGroupBox>("groupBox_2")->setChecked(true);
    for (const QString &step : steps) {
        // A step such as "lineEdit_5=" splits into the name and an empty text, so enter clears the
        // field.
        const QStringList parts = step.split(QLatin1Char('='));
        enter(edit(parts[0]), parts[1]);
    }
    // lineEdit_10 holds the length total and lineEdit_11 the width total.
    QCOMPARE(edit("lineEdit_10")->text(), length);
    QCOMPARE(edit("lineEdit_11")->text(), width);
}

// QTEST_MAIN creates the full application object that widgets need.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
