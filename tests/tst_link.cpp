// The links the command-line tool and the station talk through: one fixed port (PortLink) with
// the reason it cannot be opened, and the search over every port at once (SearchLink). Real
// QSerialPorts on pseudo-terminals, simulated locators in-process; only ports a test made are
// searched.

#include "operations/locator.h"
#include "serial/link.h"
#include "serial/portlink.h"
#include "serial/searchlink.h"
#include "serial/serial.h"
#include "support/records.h"
#include "tools/sim/simlocator.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const QString PasswordCheck = QStringLiteral("59014206303030303030"); // password 000000
const QString Password = QStringLiteral("95");
const QString Read = QStringLiteral("5140");
const QString Config = QStringLiteral("25");
const QString False = QStringLiteral("FALSE");

QString elapsedText(const QElapsedTimer &clock)
{
    return QString::number(clock.elapsed()) + QStringLiteral(" ms");
}

// A set of simulated locators on pseudo-terminals, each set up from one letter:
//   L a locator, S silent, W answers with the wrong first byte, B babbles without end,
//   X a path that does not exist (no simulator behind it).
struct Bench
{
    explicit Bench(const QString &letters)
    {
        for (const QChar letter : letters) {
            if (letter == QLatin1Char('X')) {
                sims.push_back(nullptr);
                ports << QStringLiteral("/dev/tidemark-missing-%1").arg(ports.size());
                continue;
            }
            auto sim = std::make_unique<SimLocator>();
            if (letter == QLatin1Char('S'))
                sim->setFault(SimLocator::Fault::Silent);
            else if (letter == QLatin1Char('W'))
                sim->setFault(SimLocator::Fault::WrongFirstByte, 0x25);
            else if (letter == QLatin1Char('B'))
                sim->setFault(SimLocator::Fault::EndlessStream, 0, 20);
            ports << sim->portName();
            sims.push_back(std::move(sim));
        }
    }

    int commands(int index) const { return sims[size_t(index)] ? sims[size_t(index)]->commandCount() : 0; }

    std::vector<std::unique_ptr<SimLocator>> sims;
    QStringList ports;
};

} // namespace

Q_DECLARE_METATYPE(PortError)

char *toString(PortError reason)
{
    return qstrdup(portErrorText(reason).english);
}

class TestLink : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { Serial::setPortLister({}); }

    void openErrors_data();
    void openErrors();
    void permissionDenied();
    void portExchanges_data();
    void portExchanges();
    void vanishedDeviceAndItsReturn();
    void searchFindsTheLocator_data();
    void searchFindsTheLocator();
    void searchKeepsThePort_data();
    void searchKeepsThePort();
    void searchTakesTheSerialPortList();
    void cancelEndsTheExchange_data();
    void cancelEndsTheExchange();
    void locatorOverEachLink_data();
    void locatorOverEachLink();
};

void TestLink::openErrors_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<PortError>("reason");

    QTest::newRow("missing path") << "missing" << PortError::NoSuchFile;
    // A hot-plug link whose unit is gone.
    QTest::newRow("dangling link") << "dangling" << PortError::NoSuchFile;
    QTest::newRow("directory") << "directory" << PortError::NotATerminal;
    QTest::newRow("regular file") << "file" << PortError::NotATerminal;
    QTest::newRow("/dev/null") << "null" << PortError::NotATerminal;
    // Opening a FIFO without O_NONBLOCK would wait for a writer forever.
    QTest::newRow("fifo") << "fifo" << PortError::NotATerminal;
    QTest::newRow("held by another QSerialPort") << "busy" << PortError::Busy;
}

void TestLink::openErrors()
{
    QFETCH(QString, kind);
    QFETCH(PortError, reason);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    SimLocator sim;
    QSerialPort holder;
    QString path = dir.filePath(QStringLiteral("port"));
    if (kind == QLatin1String("dangling")) {
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("gone")), path));
    } else if (kind == QLatin1String("directory")) {
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("port")));
    } else if (kind == QLatin1String("file")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("59014206");
    } else if (kind == QLatin1String("null")) {
        path = QStringLiteral("/dev/null");
    } else if (kind == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == QLatin1String("busy")) {
        path = sim.portName();
        holder.setPortName(path);
        QVERIFY2(holder.open(QIODevice::ReadWrite), qPrintable(holder.errorString()));
    }

    PortLink link(path);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!link.open());
    QVERIFY(!link.isOpen());
    QCOMPARE(link.error().reason, reason);
    QCOMPARE(link.error().port, path);
    QVERIFY2(link.error().englishText().startsWith(path + QLatin1String(": ")), qPrintable(link.error().englishText()));

    // An exchange reports the same reason at once and sends nothing.
    QCOMPARE(link.exchange(PasswordCheck, 3, Password), False);
    QCOMPARE(link.error().reason, reason);
    QVERIFY2(clock.elapsed() < 500, qPrintable(elapsedText(clock)));
    QCOMPARE(sim.commandCount(), 0);
    if (holder.isOpen())
        holder.close();
}

