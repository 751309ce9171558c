/*
 * Shows a running production station and runs that station for the produce command. StationView
 * listens to a Station's bay and totals signals, keeping its own list of bay statuses matched by
 * port, plus the latest totals. In Live mode it redraws that whole picture in place every second
 * and on each change; in Lines mode it prints one line per bay change; in Json mode it prints one
 * compact event object per change. produceOnStation checks the registry once, starts the station
 * inside a Qt event loop and polls for an interrupt every 50 ms. When the station emits finished,
 * it passes the totals to finish and turns them into an exit code.
 */
#include "tools/cli/stationview.h"

#include "station/recordcheck.h"
#include "tools/cli/command.h"
#include "tools/cli/exitcodes.h"
#include "tools/cli/interrupt.h"
#include "tools/cli/productiontext.h"
#include "tools/cli/registryoptions.h"

#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <algorithm>
#include <unistd.h>

namespace {

// The station's own words, in the tool's two languages.
namespace Text {
// Each entry holds the Chinese and the English wording. in() picks one for the language, and
// callers fill the %n markers with arg.
constexpr LocalizedText Starting{"启动中", "starting"};
constexpr LocalizedText PortGone{"端口不在，等待端口", "port gone, waiting for it"};
constexpr LocalizedText Waiting{"等待设备", "waiting for a unit"};
constexpr LocalizedText Present{"检测到设备", "unit present"};
constexpr LocalizedText Programming{"编程中：%1", "programming: %1"};
constexpr LocalizedText Verified{"校验通过", "verified"};
constexpr LocalizedText Failed{"失败：%1", "FAILED: %1"};
constexpr LocalizedText Remove{"请取下设备（%1）", "remove the unit (%1)"};
constexpr LocalizedText Stopped{"已停止", "stopped"};
constexpr LocalizedText SetAside{"请把它放到一边", "set it aside"};
// The units a bay has done: %1 verified, %2 failed.
constexpr LocalizedText BayCounts{"成功 %1 失败 %2", "%1 ok %2 failed"};

constexpr LocalizedText CheckingPassword{"校验密码", "checking the password"};
constexpr LocalizedText ReadingUnit{"读取设备", "reading the unit"};
constexpr LocalizedText Reserving{"分配 MMSI", "reserving the MMSI"};
constexpr LocalizedText Writing{"写入", "writing"};
constexpr LocalizedText ReadingBack{"读回", "reading back"};
constexpr LocalizedText Recording{"登记", "recording"};

// %1 verified (with "/count"), %2 failed, %3 in progress, %4 bays, %5 units per hour, %6 elapsed.
constexpr LocalizedText Totals{"已校验 %1  失败 %2  进行中 %3  工位 %4  每小时 %5 台  用时 %6",
                               "verified %1  failed %2  in progress %3  bays %4  %5 units/h  elapsed %6"};
constexpr LocalizedText Failures{"失败原因：%1", "failures: %1"};
constexpr LocalizedText NoFailures{"失败原因：无", "failures: none"};
// %1 verified, %2 failed, %3 bays, %4 the registry.
constexpr LocalizedText Done{"完成：%1 台通过校验，%2 台失败，%3 个工位，登记库 %4",
                             "Done: %1 units verified, %2 failed, %3 bays, registry %4"};
constexpr LocalizedText StoppedSummary{"已停止：%1 台通过校验，%2 台失败，%3 个工位，登记库 %4",
                                       "Stopped: %1 units verified, %2 failed, %3 bays, registry %4"};
constexpr LocalizedText Finishing{"已中断：正在编程的定位器（%1 台）完成并记入登记库后停止，不再开始新的定位器。",
                                  "Interrupted: finishing and recording the units in progress (%1), then the station "
                                  "stops; no new unit starts."};
constexpr LocalizedText Stopping{"已中断：工位停止，不再发送任何数据。",
                                 "Interrupted: the station stops; nothing more is sent."};
constexpr LocalizedText RegistryStopped{"登记库出错，工位已停止：%1", "The registry failed; the station stopped: %1"};
} // namespace Text

QString stepText(UnitStep step, Language language)
{
    switch (step) {
    case UnitStep::CheckingPassword:
        return Text::CheckingPassword.in(language);
    case UnitStep::ReadingUnit:
        return Text::ReadingUnit.in(language);
    case UnitStep::Reserving:
        return Text::Reserving.in(language);
    case UnitStep::Writing:
        return Text::Writing.in(language);
    case UnitStep::ReadingBack:
        return Text::ReadingBack.in(language);
    case UnitStep::Recording:
        return Text::Recording.in(language);
    }
    // Reached only for a value outside the listed steps, which gives an empty text.
    return QString();
}

QString resultText(const BayStatus &bay, Language language)
{
    return bay.result ? unitResultRow(*bay.result).caption.in(language) : QString();
}

// The columns `text` takes on a terminal: Chinese characters and full-width punctuation take two.
int columns(const QString &text)
{
    // Each UTF-16 unit inside the listed ranges counts as two columns, and every other unit counts
    // as one.
    int width = 0;
    for (const QChar c : text) {
        const ushort u = c.unicode();
        const bool wide = (u >= 0x1100 && u <= 0x115F) || (u >= 0x2E80 && u <= 0xA4CF) ||
                          (u >= 0xAC00 && u <= 0xD7A3) || (u >= 0xF900 && u <= 0xFAFF) ||
                          (u >= 0xFE30 && u <= 0xFE4F) || (u >= 0xFF00 && u <= 0xFF60) || (u >= 0xFFE0 && u <= 0xFFE6);
        width += wide ? 2 : 1;
    }
    return width;
}

// `text` filled with spaces to `width` columns.
QString padded(const QString &text, int width)
{
    // Never cuts text: text already wider than width comes back unchanged, because the padding
    // count is clamped at 0.
    return text + QString(qMax(0, width - columns(text)), QLatin1Char(' '));
}

// "1:05" or "1:02:05".
QString duration(qint64 ms)
{
    // Negative spans show as 0:00. Example: 3725000 ms is 3725 s, giving h 1, m 2, s 5 and
    // "1:02:05". 65000 ms gives "1:05", with the minutes unpadded when there is no hour part.
    const qint64 seconds = qMax<qint64>(ms, 0) / 1000;
    const qint64 h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
    if (h > 0)
        return QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QLatin1Char('0')).arg(s, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(m).arg(s, 2, 10, QLatin1Char('0'));
}

} // namespace

