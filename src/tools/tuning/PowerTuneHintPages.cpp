/*
 * Builds the fixed hint pages the tuning window offers, and the help text shown for a hint.
 * choices gives each name of a list the same parameters flag, and the local operator+ joins two
 * such lists, so a page can mix hints with and without parameters. The pages are built once, on
 * the first call, and kept from then on.
 */
#include "tools/tuning/PowerTuneHintPages.h"

namespace qd {

namespace {

std::vector<TTuneHintChoice> choices(const QStringList &names, bool takesParameters)
{
    std::vector<TTuneHintChoice> result;
    for (const QString &name : names)
        result.push_back({ name, takesParameters });
    return result;
}

// Appends to its by-value copy of the left list, so the left hints come first in the tab.
std::vector<TTuneHintChoice> operator+(
    std::vector<TTuneHintChoice> a, const std::vector<TTuneHintChoice> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

const std::vector<TTuneHintPage> &TuneHintPages()
{
    // A function-local static: built on the first call, then the same reference is returned each
    // time.
    static const std::vector<TTuneHintPage> pages = {
        { QStringLiteral("Optimizer Goals"),
            choices({ "ALL_ROWS", "FIRST_ROWS", "CHOOSE", "RULE" }, false) },
        { QStringLiteral("Access Methods"),
            choices({ "FULL", "ROWID", "CLUSTER", "HASH", "HASH_AJ", "INDEX", "INDEX_ASC",
                        "INDEX_DESC", "INDEX_COMBINE", "INDEX_FFS", "MERGE_AJ", "AND_EQUAL" },
                true)
                + choices({ "USE_CONCAT" }, false) },
        { QStringLiteral("Join Orders"),
            choices({ "ORDERED", "STAR", "STAR_TRANSFORMATION" }, false) },
        { QStringLiteral("Join Operations"),
            choices({ "NO_MERGE", "DRIVING_SITE", "USE_NL", "USE_MERGE", "USE_HASH" }, true) },
        { QStringLiteral("Parallel"),
            choices({ "PARALLEL", "NOPARALLEL", "PARALLEL_INDEX" }, true)
                + choices({ "APPEND", "NOAPPEND" }, false) },
        { QStringLiteral("Misc"),
            choices({ "CACHE", "NOCACHE" }, true) + choices({ "PUSH_SUBQ" }, false) },
    };
    return pages;
}

QString TuneHintHelpText(const QStringList &helpLines, const QString &hint)
{
    const qsizetype at = helpLines.indexOf(hint);
    const QString description = at >= 0 ? helpLines.value(at + 1) : QString();
    const QString syntax = at >= 0 ? helpLines.value(at + 2) : QString();
    return QStringLiteral("Description:\n") + description + QStringLiteral("\n\nSyntax:\n")
        + syntax;
}

} // namespace qd
