/*
 * Turns rows of the parameter table into TableRange values, looked up by band slot or by global
 * id, with every number read as its written decimal.
 */
#include "editor/eq/TableRange.h"

#include "processor/ParameterLayout.h"
#include "processor/ValueText.h"

#include <algorithm>
#include <cstring>

namespace vesk
{
namespace
{
TableRange rangeOf (const ParamRow& row) noexcept
{
    // A choice counts its items in whole steps, as its parameter does.
    if (row.kind == ParamKind::choice)
        return { 0.0, (double) std::max (row.numChoices - 1, 0), 1.0, 1.0, asDecimalDouble (row.defaultValue) };
    return { asDecimalDouble (row.start), asDecimalDouble (row.end), asDecimalDouble (row.interval), asDecimalDouble (row.skew),
             asDecimalDouble (row.defaultValue) };
}
} // namespace

TableRange bandRange (int slot) noexcept
{
    return rangeOf (bandRowForSlot (slot));
}

TableRange globalRange (const char* id) noexcept
{
    // A linear search by exact string match. An unknown id asserts in debug builds and gets the
    // default 0..1 range.
    for (const auto& row : globalParamRows())
        if (std::strcmp (row.id, id) == 0)
            return rangeOf (row);
    jassertfalse;
    return {};
}
} // namespace vesk
