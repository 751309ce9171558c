#pragma once

#include "tools/cli/production.h"

#include <QTextStream>

class Input;

// The production loop as an operator at a terminal follows it: one progress line per unit on
// standard output, and on standard error what went wrong and what to do about it; between
// units, a prompt answered on standard input.
class ProductionText : public ProductionEvents
{
public:
    ProductionText(const Production::Settings &settings, Language language, QTextStream &out, QTextStream &err,
                   Input &input);

    void refused(const ProductionRefusal &refusal) override;
    void unusualMmsi(qint64 mmsi) override;
    void waiting() override;
    void unitDone(const ProductionUnit &unit, const ProductionTally &tally) override;
    void logFailed(const ProductionUnit &unit, const QString &error) override;
    bool nextUnitReady() override;
    void finished(const ProductionTally &tally, bool complete) override;

private:
    QString text(const LocalizedText &t) const { return t.in(language); }

    int count;
    QString logPath;
    QString portLabel;
    Language language;
    QTextStream &out;
    QTextStream &err;
    Input &input;
};
