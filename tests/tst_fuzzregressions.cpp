// Replays every input under fuzz/seeds and fuzz/regressions through the checks of the fuzz
// target it belongs to, so that an input that once broke the protocol code keeps being tried
// by the ordinary test run, with no clang or libFuzzer needed.

#include "../fuzz/harness.h"

#include <QDirIterator>
#include <QLoggingCategory>
#include <QtTest>

class TestFuzzRegressions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void replay_data();
    void replay();
};

void TestFuzzRegressions::initTestCase()
{
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
}

void TestFuzzRegressions::replay_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("path");

    const QString fuzzDir = QFINDTESTDATA("../fuzz");
    QVERIFY2(!fuzzDir.isEmpty(), "the fuzz directory of the source tree");
    for (const QString kind : {"seeds", "regressions"}) {
        for (const QString target : {"fuzz_decode", "fuzz_roundtrip"}) {
            QDirIterator files(fuzzDir + '/' + kind + '/' + target, QDir::Files);
            while (files.hasNext()) {
                const QString path = files.next();
                QTest::addRow("%s/%s/%s", qPrintable(kind), qPrintable(target), qPrintable(files.fileName()))
                    << target << path;
            }
        }
    }
}

void TestFuzzRegressions::replay()
{
    QFETCH(QString, target);
    QFETCH(QString, path);

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray input = file.readAll();
    const QString problem =
        target == QLatin1String("fuzz_decode") ? FuzzHarness::checkDecode(input) : FuzzHarness::checkRoundTrip(input);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

QTEST_GUILESS_MAIN(TestFuzzRegressions)
#include "tst_fuzzregressions.moc"
