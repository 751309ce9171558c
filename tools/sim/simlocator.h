#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class QSocketNotifier;
class QTimer;

// A stand-in for the Net locator at the far end of a pseudo-terminal. The tool opens
// portName() (/dev/pts/N) like any serial port; the simulator frames what arrives into the
// locator's commands and answers each as the locator does:
//
//   password check  59 01 42 06 + 6 digits          -> 95 00 20 (accepted) or 95 00 21 (refused)
//   clear password  59 02 42 06 + 6 old digits      -> 95 00 20/21; accepted: password becomes 000000
//   set password    59 03 42 06 + 6 old + 6 new     -> 95 00 20/21; accepted: password becomes the new one
//   read            51 40                           -> 25 40 + the 42-byte record (44 bytes)
//   write           55 40 + 42 record bytes + 22 FF -> stores the record, answers 75 00
//
// Bytes that start no known command are dropped one at a time; a command that stays
// incomplete for more than 200 ms is dropped. Faults make it misbehave on purpose.
class SimLocator : public QObject
{
    Q_OBJECT

public:
    enum class Fault {
        None,           // answers as above
        Silent,         // never answers
        WrongFirstByte, // value: the byte sent instead of the reply's first byte (default 0x00)
        Truncated,      // value: only the first N bytes of each reply are sent
        Chunked,        // value: chunk size in bytes (default 1); pauseMs between chunks
        EndlessStream,  // from the first command on, the reply again and again, every pauseMs (default 20)
        OddStatus,      // value: the status byte of password replies instead of 20/21 (default 0x22)
        HangUp,         // value: bytes of the reply sent (may be 0), then the line goes dead after pauseMs (default 30)
        AnswerAfterSends, // value: N; the first N-1 commands are ignored, the N-th and later are answered
        Garbage,          // value: N (default 44); the reply's right first byte, then N bytes of noise
    };
    Q_ENUM(Fault)

    static constexpr int RecordSize = 42;

    explicit SimLocator(QObject *parent = nullptr);
    ~SimLocator() override;

    // Whether the pseudo-terminal is open: the constructor opens it, errorString() says why not,
    // and a hang-up closes it for good.
    bool isOpen() const { return masterFd >= 0; }
    QString portName() const { return slavePath; }
    QString errorString() const { return error; }

    // The six ASCII digits the locator accepts ("000000", what an empty field sends, by default).
    void setPassword(const QByteArray &digits);
    QByteArray password() const { return pass; }

    // The configuration record, bytes 2 to 43 of a read reply. setRecord ignores a wrong size.
    void setRecord(const QByteArray &record);
    QByteArray record() const { return rec; }
    static QByteArray defaultRecord();

    // Delay between a complete command and the first byte of its answer.
    void setReplyDelay(int ms) { replyDelayMs = ms; }

    void setFault(Fault fault, int value = 0, int pauseMs = 0);
    Fault fault() const { return currentFault; }

    // On a write, store record byte `index` (0 to 41) inverted, as a faulty flash would;
    // -1 stores faithfully.
    void setCorruptStoredByte(int index) { corruptIndex = index; }

    // What came down the line: every byte, and each framed command in order.
    QByteArray received() const { return rxLog; }
    QList<QByteArray> commands() const { return commandLog; }
    int commandCount() const { return commandLog.size(); }
    void clearLog();

    // Closes the line as a pulled cable does; the tool's port sees the far end vanish.
    void hangUp();

signals:
    void commandReceived(const QByteArray &command);
    void hungUp();

private:
    void onReadable();
    void frameInput();
    void answer(const QByteArray &command);
    QByteArray replyTo(const QByteArray &command);
    void send(const QByteArray &bytes);
    void sendChunks(const QByteArray &bytes, int size, int pauseMs);
    void startStream(const QByteArray &reply);
    void later(int ms, const std::function<void()> &step);
    void stopPending();

    int masterFd = -1;
    int slaveFd = -1; // held so the master never sees the line hang up while no client has it open
    QString slavePath;
    QString error;
    QSocketNotifier *notifier = nullptr;
    QTimer *streamTimer = nullptr;
    quint64 generation = 0; // bumped to cancel delayed and chunked answers

    QByteArray pass = "000000";
    QByteArray rec;
    int replyDelayMs = 0;
    Fault currentFault = Fault::None;
    int faultValue = 0;
    int faultPauseMs = 0;
    int ignoredSinceFault = 0;
    int corruptIndex = -1;

    QByteArray input;
    QElapsedTimer lastByte;
    QByteArray rxLog;
    QList<QByteArray> commandLog;
};
