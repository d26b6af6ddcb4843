/*
 * Keeps one process-wide drop reader in a function-local static and passes mime data to it; with
 * no data or no reader installed, nothing is recognised.
 */
#include "worksheet/NavigatorDrop.h"

namespace qd {

namespace {

NavigatorDropReader &reader()
{
    static NavigatorDropReader installed;
    return installed;
}

} // namespace

void SetNavigatorDropReader(NavigatorDropReader value)
{
    reader() = std::move(value);
}

std::optional<TNavigatorDropItem> ReadNavigatorDrop(const QMimeData *data)
{
    if (!data || !reader())
        return std::nullopt;
    return reader()(data);
}

} // namespace qd
