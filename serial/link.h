#pragma once

#include <QString>

#include <functional>

class Serial;

// Why a line gave no answer, or could not be opened. One row per reason in PortErrorTexts.
enum class PortError {
    None,
    NoSuchFile,       // the path does not exist (a dangling link counts as missing)
    PermissionDenied, // the user may not open it
    Busy,             // another program holds it (Qt's lock file, or an exclusive terminal)
    NotATerminal,     // a regular file, a directory, a FIFO, /dev/null ...
    WentAway,         // the device vanished while open: a pulled USB adapter, a closed pseudo-terminal
    OpenFailed,       // any other reason the system gives; LinkError::detail holds its words
    NoAnswer,         // open, but silent through every send
    WrongReply,       // a reply whose first byte is not the expected one
    Babbling,         // the line never went quiet within the wait limit, or overflowed the buffer
    NoPorts,          // the search had no port to try
    NotFound,         // the search tried every port and none answered
    Cancelled,        // the caller's cancellation hook said stop
};

// What the user is told about a reason, in both languages (UTF-8).
struct PortErrorText
{
    PortError reason;
    const char *english;
    const char *chinese;
};

inline constexpr PortErrorText PortErrorTexts[] = {
    {PortError::None, "no error", "无错误"},
    {PortError::NoSuchFile, "no such file", "没有这个文件"},
    {PortError::PermissionDenied, "permission denied (add the user to the dialout group)",
     "没有权限（请把用户加入 dialout 组）"},
    {PortError::Busy, "busy: another program has it open", "端口忙：另一个程序正在使用"},
    {PortError::NotATerminal, "not a serial port", "不是串口"},
    {PortError::WentAway, "the device went away", "设备已断开"},
    {PortError::OpenFailed, "cannot be opened", "无法打开"},
    {PortError::NoAnswer, "no answer", "无应答"},
    {PortError::WrongReply, "an unexpected reply", "应答不符"},
    {PortError::Babbling, "the line never went quiet", "线路上的数据不停"},
    {PortError::NoPorts, "no serial port found", "找不到串口"},
    {PortError::NotFound, "no port answered", "没有端口应答"},
    {PortError::Cancelled, "cancelled", "已取消"},
};

constexpr const PortErrorText &portErrorText(PortError reason)
{
    return PortErrorTexts[static_cast<int>(reason)];
}

namespace PortErrorTable {
constexpr bool inEnumOrder()
{
    int row = 0;
    for (const PortErrorText &text : PortErrorTexts)
        if (static_cast<int>(text.reason) != row++)
            return false;
    return row == static_cast<int>(PortError::Cancelled) + 1;
}
static_assert(inEnumOrder(), "one row per PortError, in the enum's order");
} // namespace PortErrorTable

// Whether the port itself is the trouble (missing, refused, taken by another program, not a
// terminal, gone) rather than the locator behind it being silent or answering wrongly.
bool isPortFault(PortError reason);

// The last error of a link, as a value.
struct LinkError
{
    PortError reason = PortError::None;
    QString port;   // the port it concerns; empty for a search as a whole
    QString detail; // the system's own words, where the reason alone says too little

    bool isError() const { return reason != PortError::None; }
    // "/dev/ttyUSB0: permission denied (add the user to the dialout group)"
    QString englishText() const;
    QString chineseText() const;
};

// A line to the locator, as the device operations need it: one command out, one reply back.
class Link
{
public:
    virtual ~Link();

    // Sends `commandHex` (spaces allowed) and returns the whole reply as upper-case hex once its
    // first byte reads `replyPrefix`, or "FALSE"; error() then says why. `attempts` counts the
    // sends: only a silent line earns another.
    virtual QString exchange(const QString &commandHex, quint8 attempts, const QString &replyPrefix) = 0;

    // The port the last answer came on; empty when none has answered.
    virtual QString portName() const = 0;

    // Why the last exchange returned "FALSE"; reason None after an answer.
    LinkError error() const { return lastError; }

    // Asked before every send and every ~20 ms of a wait. Once it reports true, nothing more is
    // sent, the wait ends, and the exchange returns "FALSE" with the reason Cancelled. The
    // function must be cheap; it may read a flag that a signal handler sets.
    void setCancelled(std::function<bool()> cancelled) { cancelHook = std::move(cancelled); }

protected:
    bool cancelRequested() const { return cancelHook && cancelHook(); }
    const std::function<bool()> &cancelFunction() const { return cancelHook; }
    // Records the reason and returns the exchange's "FALSE".
    QString fail(PortError reason, const QString &port = QString(), const QString &detail = QString());

    LinkError lastError;

private:
    std::function<bool()> cancelHook;
};

// The window's one-by-one search behind the Link interface: every exchange scans the ports
// anew through `serial`, exactly as Serial::exchangeWithDevice does. The cancellation hook is
// asked before each exchange only; a search that has begun runs to its end.
class SerialLink : public Link
{
public:
    explicit SerialLink(Serial &serial) : serial(serial) {}

    QString exchange(const QString &commandHex, quint8 attempts, const QString &replyPrefix) override;
    QString portName() const override { return answeredOn; }

private:
    Serial &serial;
    QString answeredOn;
};
