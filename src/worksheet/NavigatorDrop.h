#pragma once

// What a navigator node dragged onto the worksheet's editor carries, read through a reader that
// the browsers layer (where the navigator's drag payload lives) registers when the program
// starts. Without one no navigator drop is recognised.

#include <QString>

#include <functional>
#include <optional>

class QMimeData;

namespace qd {

struct TNavigatorDropItem {
    QString DragData; // the text the drop inserts
    bool Column = false; // a column sub-object: placed by the comma rule
};

using NavigatorDropReader = std::function<std::optional<TNavigatorDropItem>(const QMimeData *)>;

// Registers the reader (empty: none). GUI thread only.
void SetNavigatorDropReader(NavigatorDropReader reader);
// The navigator node data carries; none for any other payload.
std::optional<TNavigatorDropItem> ReadNavigatorDrop(const QMimeData *data);

} // namespace qd
