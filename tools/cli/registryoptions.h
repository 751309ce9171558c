#pragma once

#include "registry/registrytarget.h"
#include "tools/cli/command.h"

#include <optional>

// --registry, which produce and the registry command share.
QCommandLineOption registryOption();

// The registry that --registry names, or the default file in the user's data directory;
// nothing, with the reason, for an address that cannot be one.
std::optional<RegistryTarget> registryTarget(const Invocation &run, QString *error);

RegistryLanguage registryLanguage(Language language);