StationView::StationView(const Station &station, Mode mode, Language language, QTextStream &out, QObject *parent)
    : QObject(parent), mode(mode), language(language), out(out)
{
    connect(&station, &Station::bayAdded, this, &StationView::onBayAdded);
    connect(&station, &Station::bayChanged, this, &StationView::onBayChanged);
    connect(&station, &Station::totalsChanged, this, &StationView::onTotals);
    // Only Live mode redraws on a clock, so elapsed times keep moving between events. tick is
    // created only here, and finish stops it.
    if (mode == Mode::Live) {
        tick = new QTimer(this);
        tick->setInterval(1000);
        connect(tick, &QTimer::timeout, this, &StationView::redraw);
        tick->start();
    }
}

StationView::~StationView() = default;

StationView::Mode StationView::modeFor(bool json, bool terminal)
{
    // --json wins over a terminal. Only without --json does the terminal choose between in-place
    // redraws and plain lines.
    if (json)
        return Mode::Json;
    return terminal ? Mode::Live : Mode::Lines;
}

QString StationView::stateText(const BayStatus &bay, Language language)
{
    switch (bay.state) {
    case BayState::Starting:
        return Text::Starting.in(language);
    case BayState::PortGone:
        return Text::PortGone.in(language);
    case BayState::Waiting:
        return Text::Waiting.in(language);
    case BayState::Present:
        return Text::Present.in(language);
    case BayState::Programming:
        return Text::Programming.in(language).arg(stepText(bay.step, language));
    case BayState::Verified:
        return Text::Verified.in(language);
    case BayState::Failed:
        return Text::Failed.in(language).arg(resultText(bay, language));
    case BayState::Remove: {
        QString what = resultText(bay, language);
        // A unit whose frame went out and that failed may carry the MMSI. One that went away is
        // not there to set aside: its MMSI stays held instead (the reason says so).
        if (bay.frameSent && bay.result != UnitResult::Verified && bay.result != UnitResult::UnitGone)
            what += (language == Language::Chinese ? QStringLiteral("，") : QStringLiteral(", ")) +
                    Text::SetAside.in(language);
        return Text::Remove.in(language).arg(what);
    }
    case BayState::Stopped:
        return Text::Stopped.in(language);
    }
    return QString();
}

