/*
 * Builds the lines reported for a write that did not verify: a heading listing the differing
 * fields, one expected-against-read-back line per field, then a line for a changed port.
 */
#include "tools/cli/verifiedwrite.h"

#include "tools/cli/clitext.h"

QStringList mismatchReport(const WriteOutcome &outcome, Language language)
{
    QStringList keys;
    for (Field field : outcome.mismatched)
        keys << fieldKey(field);
    QStringList lines;
    // Only the heading is skipped when no field differs; a port change is still reported on its
    // own line.
    if (!keys.isEmpty())
        lines << CliText::Mismatch.in(language).arg(keys.join(QStringLiteral(", ")));
    for (Field field : outcome.mismatched)
        lines << CliText::MismatchDetail.in(language).arg(fieldKey(field),
                                                          fieldDisplay(outcome.expected, field, language),
                                                          fieldDisplay(outcome.readBack, field, language));
    if (outcome.portChanged())
        lines << CliText::PortChanged.in(language).arg(outcome.writePort, outcome.readPort);
    return lines;
}
