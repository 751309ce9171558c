#include "tools/cli/production.h"

#include "serial/portlink.h"
#include "serial/searchlink.h"
#include "station/recordcheck.h"
#include "tools/cli/clitext.h"
#include "tools/cli/exitcodes.h"
#include "tools/cli/interrupt.h"
#include "tools/cli/registryoptions.h"
#include "tools/cli/unitresult.h"

#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int IdlePollMs = 50; // how often a pause between password checks looks for Ctrl+C

// A test seam, set only by tests, that makes each step of a unit reachable from outside:
//
//   TIDEMARK_TEST_PAUSE_AT=STEP[:N]   at the N-th time (default the first) STEP begins, print
//                                    "tidemark-test: paused at STEP" on standard error and wait
//   TIDEMARK_TEST_RESUME=FILE        ... until FILE exists (without it, until killed)
//
// STEP is a unit step's word (checking-password, reading-unit, reserving, writing, reading-back,
// recording). A test kills the process there, or changes the world and lets it go on.
class TestPause
{
public:
    TestPause()
    {
        const QString at = qEnvironmentVariable("TIDEMARK_TEST_PAUSE_AT");
        step = at.section(QLatin1Char(':'), 0, 0);
        occurrence = qMax(1, at.section(QLatin1Char(':'), 1, 1).toInt());
        resumeFile = qEnvironmentVariable("TIDEMARK_TEST_RESUME");
    }

    // Whether it paused; `interrupted` ends the pause as Ctrl+C would end any wait.
    void at(const QString &word, const std::function<bool()> &interrupted)
    {
        if (step.isEmpty() || word != step || ++seen[word] != occurrence)
            return;
        std::fprintf(stderr, "tidemark-test: paused at %s\n", qPrintable(word));
        std::fflush(stderr);
        while (!(resumeFile.isEmpty() ? false : QFile::exists(resumeFile)) && !interrupted())
            QThread::msleep(20);
    }

private:
    QString step;
    int occurrence = 1;
    QString resumeFile;
    QHash<QString, int> seen;
};

TestPause &testPause()
{
    static TestPause pause;
    return pause;
}

// What identifies the unit on the line for the loop: the MMSI it holds and its vendor serial.
QString identity(const UnitReport &unit)
{
    return unit.found.mmsi + QLatin1Char('/') + unit.vendorSerial;
}

} // namespace

bool readRegistryStart(Registry &registry, const Production::Settings &settings, ProductionEvents &events,
                       ProductionStart *start)
{
    events.registryChosen(settings.registry.display());
    QString error;
    if (!registry.open(settings.registry, &error)) {
        events.refused({error});
        return false;
    }
    start->registry = registry.display();
    RegistryStatus status;
    if (!registry.staleWriting(&start->stale, &error) || !registry.unitsGone(&start->gone, &error) ||
        !registry.status(settings.job.firstMmsi, settings.job.lastMmsi, &status, &error)) {
        events.refused({error});
        return false;
    }
    if (!status.nextFree) {
        events.refused(
            {CliText::RangeUsedUp.in(settings.language).arg(settings.job.firstMmsi).arg(settings.job.lastMmsi)});
        return false;
    }
    start->nextFree = *status.nextFree;
    return true;
}

Production::Production(const Settings &settings, ProductionEvents &events)
    : settings(settings), events(events), registry(registryLanguage(settings.language))
{
}

Production::~Production() = default;

bool Production::interruptRequested()
{
    if (!Interrupt::requested())
        return false;
    if (!acknowledged) {
        acknowledged = true;
        events.interrupted(claimMade);
    }
    return true;
}