QString StationView::bayLine(const BayStatus &bay, int portWidth, const QDateTime &now, Language language)
{
    // Fixed widths keep the columns of all bays aligned: the port is padded to the widest port,
    // the state to 36 columns, the MMSI to 9 characters and the vendor serial to 14. An unknown
    // MMSI or serial shows as "-".
    QString line = padded(bay.port, portWidth) + QLatin1String("  ") + padded(stateText(bay, language), 36);
    line +=
        QLatin1String("  MMSI ") + (bay.mmsi > 0 ? QString::number(bay.mmsi) : QStringLiteral("-")).leftJustified(9);
    line +=
        QLatin1String("  ") + (bay.vendorSerial.isEmpty() ? QStringLiteral("-") : bay.vendorSerial).leftJustified(14);
    // An invalid now leaves out the elapsed column. eventLine passes one, and its line already
    // starts with the change time.
    if (now.isValid())
        line += QLatin1String("  ") + duration(bay.since.msecsTo(now)).rightJustified(5);
    line += QLatin1String("  ") + Text::BayCounts.in(language).arg(bay.verified).arg(bay.failed);
    // The why text is left out while the bay is programming.
    if (!bay.why.isEmpty() && bay.state != BayState::Programming)
        line += QLatin1String("  ") + bay.why.text(language);
    return line;
}

QStringList StationView::totalsLines(const StationTotals &totals, const QDateTime &now, Language language)
{
    QString verified = QString::number(totals.verified);
    // With a target count the verified figure reads as a fraction, e.g. "12/50" for 12 of 50;
    // without a target it reads just "12".
    if (totals.count > 0)
        verified += QLatin1Char('/') + QString::number(totals.count);
    // Without a start time the elapsed time is 0, rather than a span measured from an invalid
    // time.
    const qint64 elapsed = totals.started.isValid() ? totals.started.msecsTo(now) : 0;
    QStringList lines;
    lines << Text::Totals.in(language)
                 .arg(verified)
                 .arg(totals.failed)
                 .arg(totals.inFlight)
                 .arg(totals.bays)
                 .arg(QString::number(totals.unitsPerHour(now), 'f', 0))
                 .arg(duration(elapsed));
    if (totals.failures.isEmpty()) {
        lines << Text::NoFailures.in(language);
    } else {
        QStringList reasons;
        for (auto it = totals.failures.begin(); it != totals.failures.end(); ++it) {
            // Failure keys are result words. A key that unitResultFromWord does not know is shown
            // raw, followed by its count.
            const std::optional<UnitResult> result = unitResultFromWord(it.key());
            const QString caption = result ? unitResultRow(*result).caption.in(language) : it.key();
            reasons << caption + QLatin1Char(' ') + QString::number(it.value());
        }
        lines << Text::Failures.in(language).arg(reasons.join(QStringLiteral(", ")));
    }
    return lines;
}

void StationView::onBayAdded(const BayStatus &bay)
{
    // The bay is appended without a port check. In Lines and Json modes its arrival prints
    // nothing; only its later changes do.
    bays.append(bay);
    if (mode == Mode::Live)
        redraw();
}

