/*
 * Installs one handler for SIGINT, SIGTERM and SIGHUP that only sets a flag. Scope saves the
 * earlier actions, clears the flag and restores the actions when it ends, and requested() reads
 * the flag between steps.
 */
#include "tools/cli/interrupt.h"

#include <csignal>

namespace {

volatile std::sig_atomic_t interrupts = 0;

extern "C" void onInterrupt(int)
{
    interrupts = 1;
}

} // namespace

namespace Interrupt {

Scope::Scope()
{
    // The flag is cleared before the handler goes in, so a signal that an earlier Scope in this
    // process caught does not stop this run at once.
    interrupts = 0;
    struct sigaction action = {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(SIGINT, &action, &previousInt);
    sigaction(SIGTERM, &action, &previousTerm);
    sigaction(SIGHUP, &action, &previousHup);
}

Scope::~Scope()
{
    sigaction(SIGINT, &previousInt, nullptr);
    sigaction(SIGTERM, &previousTerm, nullptr);
    sigaction(SIGHUP, &previousHup, nullptr);
}

bool requested()
{
    return interrupts != 0;
}

} // namespace Interrupt
