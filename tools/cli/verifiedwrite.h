#pragma once

#include "operations/messages.h"
#include "station/verifiedwrite.h"

#include <QStringList>

// What the user is told about a Mismatch: the fields that differ, each with what was written
// and what came back, and a change of port. One line each.
QStringList mismatchReport(const WriteOutcome &outcome, Language language);
