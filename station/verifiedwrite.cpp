#include "station/verifiedwrite.h"

#include "operations/locator.h"
#include "serial/link.h"
#include "station/recordcheck.h"

WriteOutcome writeAndVerify(Link &link, const QString &password, const ConfigRecord &record,
                            const std::function<void()> &acknowledged)
{
    WriteOutcome outcome;
    outcome.expected = expectedReadBack(record);
    if (!Locator::writeRecord(link, record))
        return outcome;
    outcome.writePort = link.portName();
    if (acknowledged)
        acknowledged();

    // As Read proves the password before it asks for the record.
    outcome.result = WriteOutcome::ReadFailed;
    const Locator::Answer answer = Locator::checkPassword(link, password);
    if (answer == Locator::Answer::NotFound || answer == Locator::Answer::Refused)
        return outcome;
    const std::optional<ConfigRecord> readBack = Locator::readRecord(link);
    if (!readBack)
        return outcome;
    outcome.readPort = link.portName();
    outcome.readBack = *readBack;

    outcome.mismatched = differingFields(outcome.expected, outcome.readBack);
    // With two locators on the line, the read-back may come from the other one: that proves nothing.
    const bool samePort = outcome.writePort == outcome.readPort;
    outcome.result = outcome.mismatched.isEmpty() && samePort ? WriteOutcome::Verified : WriteOutcome::Mismatch;
    return outcome;
}