void TestLink::permissionDenied()
{
    if (::geteuid() == 0)
        QSKIP("root opens any port; permission denied needs an ordinary user");
    SimLocator sim;
    QCOMPARE(::chmod(QFile::encodeName(sim.portName()).constData(), 0), 0);
    PortLink link(sim.portName());
    QVERIFY(!link.open());
    QCOMPARE(link.error().reason, PortError::PermissionDenied);
    QVERIFY(link.error().englishText().contains(QLatin1String("dialout")));
}

void TestLink::portExchanges_data()
{
    QTest::addColumn<SimLocator::Fault>("fault");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<PortError>("reason");
    QTest::addColumn<int>("sends");
    QTest::addColumn<int>("minMs");
    QTest::addColumn<int>("maxMs");

    QTest::newRow("answer") << SimLocator::Fault::None << 0 << "950020" << PortError::None << 1 << 95 << 900;
    QTest::newRow("answer to the second send")
        << SimLocator::Fault::AnswerAfterSends << 2 << "950020" << PortError::None << 2 << 1050 << 1900;
    // Three sends, each waited for its full second.
    QTest::newRow("silent") << SimLocator::Fault::Silent << 0 << "FALSE" << PortError::NoAnswer << 3 << 2950 << 4500;
    // A wrong reply is an answer of sorts: not sent again.
    QTest::newRow("wrong first byte") << SimLocator::Fault::WrongFirstByte << 0x25 << "FALSE" << PortError::WrongReply
                                      << 1 << 95 << 900;
    QTest::newRow("endless stream") << SimLocator::Fault::EndlessStream << 0 << "FALSE" << PortError::Babbling << 1
                                    << Serial::WaitLimitMs - 50 << Serial::WaitLimitMs + 1000;
    // The line goes dead without a byte: the exchange ends as soon as the port says so.
    QTest::newRow("hang-up") << SimLocator::Fault::HangUp << 0 << "FALSE" << PortError::WentAway << 1 << 0 << 900;
}

void TestLink::portExchanges()
{
    QFETCH(SimLocator::Fault, fault);
    QFETCH(int, value);
    QFETCH(QString, reply);
    QFETCH(PortError, reason);
    QFETCH(int, sends);
    QFETCH(int, minMs);
    QFETCH(int, maxMs);

    SimLocator sim;
    sim.setFault(fault, value);
    PortLink link(sim.portName());
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(link.exchange(QStringLiteral("59 01 42 06 30 30 30 30 30 30"), 3, Password), reply);
    const qint64 elapsed = clock.elapsed();
    QCOMPARE(link.error().reason, reason);
    QCOMPARE(sim.commandCount(), sends);
    QCOMPARE(sim.commands().value(0), QByteArray::fromHex(PasswordCheck.toLatin1()));
    QVERIFY2(elapsed >= minMs && elapsed <= maxMs, qPrintable(elapsedText(clock)));
    QCOMPARE(link.portName(), sim.portName());

    if (reason == PortError::WentAway)
        return;
    // The port stays open for the next exchange, and what the last one left on the line is
    // not taken for its reply.
    QVERIFY(link.isOpen());
    sim.setFault(SimLocator::Fault::None);
    QCOMPARE(link.exchange(Read, 3, Config), replyHolding(sim.record()));
    QCOMPARE(link.error().reason, PortError::None);
}

void TestLink::vanishedDeviceAndItsReturn()
{
    // A unit that brings its own USB port: the link exists only while it is plugged in.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("bay1"));
    SimLocator sim;
    QVERIFY2(sim.setLink(path), qPrintable(sim.errorString()));
    QVERIFY(PortLink::present(path));

    PortLink link(path);
    QCOMPARE(link.exchange(PasswordCheck, 3, Password), QStringLiteral("950020"));

    // Pulled in the middle of a wait: the exchange ends at once, and nothing is sent again.
    sim.setFault(SimLocator::Fault::Silent);
    QTimer::singleShot(200, &sim, [&sim] { sim.unplug(); });
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(link.exchange(Read, 3, Config), False);
    QCOMPARE(link.error().reason, PortError::WentAway);
    QVERIFY2(clock.elapsed() < 900, qPrintable(elapsedText(clock)));
    QCOMPARE(sim.commandCount(), 2);
    QVERIFY(!link.isOpen());
    QVERIFY(!PortLink::present(path));

    // While it is away, the reason stays that it went away.
    QCOMPARE(link.exchange(Read, 3, Config), False);
    QCOMPARE(link.error().reason, PortError::WentAway);

    // Plugged back in on a new pseudo-terminal: the link opens the port again.
    sim.setFault(SimLocator::Fault::None);
    QVERIFY(sim.plug());
    QVERIFY(PortLink::present(path));
    QCOMPARE(link.exchange(Read, 3, Config), replyHolding(sim.record()));
    QVERIFY(link.isOpen());
}

