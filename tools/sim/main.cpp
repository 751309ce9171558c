// tidemark-sim: a simulated Net locator on a pseudo-terminal, for trying the tool without
// a device. Prints the terminal's path and answers until it is killed; --units plays a
// production bench with several units in a row, --link a unit with its own USB serial port.

#include "tools/sim/simlocator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTextStream>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Describes one fault command-line option: its name, the SimLocator fault it selects, the name of
// its value, and its help text.
struct FaultOption
{
    const char *name;
    SimLocator::Fault fault;
    const char *valueName; // nullptr: the option takes no value
    const char *help;
};

// main registers these options in this order and then matches them back by index, so the faults
// list and this array must stay aligned.
const FaultOption faultOptions[] = {
    {"silent", SimLocator::Fault::Silent, nullptr, "Never answer."},
    {"wrong-first-byte", SimLocator::Fault::WrongFirstByte, "hex",
     "Answer with this byte (two hex digits) in place of the reply's first byte."},
    {"truncate", SimLocator::Fault::Truncated, "n", "Send only the first <n> bytes of each reply."},
    {"chunks", SimLocator::Fault::Chunked, "size", "Send each reply in chunks of <size> bytes, --pause ms apart."},
    {"stream", SimLocator::Fault::EndlessStream, nullptr,
     "After the first command, send its reply again and again, every --pause ms (default 20), without end."},
    {"status", SimLocator::Fault::OddStatus, "hex",
     "End password replies with this status byte (two hex digits) instead of 20 or 21."},
    {"hang-up", SimLocator::Fault::HangUp, "n",
     "Send the first <n> bytes of the reply, then close the line after --pause ms (default 30) and exit."},
    {"answer-after", SimLocator::Fault::AnswerAfterSends, "n",
     "Ignore the first <n>-1 commands; answer the <n>-th and every later one."},
    {"garbage", SimLocator::Fault::Garbage, "n",
     "Answer with the right first byte followed by <n> bytes of noise (the same noise on every run)."},
};

// Names a received command for the log by its first byte. For the password commands only the
// second byte is used, so the digits never reach the log. Any other first byte is logged as a
// write, with the 42 bytes from offset 2 shown in hex.
QString describe(const QByteArray &command)
{
    switch (quint8(command.at(0))) {
    case 0x59:
        return command.at(1) == 1   ? QStringLiteral("password check")
               : command.at(1) == 2 ? QStringLiteral("clear password")
                                    : QStringLiteral("set password");
    case 0x51:
        return QStringLiteral("read configuration");
    default:
        return QStringLiteral("write configuration ") + QString::fromLatin1(command.mid(2, 42).toHex());
    }
}

// Prints the message on standard error with the program's prefix and returns 2, the status main
// exits with for every refused option.
int fail(const QString &message)
{
    QTextStream(stderr) << "tidemark-sim: " << message << '\n';
    return 2;
}

// A progress line on standard error, without the prefix.
void log(const QString &message)
{
    QTextStream(stderr) << message << '\n';
}

// SIGINT and SIGTERM end the event loop, so that the simulator is destroyed as usual and takes
// its link with it. The handler only writes a byte to a pipe; the loop reads it.
int signalPipe[2] = {-1, -1};

// Runs in signal context, so it makes only an async-signal-safe write and restores errno, which
// the write may change.
extern "C" void onSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    // The result is ignored: if the pipe is full, a byte is already waiting to wake the loop.
    [[maybe_unused]] const ssize_t put = ::write(signalPipe[1], &byte, 1);
    errno = saved;
}

// Sets up the self-pipe and the two handlers; it returns false if the pipe or either sigaction
// fails, and main then exits before the simulator exists.
bool quitOnSignals(QCoreApplication &app)
{
    if (::pipe(signalPipe) != 0)
        return false;
    // Close-on-exec keeps the pipe out of child processes; the write end is non-blocking so the
    // handler can never stall on a full pipe.
    for (int fd : signalPipe)
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    ::fcntl(signalPipe[1], F_SETFL, ::fcntl(signalPipe[1], F_GETFL) | O_NONBLOCK);
    // Parented to the application. The byte is never read, so the notifier disables itself;
    // otherwise it would fire again on every pass of the loop.
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [notifier] {
        notifier->setEnabled(false);
        QCoreApplication::quit();
    });

    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // With SA_RESTART, system calls interrupted by the signal are resumed instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    return ::sigaction(SIGINT, &action, nullptr) == 0 && ::sigaction(SIGTERM, &action, nullptr) == 0;
}

