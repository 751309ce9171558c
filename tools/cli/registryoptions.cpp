/*
 * Builds the --registry option shared by produce and registry, and turns it into a registry target
 * whose errors use the run's language.
 */
#include "tools/cli/registryoptions.h"

QCommandLineOption registryOption()
{
    return QCommandLineOption(QStringLiteral("registry"),
                              QStringLiteral("The production registry: an SQLite file, or "
                                             "postgresql://user@host:port/dbname (the password from PGPASSWORD or "
                                             "~/.pgpass). Default: registry.sqlite in the user's data directory."),
                              QStringLiteral("TARGET"));
}

RegistryLanguage registryLanguage(Language language)
{
    // Every language other than Chinese maps to English.
    return language == Language::Chinese ? RegistryLanguage::Chinese : RegistryLanguage::English;
}

std::optional<RegistryTarget> registryTarget(const Invocation &run, QString *error)
{
    // Without --registry the default target is used and error is not touched. With it, parsing may
    // fail and leave the reason in error.
    if (!run.parser.isSet(registryOption()))
        return RegistryTarget::defaultTarget();
    return RegistryTarget::parse(run.parser.value(registryOption()), error, registryLanguage(run.language));
}