// Waits in the event loop, so that whatever else lives in the thread (a simulated locator in a
// test) goes on meanwhile.
void Production::pause(int ms)
{
    for (int waited = 0; waited < ms && !interruptRequested(); waited += IdlePollMs) {
        QEventLoop loop;
        QTimer::singleShot(IdlePollMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

int Production::prepare()
{
    ProductionStart start;
    if (!readRegistryStart(registry, settings, events, &start))
        return ExitUsage;
    // A unit in hand on another bench of this machine is no leftover; on another machine,
    // nobody here can tell.
    start.stale.erase(std::remove_if(start.stale.begin(), start.stale.end(),
                                     [](const WritingRow &row) { return row.process == ProcessState::Alive; }),
                      start.stale.end());

    if (settings.port.isEmpty()) {
        link = std::make_unique<SearchLink>();
    } else {
        auto fixed = std::make_unique<PortLink>(settings.port);
        // A mistyped --port, a port of another program, one without the dialout group: said
        // now, rather than waiting for a locator that can never answer there.
        if (!fixed->open() && isPortFault(fixed->error().reason)) {
            const LinkError why = fixed->error();
            events.refused({settings.language == Language::Chinese ? why.chineseText() : why.englishText()});
            return ExitNoLocator;
        }
        link = std::move(fixed);
    }
    events.started(start);
    return ExitOk;
}

int Production::run()
{
    if (const int code = prepare(); code != ExitOk)
        return code;

    UnitProgrammer programmer(*link, registry, settings.job);
    programmer.setListener(this);
    programmer.setCancelled([this] { return interruptRequested(); });

    QString refusedUnit; // the unit last refused as already programmed
    while (settings.count == 0 || tally.verified < settings.count) {
        testPause().at(unitStepWord(UnitStep::CheckingPassword), [this] { return interruptRequested(); });
        Locator::Answer answer = Locator::Answer::NotFound;
        if (!waitForUnit(programmer, &answer))
            return finish(ExitInterrupted);
        claimMade = false;
        const UnitReport unit = programmer.program(answer != Locator::Answer::Refused);
        claimMade = false;

        if (unit.result == UnitResult::NoLocator) // gone between the password check and the read
            continue;
        if (unit.result == UnitResult::AlreadyProgrammed) {
            if (identity(unit) != refusedUnit)
                events.alreadyProgrammed(unit);
            refusedUnit = identity(unit);
            if (settings.ask) {
                if (!events.nextUnitReady())
                    return finish(interruptRequested() ? ExitInterrupted : lastFailure);
                refusedUnit.clear(); // asked again: the operator hears it again if it is still there
            } else {
                // The same unit stays on the bench: keep looking until another one answers.
                pause(settings.pollIntervalMs);
            }
            if (interruptRequested())
                return finish(ExitInterrupted);
            continue;
        }
        refusedUnit.clear();
        if (unit.result == UnitResult::Interrupted && !unit.recorded && unit.registryError.isEmpty())
            return finish(ExitInterrupted); // nothing claimed, nothing sent
        if (unit.result == UnitResult::RegistryFailed || !unit.registryError.isEmpty()) {
            events.registryFailed(unit);
            return finish(ExitRegistry);
        }

        ++tally.handled;
        const int code = unitExitCode(unit.result);
        if (unit.result == UnitResult::Verified) {
            ++tally.verified;
            tally.lastVerified = unit.mmsi;
        } else if (code != ExitInterrupted) {
            lastFailure = code;
        }
        events.unitDone(unit, tally);

        if (interruptRequested())
            return finish(ExitInterrupted);
        if (code != ExitOk && !settings.ask)
            return finish(code);
        if (settings.count != 0 && tally.verified >= settings.count)
            break;
        if (settings.ask && !events.nextUnitReady())
            return finish(interruptRequested() ? ExitInterrupted : lastFailure);
    }
    return finish(lastFailure);
}

bool Production::waitForUnit(UnitProgrammer &programmer, Locator::Answer *answer)
{
    for (bool first = true;; first = false) {
        if (interruptRequested())
            return false;
        *answer = programmer.probe();
        if (*answer != Locator::Answer::NotFound)
            return !interruptRequested();
        if (interruptRequested())
            return false;
        // Said once, when the locator is not there at the first try.
        if (first)
            events.waiting(link->error());
        pause(settings.pollIntervalMs);
    }
}

void Production::stepReached(UnitStep step, const UnitReport &unit)
{
    if (step == UnitStep::Writing) {
        claimMade = true;
        if (!hasNineDigits(QString::number(unit.mmsi)) && !warnedDigits) {
            events.unusualMmsi(unit.mmsi);
            warnedDigits = true;
        }
    }
    events.stepReached(step, unit);
    testPause().at(unitStepWord(step), [this] { return interruptRequested(); });
}

int Production::finish(int code)
{
    const bool complete = settings.count != 0 && tally.verified >= settings.count;
    events.finished(tally, complete, code);
    return code;
}