void TestLink::searchFindsTheLocator_data()
{
    QTest::addColumn<QString>("letters");
    QTest::addColumn<int>("locator");
    QTest::addColumn<QList<PortError>>("reasons");

    using R = QList<PortError>;
    const PortError None = PortError::None;
    QTest::newRow("alone") << "L" << 0 << R{None};
    QTest::newRow("first of three") << "LSS" << 0 << R{None, None, None};
    // The case the search exists for: the window would spend six silent seconds first.
    QTest::newRow("behind two silent ports") << "SSL" << 2 << R{None, None, None};
    QTest::newRow("behind a babbling port") << "BL" << 1 << R{None, None};
    QTest::newRow("behind a wrong reply and a missing port")
        << "WXL" << 2 << R{PortError::WrongReply, PortError::NoSuchFile, None};
    QTest::newRow("absent") << "SWBX" << -1
                            << R{PortError::NoAnswer, PortError::WrongReply, PortError::Babbling,
                                 PortError::NoSuchFile};
}

void TestLink::searchFindsTheLocator()
{
    QFETCH(QString, letters);
    QFETCH(int, locator);
    QFETCH(QList<PortError>, reasons);

    Bench bench(letters);
    SearchLink link(bench.ports);
    QElapsedTimer clock;
    clock.start();
    const QString reply = link.exchange(PasswordCheck, 3, Password);
    const qint64 elapsed = clock.elapsed();

    QList<PortError> got;
    for (const LinkError &error : link.portErrors())
        got << error.reason;
    QCOMPARE(got, reasons);
    for (int i = 0; i < letters.size(); ++i)
        if (letters.at(i) != QLatin1Char('X'))
            QVERIFY2(bench.commands(i) >= 1, qPrintable(QString::number(i))); // every port heard it at once

    if (locator < 0) {
        QCOMPARE(reply, False);
        QCOMPARE(link.error().reason, PortError::NotFound);
        QCOMPARE(link.portName(), QString());
        QCOMPARE(bench.commands(0), 3); // the silent port, three sends as the window gives it
        QCOMPARE(bench.commands(1), 1); // a wrong reply earns no second send, nor does babble
        QCOMPARE(bench.commands(2), 1);
        return;
    }
    QCOMPARE(reply, QStringLiteral("950020"));
    QCOMPARE(link.error().reason, PortError::None);
    QCOMPARE(link.portName(), bench.ports.at(locator));
    QCOMPARE(bench.commands(locator), 1);
    // One exchange's time, whatever sits before the locator (a generous margin; the
    // benchmark has the real figures).
    QVERIFY2(elapsed < 2500, qPrintable(elapsedText(clock)));
}

void TestLink::searchKeepsThePort_data()
{
    QTest::addColumn<bool>("pull");

    // Falls silent: three sends on the kept port, then the search again.
    QTest::newRow("kept port falls silent") << false;
    // Goes away: the search starts at once.
    QTest::newRow("kept port goes away") << true;
}

void TestLink::searchKeepsThePort()
{
    QFETCH(bool, pull);

    Bench bench(QStringLiteral("SSL"));
    SearchLink link(bench.ports);
    QCOMPARE(link.exchange(PasswordCheck, 3, Password), QStringLiteral("950020"));
    QCOMPARE(link.portName(), bench.ports.at(2));

    // The next exchange goes to the kept port only: the silent ports hear nothing more.
    QCOMPARE(link.exchange(Read, 3, Config), replyHolding(bench.sims[2]->record()));
    QCOMPARE(bench.commands(0), 1);
    QCOMPARE(bench.commands(1), 1);
    QCOMPARE(bench.commands(2), 2);

    // The locator stops answering there and another port comes to life.
    if (pull)
        bench.sims[2]->hangUp();
    else
        bench.sims[2]->setFault(SimLocator::Fault::Silent);
    bench.sims[1]->setFault(SimLocator::Fault::None);
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(link.exchange(Read, 3, Config), replyHolding(bench.sims[1]->record()));
    QCOMPARE(link.portName(), bench.ports.at(1));
    QCOMPARE(bench.commands(1), 2);
    QCOMPARE(bench.commands(2), pull ? 2 : 6); // three on the kept port, three more in the search
    if (pull)
        QVERIFY2(clock.elapsed() < 1500, qPrintable(elapsedText(clock)));
}