void StationView::onBayChanged(const BayStatus &bay)
{
    // A change for a port not seen yet is appended, so it still shows.
    const auto it =
        std::find_if(bays.begin(), bays.end(), [&](const BayStatus &known) { return known.port == bay.port; });
    if (it == bays.end())
        bays.append(bay);
    else
        *it = bay;
    switch (mode) {
    case Mode::Live:
        redraw();
        break;
    case Mode::Lines:
        eventLine(bay);
        break;
    case Mode::Json:
        eventJson(bay);
        break;
    }
}

void StationView::onTotals(const StationTotals &figures)
{
    // Totals are only stored here; they appear at the next redraw or in finish.
    totals = figures;
}

void StationView::redraw()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    int portWidth = 0;
    // The port column width is the length of the longest port in characters, not in terminal
    // columns.
    for (const BayStatus &bay : bays)
        portWidth = qMax(portWidth, bay.port.size());
    QStringList lines;
    for (const BayStatus &bay : bays)
        lines << bayLine(bay, portWidth, now, language);
    lines << totalsLines(totals, now, language);
    // Back to the first line of the last picture, then each line cleared and written anew.
    if (drawnLines > 0)
        out << "\x1b[" << drawnLines << 'A';
    // ESC [ n A moves the cursor up over the drawnLines lines of the last picture. On each line,
    // \r returns to its start and ESC [ 2K clears it before the new text is written. Bays are only
    // ever added or replaced, and totalsLines always gives two lines, so the picture never shrinks
    // and no old line is left behind.
    for (const QString &line : lines)
        out << "\r\x1b[2K" << line << '\n';
    out.flush();
    // drawnLines must match what was just written, or the next redraw climbs to the wrong line.
    drawnLines = lines.size();
}

void StationView::eventLine(const BayStatus &bay)
{
    // Each line starts with the bay's own change time, and the port is aligned only to itself
    // because lines are printed one at a time.
    out << bay.since.toString(Qt::ISODate) << "  " << bayLine(bay, bay.port.size(), QDateTime(), language) << Qt::endl;
}

// The names of produce --json where a bay's change is the same event; the station's own
// otherwise ("unit-present", "remove", "port-gone", "bay-stopped").
QString StationView::eventName(const BayStatus &bay)
{
    switch (bay.state) {
    case BayState::Starting:
        // Starting has no event name, so eventJson prints nothing for it.
        return QString();
    case BayState::PortGone:
        return QStringLiteral("port-gone");
    case BayState::Waiting:
        return QStringLiteral("waiting");
    case BayState::Present:
        return QStringLiteral("unit-present");
    case BayState::Programming:
        // Programming reports unit-start when the step is Reserving and step for every other step.
        return bay.step == UnitStep::Reserving ? QStringLiteral("unit-start") : QStringLiteral("step");
    case BayState::Verified:
    case BayState::Failed:
        // Order matters here. An already-programmed unit is reported as such even when it was not
        // recorded. After that, a registry failure or any result that was not recorded is a
        // registry-error, and the rest are plain results.
        if (bay.result == UnitResult::AlreadyProgrammed)
            return QStringLiteral("already-programmed");
        if (bay.result == UnitResult::RegistryFailed || (!bay.recorded && bay.result))
            return QStringLiteral("registry-error");
        return QStringLiteral("result");
    case BayState::Remove:
        return QStringLiteral("remove");
    case BayState::Stopped:
        return QStringLiteral("bay-stopped");
    }
    return QString();
}

