#include "tools/cli/unitresult.h"

ExitCode unitExitCode(UnitResult result)
{
    switch (result) {
    case UnitResult::Verified:
    case UnitResult::AlreadyProgrammed: // nothing was done to it: no failure
    case UnitResult::NoLocator:
        return ExitOk;
    case UnitResult::Mismatch:
        return ExitMismatch;
    case UnitResult::WrongPassword:
        return ExitWrongPassword;
    case UnitResult::PortGone:
        return ExitNoLocator;
    case UnitResult::Interrupted:
        return ExitInterrupted;
    case UnitResult::RegistryFailed:
        return ExitRegistry;
    case UnitResult::WriteFailed:
    case UnitResult::ReadFailed:
    case UnitResult::UnitGone: // the write's fate is unknown: a failure, whose MMSI stays held
    case UnitResult::NoIdentity:
    case UnitResult::IdentityUnreadable:
        break;
    }
    return ExitFailed;
}