void TestLink::searchTakesTheSerialPortList()
{
    // Without a list of its own, the search asks the same seam as the window, every time.
    SimLocator first;
    SimLocator second;
    QStringList ports{first.portName()};
    Serial::setPortLister([&ports] { return ports; });
    SearchLink link;
    QCOMPARE(link.exchange(PasswordCheck, 3, Password), QStringLiteral("950020"));
    QCOMPARE(link.portName(), first.portName());

    // Released, it searches again and finds the port that is listed now.
    link.release();
    QCOMPARE(link.portName(), QString());
    ports = QStringList{second.portName()};
    QCOMPARE(link.exchange(PasswordCheck, 3, Password), QStringLiteral("950020"));
    QCOMPARE(link.portName(), second.portName());

    ports.clear();
    link.release();
    QCOMPARE(link.exchange(PasswordCheck, 3, Password), False);
    QCOMPARE(link.error().reason, PortError::NoPorts);
}

void TestLink::cancelEndsTheExchange_data()
{
    QTest::addColumn<bool>("search");
    QTest::addColumn<int>("cancelAtMs"); // -1: before the exchange begins

    QTest::newRow("fixed port, during the wait") << false << 300;
    QTest::newRow("fixed port, before the exchange") << false << -1;
    QTest::newRow("search, during the wait") << true << 300;
    // Set between the first wait and the re-send that would follow it.
    QTest::newRow("search, during the second wait") << true << 1300;
}

void TestLink::cancelEndsTheExchange()
{
    QFETCH(bool, search);
    QFETCH(int, cancelAtMs);

    Bench bench(search ? QStringLiteral("SS") : QStringLiteral("S"));
    std::unique_ptr<Link> link;
    if (search)
        link = std::make_unique<SearchLink>(bench.ports);
    else
        link = std::make_unique<PortLink>(bench.ports.at(0));
    std::atomic<bool> cancelled{cancelAtMs < 0};
    link->setCancelled([&cancelled] { return cancelled.load(); });
    // Set from another thread, as a signal handler sets its flag: nothing wakes the event loop.
    QElapsedTimer clock;
    clock.start();
    std::atomic<qint64> cancelledAt{0};
    std::thread canceller;
    if (cancelAtMs >= 0)
        canceller = std::thread([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(cancelAtMs));
            cancelledAt = clock.elapsed();
            cancelled = true;
        });

    const QString reply = link->exchange(PasswordCheck, 3, Password);
    const qint64 ended = clock.elapsed();
    if (canceller.joinable())
        canceller.join();
    QCOMPARE(reply, False);
    QCOMPARE(link->error().reason, PortError::Cancelled);
    QVERIFY2(ended - cancelledAt < 300, qPrintable(elapsedText(clock)));

    // Nothing more reaches the line, not even after the silent wait would have ended.
    const int expected = cancelAtMs < 0 ? 0 : 1 + cancelAtMs / 1000;
    QTest::qWait(1200);
    for (int i = 0; i < bench.ports.size(); ++i)
        QCOMPARE(bench.commands(i), expected);
}

void TestLink::locatorOverEachLink_data()
{
    QTest::addColumn<QString>("kind");

    QTest::newRow("fixed port") << "port";
    QTest::newRow("search") << "search";
    QTest::newRow("window's search") << "serial";
}

void TestLink::locatorOverEachLink()
{
    QFETCH(QString, kind);

    // The window's search walks the silent ports one by one; give it the locator alone.
    Bench bench(kind == QLatin1String("search") ? QStringLiteral("SSL") : QStringLiteral("L"));
    SimLocator &sim = *bench.sims.back();
    sim.setPassword("246810");
    const QString port = bench.ports.last();
    Serial::setPortLister([&bench] { return bench.ports; });
    Serial serial;
    std::unique_ptr<Link> link;
    if (kind == QLatin1String("port"))
        link = std::make_unique<PortLink>(port);
    else if (kind == QLatin1String("search"))
        link = std::make_unique<SearchLink>(bench.ports);
    else
        link = std::make_unique<SerialLink>(serial);

    QElapsedTimer clock;
    clock.start();
    QCOMPARE(Locator::checkPassword(*link, QStringLiteral("246810")), Locator::Answer::Accepted);
    const std::optional<ConfigRecord> record = Locator::readRecord(*link);
    // A password check and a read, the locator behind two silent ports: about two replies' time.
    QVERIFY2(clock.elapsed() < 2500, qPrintable(elapsedText(clock)));
    QVERIFY(record.has_value());
    QVERIFY(*record == decodeReadReply(replyHolding(sim.record())));
    QCOMPARE(link->portName(), port);

    QCOMPARE(Locator::checkPassword(*link, QStringLiteral("000000")), Locator::Answer::Refused);
    QVERIFY(Locator::writeRecord(*link, *record));
    QCOMPARE(sim.recordsWritten(1).size(), 1);
}

QTEST_GUILESS_MAIN(TestLink)
#include "tst_link.moc"