// A whole number in [minimum, maximum], or -1.
int boundedNumber(const QString &text, int minimum, int maximum)
{
    // Text that does not parse and a value out of range both give -1; for example, "0" with a
    // minimum of 1.
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok && value >= minimum && value <= maximum ? value : -1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tidemark-sim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "A simulated Net locator on a pseudo-terminal. Prints the terminal's path (/dev/pts/N) on\n"
        "standard output and answers the locator's commands there until it is killed:\n"
        "  password check 59 01 42 06 + 6 digits        -> 95 00 20 (accepted) or 95 00 21 (refused)\n"
        "  clear password 59 02 42 06 + 6 old digits    -> 95 00 20/21; accepted: password becomes 000000\n"
        "  set password   59 03 42 06 + 6 old + 6 new   -> 95 00 20/21; accepted: password becomes the new one\n"
        "  read           51 40                         -> 25 40 + the 42-byte record\n"
        "  write          55 40 + 42 bytes + 22 x FF    -> stores the record, answers 75 00\n"
        "Each command received is logged on standard error (password digits are not shown).\n"
        "At most one fault option may be given.\n"
        "\n"
        "--units plays a production bench: once a unit's read-back (the first read after an\n"
        "acknowledged write) is answered, the unit is taken away, the bench stays silent for\n"
        "--swap-ms, and the next unit comes in with a fresh record (the next serial number, MMSI\n"
        "123456789) and the password 000000. After the last unit the bench stays silent.\n"
        "--link keeps a symbolic link at <path> to the terminal of the unit in the bench, as a unit\n"
        "with its own USB serial port: each unit comes on a new terminal, and while none is\n"
        "connected the link is gone. With --link the link's path is printed on standard output in\n"
        "place of the terminal's, which goes to standard error with every unit change.\n"
        "SIGINT and SIGTERM end the simulator and remove the link."));
    parser.addHelpOption();

    // Because of the default, --password always has a value, so it is validated whether it was
    // given or not.
    const QCommandLineOption passwordOption(
        QStringLiteral("password"), QStringLiteral("The six-digit password the locator accepts (default 000000)."),
        QStringLiteral("digits"), QStringLiteral("000000"));
    const QCommandLineOption recordOption(
        QStringLiteral("record"),
        QStringLiteral("The 42-byte configuration record as 84 hex digits (default: a programmed unit, MMSI "
                       "123456789)."),
        QStringLiteral("hex"));
    const QCommandLineOption delayOption(QStringLiteral("delay"),
                                         QStringLiteral("Wait <ms> after each command before answering."),
                                         QStringLiteral("ms"), QStringLiteral("0"));
    const QCommandLineOption pauseOption(QStringLiteral("pause"),
                                         QStringLiteral("The pause used by --chunks, --stream and --hang-up."),
                                         QStringLiteral("ms"), QStringLiteral("0"));
    const QCommandLineOption corruptOption(
        QStringLiteral("corrupt-byte"),
        QStringLiteral("On a write, store record byte <k> (0 to 41) inverted, as a faulty memory would."),
        QStringLiteral("k"));
    const QCommandLineOption unitsOption(QStringLiteral("units"),
                                         QStringLiteral("Play a production bench with <n> units, one after the other."),
                                         QStringLiteral("n"));
    const QCommandLineOption swapOption(QStringLiteral("swap-ms"),
                                        QStringLiteral("With --units: how long the bench is empty between two "
                                                       "units (default 300)."),
                                        QStringLiteral("ms"), QStringLiteral("300"));
    const QCommandLineOption linkOption(
        QStringLiteral("link"),
        QStringLiteral("Keep a symbolic link at <path> to the terminal of the connected unit (hot-plug)."),
        QStringLiteral("path"));
    parser.addOptions(
        {passwordOption, recordOption, delayOption, pauseOption, corruptOption, unitsOption, swapOption, linkOption});

    QList<QCommandLineOption> faults;
    for (const FaultOption &f : faultOptions) {
        // Options with a value name take an argument; the others are plain flags.
        faults.append(f.valueName
                          ? QCommandLineOption(QLatin1String(f.name), QLatin1String(f.help), QLatin1String(f.valueName))
                          : QCommandLineOption(QLatin1String(f.name), QLatin1String(f.help)));
        parser.addOption(faults.last());
    }
    parser.process(app);
    // Before anything is made that the end must take away again.
    if (!quitOnSignals(app))
        return fail(QStringLiteral("cannot catch SIGINT and SIGTERM"));

    // The pseudo-terminal is opened on construction; any failure ends the program with its error
    // string and status 2.
    SimLocator sim;
    if (!sim.isOpen())
        return fail(sim.errorString());

    const QByteArray password = parser.value(passwordOption).toLatin1();
    // Exactly six ASCII digits are accepted; anything else, including an empty value, is refused.
    if (password.size() != 6 ||
        !std::all_of(password.begin(), password.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return fail(QStringLiteral("--password needs six digits"));
    sim.setPassword(password);

    if (parser.isSet(recordOption)) {
        const QString hex = parser.value(recordOption).remove(QLatin1Char(' '));
        const QByteArray record = QByteArray::fromHex(hex.toLatin1());
        // Spaces are removed first. Both checks are needed because fromHex skips characters that
        // are not hex digits, so 84 characters can still decode to fewer than 42 bytes.
        if (hex.size() != 2 * SimLocator::RecordSize || record.size() != SimLocator::RecordSize)
            return fail(QStringLiteral("--record needs 84 hex digits"));
        sim.setRecord(record);
    }
    // Non-numeric --delay or --pause text becomes 0 through toInt.
    sim.setReplyDelay(parser.value(delayOption).toInt());
    if (parser.isSet(corruptOption))
        sim.setCorruptStoredByte(parser.value(corruptOption).toInt());

    const int pause = parser.value(pauseOption).toInt();
    int faultsGiven = 0;
    // Every fault given is counted and applied; more than one is refused after the loop, before
    // the event loop starts.
    for (int i = 0; i < faults.size(); ++i) {
        if (!parser.isSet(faults.at(i)))
            continue;
        ++faultsGiven;
        const FaultOption &f = faultOptions[i];
        bool ok = true;
        int value = 0;
        if (f.valueName) {
            const QString text = parser.value(faults.at(i));
            // Only the two byte-valued faults are parsed as hex and capped at 0xFF; the others
            // take a non-negative decimal, so --truncate 5 gives 5.
            const bool hex = f.fault == SimLocator::Fault::WrongFirstByte || f.fault == SimLocator::Fault::OddStatus;
            value = text.toInt(&ok, hex ? 16 : 10);
            ok = ok && value >= 0 && (!hex || value <= 0xFF);
        }
        if (!ok)
            return fail(QStringLiteral("--%1: bad value").arg(QLatin1String(f.name)));
        sim.setFault(f.fault, value, pause);
    }
    if (faultsGiven > 1)
        return fail(QStringLiteral("give at most one fault option"));

    if (parser.isSet(unitsOption)) {
        // Units may range from 1 to 1000000, and the gap from 0 to one day in milliseconds
        // (86400000); --swap-ms has a default, so it always has a value here.
        const int units = boundedNumber(parser.value(unitsOption), 1, 1000000);
        if (units < 0)
            return fail(QStringLiteral("--units needs a number of units from 1"));
        const int swapMs = boundedNumber(parser.value(swapOption), 0, 24 * 3600 * 1000);
        if (swapMs < 0)
            return fail(QStringLiteral("--swap-ms needs a number of milliseconds"));
        sim.setUnits(units, swapMs);
    } else if (parser.isSet(swapOption)) {
        return fail(QStringLiteral("--swap-ms needs --units"));
    }
    if (parser.isSet(linkOption)) {
        const QString link = parser.value(linkOption);
        // An empty path, as from --link=, is refused before setLink is tried.
        if (link.isEmpty())
            return fail(QStringLiteral("--link needs a path"));
        if (!sim.setLink(link))
            return fail(QStringLiteral("--link %1: %2").arg(link, sim.errorString()));
    }

    // These lambdas are connected without a context object, so they live as long as sim, which
    // outlives the event loop.
    QObject::connect(&sim, &SimLocator::commandReceived, [](const QByteArray &command) {
        QTextStream(stderr) << "received " << describe(command) << '\n';
    });
    // With the hang-up fault, the simulator ends with status 0 once the line is closed.
    QObject::connect(&sim, &SimLocator::hungUp, &app, [] {
        QTextStream(stderr) << "line hung up\n";
        QCoreApplication::exit(0);
    });
    QObject::connect(&sim, &SimLocator::unitRemoved, [&sim](int unit) {
        log(QStringLiteral("unit %1 removed").arg(unit));
        // Removing the last unit also announces that the bench is empty; for example, unit 3 with
        // --units 3.
        if (unit == sim.unitCount())
            log(QStringLiteral("bench empty: all %1 units done").arg(unit));
    });
    QObject::connect(&sim, &SimLocator::unitPresented, [&sim](int unit) {
        // With --link each unit comes on a new terminal, which may fail to open; the unit is then
        // logged with the error instead of a path.
        if (!sim.isOpen()) {
            log(QStringLiteral("unit %1 in the bench, but without a line: %2").arg(unit).arg(sim.errorString()));
            return;
        }
        log(QStringLiteral("unit %1 in the bench on %2").arg(unit).arg(sim.portName()));
    });

    // Unit 1 is in the bench from the start, so its line is logged here, and only when a bench or
    // a link is in use.
    if (sim.unitCount() > 0 || !sim.linkPath().isEmpty())
        log(QStringLiteral("unit 1 in the bench on %1").arg(sim.portName()));
    // Only this path goes to standard output. It is flushed at once so that a script reading the
    // pipe gets it before the loop starts; with --link the link's path replaces the terminal's.
    std::printf("%s\n", qPrintable(sim.linkPath().isEmpty() ? sim.portName() : sim.linkPath()));
    std::fflush(stdout);
    return app.exec(); // the simulator's destructor removes the link
}
