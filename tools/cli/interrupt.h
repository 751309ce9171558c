#pragma once

// Ctrl+C (SIGINT) and SIGTERM during the production loop. The handler only counts; the loop
// looks at the count between steps, so a unit whose write has begun is always finished and
// logged, and nothing is cut in the middle of a row.
namespace Interrupt {

// Installs the handler, without restarting interrupted system calls: a prompt waiting for
// the operator's Enter returns at once.
void install();

bool requested();
} // namespace Interrupt
