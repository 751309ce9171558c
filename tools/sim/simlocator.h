#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QMap>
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
//
// Bay mode (setUnits) plays a production bench where an operator swaps units: the bay holds
// unit 1, and once a unit's read-back (the first read after an acknowledged write) has been
// answered, the unit is taken away. The bench is then silent for the swap time (commands are
// framed and logged but get no answer), and the next unit is put in: a fresh record, the
// default one with the unit's own serial number, and the password 000000. After the last unit
// the bay stays empty and silent. A read before any write, as when the tool looks at a unit
// before programming it, is not a read-back. No unit is swapped while a stream fault runs, and
// a hang-up fault ends everything as it always does.
//
// Hot-plug (setLink) plays a unit that brings its own USB serial port: a symbolic link points at
// the pseudo-terminal of the unit in the bay and exists only while that unit is connected. A unit
// taken away closes its pseudo-terminal (the tool's open port sees the far end vanish, as when an
// adapter is pulled), and the next unit comes on a new one, the link moved to it in one step.
// Without a link the pseudo-terminal stays open across swaps, as a fixed cable to the bench would.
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
    // and a hang-up closes it for good. Hot-plug closes it while no unit is connected.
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

    // Bay mode with `count` units (0 turns it off) and `swapMs` of empty bench between them.
    // Starts over from unit 1, which keeps the record and password set now; forgets the records
    // written so far.
    void setUnits(int count, int swapMs);
    int unitCount() const { return units; }
    // The unit in the bay, from 1; 0 while the bay is empty (during a swap and after the last
    // unit). Without bay mode the one locator is unit 1 for good.
    int currentUnit() const { return unit; }
    // The records that writes stored in unit `unit`, in order, as stored (a corrupt byte shows).
    QList<QByteArray> recordsWritten(int unit) const { return written.value(unit); }
    // What unit `unit` holds when it is put in the bay: the default record with the serial
    // number counted on from the default's 1, so unit 2 has serial 2 (cut to the field's 20 bits).
    static QByteArray freshRecord(int unit);

    // Keeps a symbolic link at `path` pointing at the current unit's pseudo-terminal, replacing a
    // link left there before; an empty path removes the link and ends hot-plug. False, with
    // errorString(), when the link cannot be made or something other than a link is in the way.
    bool setLink(const QString &path);
    QString linkPath() const { return link; }

    // Pulls the unit's line at any moment: the link goes and the pseudo-terminal closes. A unit
    // that was being taken away after its read-back counts as taken. False when already pulled.
    bool unplug();
    // Puts the same unit's line back, on a new pseudo-terminal (portName() changes) with the link
    // moved to it. False when connected already, when hot-plug has no unit to connect (the bay is
    // empty), or when no pseudo-terminal can be had (errorString()).
    bool plug();

signals:
    void commandReceived(const QByteArray &command);
    void hungUp();
    // Bay mode: a unit has been taken away (with hot-plug, its line and link are gone), or the
    // next one is in the bay (with hot-plug, on its new line behind the link).
    void unitRemoved(int unit);
    void unitPresented(int unit);

private:
    void onReadable();
    void frameInput();
    void answer(const QByteArray &command);
    QByteArray replyTo(const QByteArray &command);
    void send(const QByteArray &bytes);
    void sendChunks(const QByteArray &bytes, int size, int pauseMs, const std::function<void()> &sent);
    void startStream(const QByteArray &reply);
    void later(int ms, const std::function<void()> &step);
    void stopPending();

    bool openLine();
    void closeLine();
    bool makeLink();
    void dropLink();
    void unitTaken();
    void removeWhenDrained();
    void removeUnit();
    void presentNextUnit();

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

    int units = 0; // 0: bay mode off
    int unit = 1;
    int swapTimeMs = 0;
    int lastRemoved = 0;
    bool writeAcknowledged = false; // since the unit came in the bay
    bool removalPending = false;    // the read-back is answered or on its way
    QTimer *swapTimer = nullptr;
    QTimer *drainTimer = nullptr;
    QElapsedTimer drainClock;
    QMap<int, QList<QByteArray>> written;
    QString link;
};
