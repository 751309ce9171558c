#pragma once

#include "tools/cli/production.h"

#include <QJsonObject>
#include <QTextStream>

class Input;

// The rows whose MMSI is held until an operator releases it, beside the unfinished writes:
// units that went away after their frame. Shared by produce's start and registry status.
namespace HeldText {
constexpr LocalizedText Header{"以下定位器在写入帧发出后断开，可能带有其 MMSI；这些 MMSI 保留到释放为止：",
                               "Units that went away after their frame may carry their MMSI; those MMSIs are held "
                               "until released:"};
// %1 MMSI, %2 host, %3 port, %4 when it went away, %5 the row's detail (with the step reached).
constexpr LocalizedText Row{"  MMSI %1  主机 %2  端口 %3  断开于 %4  %5",
                            "  MMSI %1  host %2  port %3  went away %4  %5"};

QString row(const UnitRow &unit, Language language);
QJsonObject json(const UnitRow &unit);
} // namespace HeldText

// How the process of a writing row stands (on this machine, running or not; or on another
// machine), for people and for JSON. Shared by produce's start and registry status.
QString processText(ProcessState state, Language language);
QString processJson(ProcessState state);

// The production loop as an operator at a terminal follows it: one progress line per unit on
// standard output, and on standard error what went wrong and what to do about it; between
// units, a prompt answered on standard input.
//
// With `json`, standard output carries one JSON object per line for a line controller instead,
// one per event ("start", "waiting", "unit-start", "step", "already-programmed", "result",
// "registry-error", "interrupted", "warning", "refused", "stop"), and every line for people goes
// to standard error.
class ProductionText : public ProductionEvents
{
public:
    ProductionText(const Production::Settings &settings, QTextStream &out, QTextStream &err, Input &input, bool json);

    void registryChosen(const QString &display) override;
    void refused(const QStringList &reasons) override;
    void started(const ProductionStart &start) override;
    void unusualMmsi(qint64 mmsi) override;
    void waiting(const LinkError &why) override;
    void stepReached(UnitStep step, const UnitReport &unit) override;
    void alreadyProgrammed(const UnitReport &unit) override;
    void unitDone(const UnitReport &unit, const ProductionTally &tally) override;
    void registryFailed(const UnitReport &unit) override;
    void interrupted(bool finishingUnit) override;
    bool nextUnitReady() override;
    void finished(const ProductionTally &tally, bool complete, int exitCode) override;

private:
    QString text(const LocalizedText &t) const { return t.in(language); }
    QString reason(const LinkError &error) const;
    void event(const QString &name, QJsonObject fields);
    void mismatchLines(const UnitReport &unit);

    int count;
    QString registry;
    QString portLabel;
    bool reprogram;
    Language language;
    QTextStream &progress; // the progress lines: standard output, or standard error with JSON
    QTextStream &err;
    QTextStream *json; // the events, or nothing
    Input &input;
    qint64 lastMade = 0; // the registry row of the unit this run verified last
};