void StationView::eventJson(const BayStatus &bay)
{
    const QString name = eventName(bay);
    if (name.isEmpty())
        return;
    QJsonObject event;
    event.insert(QStringLiteral("event"), name);
    event.insert(QStringLiteral("bay"), bay.port);
    event.insert(QStringLiteral("time"), bay.since.toString(Qt::ISODateWithMs));
    // Keys appear only when they carry something: step while programming, mmsi when above 0, and
    // vendorSerial when it is known.
    if (bay.state == BayState::Programming)
        event.insert(QStringLiteral("step"), unitStepWord(bay.step));
    if (bay.mmsi > 0)
        event.insert(QStringLiteral("mmsi"), double(bay.mmsi));
    if (!bay.vendorSerial.isEmpty())
        event.insert(QStringLiteral("vendorSerial"), bay.vendorSerial);
    // The outcome block is added only in the Verified and Failed states, and only when there is a
    // result. Its step is the step the unit reached, because these states are never Programming.
    if (bay.result && (bay.state == BayState::Verified || bay.state == BayState::Failed)) {
        event.insert(QStringLiteral("result"), unitResultWord(*bay.result));
        event.insert(QStringLiteral("state"), unitStateWord(unitResultRow(*bay.result).state));
        event.insert(QStringLiteral("step"), unitStepWord(bay.reached));
        event.insert(QStringLiteral("frameSent"), bay.frameSent);
        event.insert(QStringLiteral("recorded"), bay.recorded);
        event.insert(QStringLiteral("mismatched"), QJsonArray::fromStringList(bay.mismatched));
    }
    if (!bay.detail.isEmpty())
        event.insert(bay.state == BayState::Waiting ? QStringLiteral("reason") : QStringLiteral("detail"), bay.detail);
    event.insert(QStringLiteral("verified"), bay.verified);
    event.insert(QStringLiteral("failed"), bay.failed);
    out << QString::fromUtf8(QJsonDocument(event).toJson(QJsonDocument::Compact)) << Qt::endl;
}

void StationView::finish(const StationTotals &figures, int exitCode)
{
    totals = figures;
    // Live mode draws the final totals one last time in place and stops the clock. Lines mode
    // prints the totals lines, and Json mode writes one stop event.
    if (mode == Mode::Live) {
        redraw();
        if (tick)
            tick->stop();
        return;
    }
    if (mode == Mode::Lines) {
        for (const QString &line : totalsLines(totals, QDateTime::currentDateTimeUtc(), language))
            out << line << Qt::endl;
        return;
    }
    QJsonObject failures;
    for (auto it = totals.failures.begin(); it != totals.failures.end(); ++it)
        failures.insert(it.key(), it.value());
    // handled counts every finished unit. complete needs a target, so with count 0 it is always
    // false, while count 50 with 50 verified gives true.
    QJsonObject event{{QStringLiteral("event"), QStringLiteral("stop")},
                      {QStringLiteral("verified"), totals.verified},
                      {QStringLiteral("handled"), totals.verified + totals.failed},
                      {QStringLiteral("failed"), totals.failed},
                      {QStringLiteral("failures"), failures},
                      {QStringLiteral("bays"), totals.bays},
                      {QStringLiteral("complete"), totals.count > 0 && totals.verified >= totals.count},
                      {QStringLiteral("exitCode"), exitCode}};
    if (!totals.registryError.isEmpty())
        event.insert(QStringLiteral("registryError"), totals.registryError);
    out << QString::fromUtf8(QJsonDocument(event).toJson(QJsonDocument::Compact)) << Qt::endl;
}

QCommandLineOption stationPortsOption()
{
    return QCommandLineOption(QStringLiteral("ports"),
                              QStringLiteral("Run a station: a bay for every port that matches GLOB (e.g. "
                                             "'/dev/serial/by-id/*'), also for ports that appear later. Several "
                                             "--port also make a station, a bay each."),
                              QStringLiteral("GLOB"));
}

bool wantsStation(const Invocation &run)
{
    // More than one --port, or any --ports, makes a station; a single --port alone does not.
    return run.ports.size() > 1 || run.parser.isSet(stationPortsOption());
}

