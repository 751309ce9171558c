#pragma once

#include <signal.h>

// Ctrl+C (SIGINT), SIGTERM and SIGHUP (the terminal closed) during the production loop. The
// handler only counts; the loop looks at the count between steps and in every wait, so a unit
// whose write has begun is always finished and recorded, and nothing is cut in the middle.
namespace Interrupt {

// Counts from none while it lives, with a handler that does not restart interrupted system
// calls: a prompt waiting for the operator's Enter returns at once. The handlers that were
// there before come back when it goes, so that a run inside a process that lives on (a test,
// later a station running several bays) leaves no handler and no stale count behind.
class Scope
{
public:
    Scope();
    ~Scope();
    Scope(const Scope &) = delete;
    Scope &operator=(const Scope &) = delete;

private:
    struct sigaction previousInt = {};
    struct sigaction previousTerm = {};
    struct sigaction previousHup = {};
};

bool requested();

} // namespace Interrupt
