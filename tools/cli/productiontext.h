#pragma once

#include "tools/cli/production.h"

#include <QJsonObject>
#include <QTextStream>

class Input;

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