namespace {

// Whether `out` writes to a terminal, where the bays can be redrawn in place.
bool onTerminal(const QTextStream &out)
{
    const auto *file = qobject_cast<const QFile *>(out.device());
    // Only a stream on a QFile with an open handle that isatty confirms counts as a terminal.
    // Output redirected to a file or pipe falls back to plain lines.
    return file && file->handle() >= 0 && ::isatty(file->handle());
}

// The registry once, before any bay: that it can be used, the writing rows left by runs that
// ended without finishing their unit, and the next free MMSI; as the one-line loop says them.
int openRegistry(const Production::Settings &production, ProductionText &text)
{
    Registry registry(registryLanguage(production.language));
    ProductionStart start;
    // A registry start that cannot be read ends produce with ExitUsage before any bay exists.
    if (!readRegistryStart(registry, production, text, &start))
        return ExitUsage;
    text.started(start);
    // A next free MMSI whose decimal text fails hasNineDigits only produces a warning; the run
    // goes on.
    if (!hasNineDigits(QString::number(start.nextFree)))
        text.unusualMmsi(start.nextFree);
    return ExitOk;
}

} // namespace

int produceOnStation(const Invocation &run, const Production::Settings &production, bool json)
{
    Station::Settings settings;
    settings.bay.job = production.job;
    settings.bay.registry = production.registry;
    settings.bay.language = registryLanguage(production.language);
    settings.ports = run.ports;
    // The same --port given twice is kept only once.
    settings.ports.removeDuplicates();
    settings.patterns = run.parser.values(stationPortsOption());
    settings.count = production.count;

    Production::Settings labelled = production;
    // The ProductionText label lists every port and pattern, separated by spaces, in place of a
    // single port.
    labelled.port = (settings.ports + settings.patterns).join(QLatin1Char(' '));
    ProductionText text(labelled, run.out, run.err, run.input, json);
    // The registry is checked before any Station is built.
    if (const int code = openRegistry(production, text); code != ExitOk)
        return code;

    const Language language = run.language;
    Station station(settings);
    StationView view(station, StationView::modeFor(json, onTerminal(run.out)), language, run.out);
    StationTotals last;
    QEventLoop loop;
    // finished copies the final totals into last and quits the loop, which is what makes loop.exec
    // below return.
    QObject::connect(&station, &Station::finished, &loop, [&](const StationTotals &totals) {
        last = totals;
        loop.quit();
    });
    // The signal handler only counts; the station is stopped from here, between events.
    QTimer interruptWatch;
    interruptWatch.setInterval(50);
    bool interrupted = false;
    QObject::connect(&interruptWatch, &QTimer::timeout, &loop, [&] {
        // interrupted makes the reaction happen once: later polls, while the request is still set,
        // return at once.
        if (interrupted || !Interrupt::requested())
            return;
        interrupted = true;
        // With units in progress, the message says how many will be finished first; with none, it
        // says the station stops now.
        const int inFlight = station.totals().inFlight;
        run.err << (inFlight > 0 ? Text::Finishing.in(language).arg(inFlight) : Text::Stopping.in(language))
                << Qt::endl;
        view.printedBelow();
        if (json)
            run.out << QString::fromUtf8(
                           QJsonDocument(QJsonObject{{QStringLiteral("event"), QStringLiteral("interrupted")},
                                                     {QStringLiteral("finishingUnit"), inFlight > 0},
                                                     {QStringLiteral("inFlight"), inFlight}})
                               .toJson(QJsonDocument::Compact))
                    << Qt::endl;
        // The loop keeps running after stop until the station emits finished.
        station.stop();
    });
    station.start();
    interruptWatch.start();
    loop.exec();

    // A registry error outranks an interrupt: an interrupted run that also lost its registry exits
    // with ExitRegistry.
    int code = last.interrupted ? ExitInterrupted : ExitOk;
    if (!last.registryError.isEmpty())
        code = ExitRegistry;
    view.finish(last, code);
    if (!last.registryError.isEmpty())
        run.err << Text::RegistryStopped.in(language).arg(last.registryError) << Qt::endl;
    // Done is used only for a run that was neither interrupted nor failed. The summary goes to the
    // error stream in every mode, which leaves standard output to the view.
    const LocalizedText &summary = last.interrupted || code != ExitOk ? Text::StoppedSummary : Text::Done;
    run.err
        << summary.in(language).arg(last.verified).arg(last.failed).arg(last.bays).arg(production.registry.display())
        << Qt::endl;
    return code;
}
