#pragma once

// What tidemark-cli tells the shell. Scripts and the production bench branch on these.
enum ExitCode {
    ExitOk = 0,
    ExitNoLocator = 2,     // no port answered
    ExitWrongPassword = 3, // the locator refused the (old) password
    ExitFailed = 4,        // a read or a write got no answer, or the reply was cut short
    ExitMismatch = 5,      // the locator acknowledged a write but holds other values
    ExitRegistry = 6,      // the production registry failed or refused; a run stops there
    ExitUsage = 64,        // bad options or input; nothing was sent
    ExitInterrupted = 130, // stopped by Ctrl+C (or SIGTERM, SIGHUP); every unit begun is in the registry
};
