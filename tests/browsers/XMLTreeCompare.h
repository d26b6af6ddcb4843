/*
 * Walks both trees in step, holding the node pairs still to compare on an explicit stack that
 * starts with the two roots. Each popped pair is checked for name, text, attribute count,
 * attributes by position, child count, and each child's link back to its parent. The child pairs
 * are then pushed. A difference is worded as the right tree's value "in place of" the left tree's.
 */
#pragma once

// Compares two XML document trees node by node without recursion (the fuzz target and the
// tests feed it deep documents). Gives the first difference, or the empty text.

#include "browsers/XMLParser2.h"

#include <utility>
#include <vector>

namespace qd::test {

inline QString firstXMLDifference(const TXMLNode2 &left, const TXMLNode2 &right)
{
    std::vector<std::pair<const TXMLNode2 *, const TXMLNode2 *>> pending { { &left, &right } };
    while (!pending.empty()) {
        // Taking from the back visits the last child's subtree first, so when several subtrees
        // differ, the difference reported comes from the later one.
        const auto [a, b] = pending.back();
        pending.pop_back();
        // The location names the left element, so left <a> against right <b> gives: name "b" at
        // element "a".
        const QString where = QStringLiteral(" at element \"") + a->Name.ToString() + u'"';
        if (a->Name != b->Name)
            return QStringLiteral("name \"") + b->Name.ToString() + u'"' + where;
        if (a->Text != b->Text)
            return QStringLiteral("text \"") + b->Text.ToString()
                + QStringLiteral("\" in place of \"") + a->Text.ToString() + u'"' + where;
        // The count check comes first, so the loop below indexes b->Attributes only within range.
        if (a->Attributes.Count() != b->Attributes.Count())
            return QStringLiteral("attribute count") + where;
        // Attributes are matched by position, so equal attributes in another order still count as
        // a difference.
        for (qsizetype i = 0; i < a->Attributes.Count(); ++i) {
            if (a->Attributes[i]->Name != b->Attributes[i]->Name
                || a->Attributes[i]->Value != b->Attributes[i]->Value)
                return QStringLiteral("attribute %1: %2=%3 in place of %4=%5")
                           .arg(i)
                           .arg(b->Attributes[i]->Name.ToString(),
                               b->Attributes[i]->Value.ToString(),
                               a->Attributes[i]->Name.ToString(),
                               a->Attributes[i]->Value.ToString())
                    + where;
        }
        if (a->Nodes.Count() != b->Nodes.Count())
            return QStringLiteral("child count %1 in place of %2")
                       .arg(b->Nodes.Count())
                       .arg(a->Nodes.Count())
                + where;
        for (qsizetype i = 0; i < a->Nodes.Count(); ++i) {
            // A child whose ParentNode does not point back is reported even when every name and
            // text matches.
            if (a->Nodes[i]->ParentNode != a || b->Nodes[i]->ParentNode != b)
                return QStringLiteral("parent link") + where;
            pending.emplace_back(a->Nodes[i], b->Nodes[i]);
        }
    }
    // An empty string means no difference was found.
    return QString();
}

} // namespace qd::test
