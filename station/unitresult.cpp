/*
 * Maps a result to its UnitResults row by index, and a word back to its result by scanning the
 * rows; the compile-time check keeps rows in enum order, which indexing relies on.
 */
#include "station/unitresult.h"

#include <iterator>

namespace {

constexpr bool rowsInEnumOrder()
{
    for (int i = 0; i < int(std::size(UnitResults)); ++i) {
        if (int(UnitResults[i].result) != i)
            return false;
    }
    return true;
}
static_assert(rowsInEnumOrder(), "UnitResults holds one row per result, in the enum's order");

} // namespace

const UnitResultRow &unitResultRow(UnitResult result)
{
    return UnitResults[int(result)];
}

std::optional<UnitResult> unitResultFromWord(const QString &word)
{
    for (const UnitResultRow &row : UnitResults) {
        // The match is exact and case-sensitive: "verified" gives Verified, "Verified" gives
        // nothing.
        if (word == QLatin1String(row.word))
            return row.result;
    }
    return std::nullopt;
}
