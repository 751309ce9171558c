#pragma once

#include "operations/locator.h"
#include "tools/cli/productionlog.h"
#include "tools/cli/verifiedwrite.h"

#include <QTextStream>

// The production loop: one profile into many locators, each with the next MMSI, each
// write read back and compared, each unit a row in the log.
class Production
{
public:
    struct Settings
    {
        ConfigRecord profile;          // every field but the MMSI and the name, which follow the unit
        bool keepVendorSerial = false; // the profile gives no vendor ID: each unit keeps its own
        qint64 firstMmsi = 0;
        int count = 0; // verified units to make; 0: until the operator stops
        QString logPath;
        QString password;
        QString portLabel; // what the search covers, for the waiting line: the --port path or "auto"
        bool ask = true;   // ask for the next locator between units (not with --yes)
        Language language = Language::English;
        int pollIntervalMs = 500;
    };

    Production(const Settings &settings, QTextStream &out, QTextStream &err);

    // The exit code: 0 when every unit tried was verified; otherwise that of the last unit that
    // failed (3, 4 or 5); 64 when the log or an MMSI refuses the run; 130 after Ctrl+C.
    int run();

private:
    struct Unit
    {
        QString result; // the log's word
        int exitCode = 0;
        ConfigRecord record; // what was (to be) written
        QString vendorSerial;
        QString port;
        WriteOutcome outcome;
        bool writeSent = false; // from here on the unit may carry the MMSI
    };

    bool prepare();
    bool mayWrite(qint64 mmsi);
    bool waitForLocator(Serial &serial, Locator::Answer *answer);
    Unit refusedUnit(const Serial &serial);
    Unit programUnit(Serial &serial, qint64 mmsi);
    bool logUnit(const Unit &unit, qint64 mmsi);
    void report(const Unit &unit, qint64 mmsi);
    bool askForNext();
    int finish(int code);
    QString text(const LocalizedText &t) const { return t.in(settings.language); }

    Settings settings;
    QTextStream &out;
    QTextStream &err;
    ProductionLog log;
    qint64 nextMmsi = 0;
    qint64 lastVerified = -1;
    int handled = 0;
    int verified = 0;
    int lastFailure = 0;
    bool warnedDigits = false;
};
