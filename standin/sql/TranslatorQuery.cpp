// Queries: compound members, select blocks, FROM items, rownum filters, for update.
#include "sql/Translator.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace qdsi::sql {

namespace {

// Words that can start or form part of a join inside a FROM item. fromClause gathers every one of
// them except JOIN as the join's modifiers, and an ON condition ends at the next top-level one of
// them.
bool isJoinWord(const Token &t)
{
    return t.is("JOIN") || t.is("INNER") || t.is("LEFT") || t.is("RIGHT") || t.is("FULL")
        || t.is("CROSS") || t.is("NATURAL") || t.is("OUTER");
}

// Words that can never be a table alias. After a table spec, fromClause takes a name as the alias
// only when it is not one of these, so in "FROM t WHERE …" the WHERE is not read as an alias of t.
bool isClauseWord(const Token &t)
{
    return isJoinWord(t) || t.is("ON") || t.is("USING") || t.is("WHERE") || t.is("GROUP")
        || t.is("HAVING") || t.is("ORDER") || t.is("CONNECT") || t.is("START") || t.is("UNION")
        || t.is("INTERSECT") || t.is("MINUS") || t.is("FOR") || t.is("AS") || t.is("SET")
        || t.is("VALUES") || t.is("RETURNING") || t.is("RETURN") || t.is("WITH") || t.is("SELECT");
}

} // namespace

// Translates the query tokens [b, e). The boundaries are found from the end inward: FOR UPDATE
// first, then OFFSET/FETCH before it, then ORDER BY before that. What remains is split into
// set-operation members, and each member is translated and joined with its operator. Only a top
// query writes its tables and FOR UPDATE details into out_.
std::string Translator::query(size_t b, size_t e, const Scope *parent, bool top)
{
    if (b >= e)
        fail(936, b);
    const Nest nest(*this, b);
    // Only this query's own first block records for an INSERT, not its subqueries.
    const bool recordHere = recordItems_;
    recordItems_ = false;
    std::string out;
    size_t i = b;
    if (is(i, "WITH"))
        out = withClause(i, parent);
    // Index of the top-level "FOR UPDATE", or e when there is none. The later searches look only
    // before it.
    const size_t updateAt = findTop(i, e, "FOR", "UPDATE");
    // OFFSET n ROWS / FETCH FIRST n ROWS ONLY end the query (before FOR UPDATE).
    size_t limitAt = updateAt;
    // Parenthesised groups are skipped, so an OFFSET or FETCH inside a subquery cannot end this
    // query. OFFSET counts only when a number or placeholder follows it.
    for (size_t k = i; k + 1 < updateAt; ++k) {
        if (tok(k).is("(")) {
            k = closing(k);
            continue;
        }
        const bool offset = tok(k).is("OFFSET")
            && (tok(k + 1).type == TokenType::Number || tok(k + 1).type == TokenType::Placeholder);
        const bool fetch = tok(k).is("FETCH") && (is(k + 1, "FIRST") || is(k + 1, "NEXT"));
        if (offset || fetch) {
            limitAt = k;
            break;
        }
    }
    // ORDER BY keys run up to the row limit when there is one, and otherwise up to FOR UPDATE or
    // e.
    const size_t forAt = limitAt;
    const size_t siblingsAt = findTop(i, forAt, "ORDER", "SIBLINGS");
    // "ORDER SIBLINGS BY" does not match the ORDER BY search, so taking the minimum makes either
    // form end the last member.
    const size_t orderAt = std::min(findTop(i, forAt, "ORDER", "BY"), siblingsAt);
    std::vector<std::pair<size_t, size_t>> members;
    std::vector<std::string> setOps;
    size_t start = i;
    // Splits the query at top-level set operators. For "A UNION ALL B MINUS C" the members are A,
    // B and C, and the operators are "UNION ALL" and "EXCEPT", because SQLite spells MINUS as
    // EXCEPT.
    for (size_t k = i; k < orderAt; ++k) {
        if (tok(k).is("(")) {
            k = closing(k);
            continue;
        }
        std::string op;
        if (tok(k).is("UNION"))
            op = is(k + 1, "ALL") ? "UNION ALL" : "UNION";
        else if (tok(k).is("INTERSECT"))
            op = "INTERSECT";
        else if (tok(k).is("MINUS"))
            op = "EXCEPT";
        if (op.empty())
            continue;
        members.emplace_back(start, k);
        setOps.push_back(op);
        // Steps over the ALL of UNION ALL, so the next member starts after it.
        k += op == "UNION ALL" ? 1 : 0;
        start = k + 1;
    }
    // The last member runs up to the ORDER BY, or to forAt when there is no ORDER BY.
    members.emplace_back(start, orderAt);
    const bool compound = members.size() > 1;
    // The WITH prefix is kept apart. Later members that are recorded on their own, and the wrapper
    // used for compound keys, repeat it in front of their text.
    const std::string withText = out;
    Block first;
    size_t firstListAt = 0; // in `out`: where the first block's select list begins
    for (size_t m = 0; m < members.size(); ++m) {
        auto [mb, me] = members[m];
        if (mb >= me)
            fail(936, mb);
        std::string text;
        // A member that is wholly in parentheses becomes a derived table. A later member of a top
        // query is recorded without select items or tables.
        if (tok(mb).is("(") && closing(mb) == me - 1) {
            text = "SELECT * FROM (" + query(mb + 1, me - 1, parent, false) + ")";
            if (top && m > 0)
                out_.laterMembers.push_back({ withText + text, {}, {} });
        } else if (tok(mb).is("SELECT")) {
            // ORDER SIBLINGS BY keys [, then an ORDER BY is not taken]: the first block's tree
            // orders its siblings by them.
            struct TreeOrder {
                // Saves and restores siblings_ and orderRange_ when this member's scope ends.
                // Nested queries inside the member therefore leave the outer values as they were.
                std::pair<size_t, size_t> &siblings, &order;
                std::pair<size_t, size_t> savedSiblings, savedOrder;
                ~TreeOrder() { siblings = savedSiblings, order = savedOrder; }
            } treeOrder { siblings_, orderRange_, siblings_, orderRange_ };
            // Both ranges are cleared for every member, so only the first member, set just below,
            // sees the query's ORDER BY keys.
            siblings_ = { 0, 0 };
            orderRange_ = { 0, 0 };
            if (m == 0 && siblingsAt < forAt) {
                // ORDER SIBLINGS BY fails with 30929 in a compound query, and with 924 when BY
                // does not follow SIBLINGS. Its keys start three tokens after ORDER.
                if (compound || !is(siblingsAt + 2, "BY"))
                    fail(compound ? 30929 : 924, siblingsAt);
                siblings_ = { siblingsAt + 3, forAt };
            } else if (m == 0 && orderAt < forAt) {
                // The keys start after the two words ORDER BY.
                orderRange_ = { orderAt + 2, forAt };
            }
            // A later member of the top-level query records its select list apart.
            std::vector<SelectItem> firstItems;
            const bool laterTop = top && m > 0;
            // The first member's recorded items are swapped out, so selectBlock records the later
            // member into an empty vector. That vector goes to laterMembers and the first member's
            // items are put back.
            if (laterTop)
                firstItems.swap(out_.selectItems);
            // A block records when this is the top query or when the caller asked for recording,
            // and then only for the first member. ROWNUM may become a plain trailing LIMIT only in
            // a single-member query with no ORDER BY of either kind.
            Block blk = selectBlock(
                mb, me, parent, top || (recordHere && m == 0), !compound && orderAt == forAt);
            if (recordHere && m == 0)
                recordedFrom_ = blk.scope.tables;
            if (laterTop) {
                out_.laterMembers.push_back(
                    { withText + blk.sql, std::move(out_.selectItems), blk.scope.tables });
                out_.selectItems = std::move(firstItems);
            }
            // For the first member, out holds only the WITH prefix at this point. Adding the
            // block's own offset therefore gives the select list's place within the whole text.
            if (m == 0)
                firstListAt = out.size() + blk.selectListAt;
            // ORDER SIBLINGS BY needs the block to be a tree, and only a CONNECT BY block has an
            // order tail.
            if (siblings_.first && blk.orderTail.empty())
                fail(30929, siblingsAt); // ORDER SIBLINGS BY clause not allowed here
            text = blk.sql;
            if (m == 0)
                first = std::move(blk);
        } else {
            fail(928, mb);
        }
        if (m > 0)
            out += " " + setOps[m - 1] + " ";
        out += text;
    }
    // A plain ORDER BY, as opposed to SIBLINGS. At the top of a compound query, the keys are first
    // tried as output columns. The whole compound is then wrapped so QD_NUMKEY can sort by those
    // names. When that fails, orderBy writes the keys as they stand.
    if (orderAt < forAt && orderAt != siblingsAt) {
        const std::string keys = compound && top ? compoundKeys(orderAt, forAt) : std::string();
        if (!keys.empty())
            out = withText + "SELECT * FROM (" + out.substr(withText.size()) + ") ORDER BY " + keys;
        else
            out += orderBy(orderAt, forAt, first, members[0], compound);
    } else if (!first.orderTail.empty() && !compound && first.limitText.empty()) {
        // With no ORDER BY, a tree is still returned in its depth-first order. The tail begins
        // with a two-character separator that substr drops. The tail is not added when a rownum
        // limit exists, because limitText already carries it.
        out += " ORDER BY " + first.orderTail.substr(2);
    }
    if (limitAt < updateAt) {
        // A ROWNUM limit (limitText) and an OFFSET/FETCH clause in the same query are rejected
        // together.
        if (!first.limitText.empty())
            fail(3001, limitAt, "unimplemented feature: ROWNUM beside OFFSET / FETCH");
        out += rowLimit(limitAt, updateAt);
    }
    if (updateAt < e) {
        // FOR UPDATE is accepted only on the top query; in a subquery it is 933.
        if (!top)
            fail(933, updateAt);
        forUpdate(updateAt, e, first);
        // forUpdate has just filled out_.forUpdate from the first block; the offset of the first
        // select list is added to it.
        out_.forUpdate.selectListStart = firstListAt;
    }
    if (top) {
        // Tables with an empty name, such as derived tables and DUAL, stay in out_.from but are
        // left out of out_.tables.
        out_.from = first.scope.tables;
        for (const TableRef &t : first.scope.tables)
            if (!t.name.empty())
                out_.tables.push_back(t.name);
    }
    return out;
}

// Reads "WITH name [(cols)] AS (query), …" starting at the WITH token. It moves i to the first
// token after the last CTE and returns the text with a trailing space, ready for the SELECT that
// follows.
std::string Translator::withClause(size_t &i, const Scope *parent)
{
    ++i;
    std::string ctes;
    for (;;) {
        if (!tok(i).isName())
            fail(936, i);
        // The name is remembered so that a later FROM item naming it is not looked up as a
        // synonym.
        cteNames_.push_back(tok(i).upper);
        ctes += name(i++);
        if (is(i, "(")) {
            const size_t c = closing(i);
            std::string cols;
            for (auto [cb, ce] : splitTop(i + 1, c, ",")) {
                // Each entry of a CTE column list must be exactly one name; anything else fails
                // with 904.
                if (ce != cb + 1 || !tok(cb).isName())
                    fail(904, cb);
                cols += (cols.empty() ? "" : ", ") + name(cb);
            }
            ctes += " (" + cols + ")";
            i = c + 1;
        }
        if (!is(i, "AS"))
            fail(905, i);
        if (!is(++i, "("))
            fail(906, i);
        const size_t c = closing(i);
        // The body is translated as a non-top query with the enclosing parent scope, so it records
        // nothing and takes no FOR UPDATE.
        ctes += " AS (" + query(i + 1, c, parent, false) + ")";
        i = c + 1;
        if (!is(i, ","))
            break;
        ctes += ", ";
        ++i;
    }
    return "WITH " + ctes + " ";
}

// Writes the ORDER BY keys for the first block, or for the whole compound query. NUMBER-valued
// keys are wrapped in QD_NUMKEY, and nulls are placed the way Oracle places them. The tree's order
// tail is appended last, so it only breaks ties.
std::string Translator::orderBy(size_t orderAt, size_t forAt, const Block &first,
    const std::pair<size_t, size_t> &firstMember, bool compound)
{
    // LEVEL may order a hierarchical query.
    const bool wasHierarchical = hierarchical_;
    // While the keys are read, hierarchical_ is true only when the first block is a tree. The
    // Restore guard puts the old value back on exit.
    hierarchical_ = !first.orderTail.empty();
    struct Restore {
        bool &flag;
        bool value;
        ~Restore() { flag = value; }
    } restore { hierarchical_, wasHierarchical };
    // A grouping's expressions read as the select list reads them.
    struct GroupingBack {
        const Grouping *&current;
        const Grouping *saved;
        ~GroupingBack() { current = saved; }
    } groupingBack { grouping_, grouping_ };
    // A compound query sorts its combined rows, so it gets no grouping. A single block's keys read
    // its grouping's expressions.
    grouping_ = compound ? nullptr : first.grouping.get();
    // Names the select list gives its items: ORDER BY reads such a name as the item.
    std::vector<std::string> aliases;
    // The select list's items (their expressions without a name), by position and by name, so
    // that a key naming a computed item can sort it as a number (see below).
    std::vector<std::pair<size_t, size_t>> selectItems;
    std::map<std::string, size_t> itemNamed;
    bool star = false;
    // Reads the first member's select list to find aliases. For "SUM(x) total" the token before
    // TOTAL is ")", so the item is named: its expression is SUM(x) and itemNamed maps TOTAL to its
    // position. For "t.x" the dot rules out an alias.
    if (!compound && tok(firstMember.first).is("SELECT")) {
        const size_t listEnd = findTop(firstMember.first, firstMember.second, "FROM");
        size_t listBegin = firstMember.first + 1;
        while (is(listBegin, "DISTINCT") || is(listBegin, "UNIQUE") || is(listBegin, "ALL"))
            ++listBegin;
        for (auto [ib, ie] : splitTop(listBegin, listEnd, ",")) {
            size_t exprEnd = ie;
            if (ie - ib >= 2 && tok(ie - 1).isName() && !tok(ie - 2).is(".")) {
                aliases.push_back(tok(ie - 1).upper);
                const Token &before = tok(ie - 2);
                const bool named = before.is("AS") || before.is(")") || before.isName()
                    || before.type == TokenType::Number || before.type == TokenType::String;
                if (named) {
                    exprEnd = before.is("AS") ? ie - 2 : ie - 1;
                    itemNamed.emplace(tok(ie - 1).upper, selectItems.size());
                }
            }
            // Any item ending in * (such as * or t.*) makes list positions unknown, so positional
            // keys are no longer mapped to items.
            star = star || tok(exprEnd - 1).is("*");
            selectItems.emplace_back(ib, exprEnd);
        }
    }
    // A computed item (more than a column): its long numbers are BLOBs, which SQLite sorts
    // after every number.
    auto computedItem = [&](size_t ob, size_t keyEnd) -> const std::pair<size_t, size_t> * {
        if (keyEnd != ob + 1)
            return nullptr;
        size_t index = selectItems.size();
        if (tok(ob).type == TokenType::Number && !star) {
            const long long position = std::atoll(tok(ob).text.c_str());
            // A position outside 1..n leaves index at n, which the check below turns into null.
            if (position >= 1 && static_cast<size_t>(position) <= selectItems.size())
                index = static_cast<size_t>(position - 1);
        } else if (const auto named = itemNamed.find(tok(ob).upper);
                   tok(ob).isName() && named != itemNamed.end()) {
            index = named->second;
        }
        if (index >= selectItems.size())
            return nullptr;
        const auto &item = selectItems[index];
        // A column item is one name or "q.name"; only these go to columnOf for their type.
        const bool column = item.second == item.first + 1
            || (item.second == item.first + 3 && tok(item.first + 1).is("."));
        ColumnDescription type;
        if (column)
            return columnOf(item.first, item.second, first.scope, type) && type.dataType == 2
                ? &item
                : nullptr;
        return tok(item.first).is("(") && is(item.first + 1, "SELECT") ? nullptr : &item;
    };
    // Only a single SELECT block is checked for DISTINCT keys that the list does not show.
    if (!compound && tok(firstMember.first).is("SELECT"))
        checkDistinctOrder(firstMember, orderAt + 2, forAt);
    std::string items;
    for (auto [ob, oe] : splitTop(orderAt + 2, forAt, ",")) {
        // The key is first translated as written. The branches below replace it when it should
        // sort numerically.
        std::string item = expr(ob, oe, first.scope);
        // A NUMBER column or a number expression may hold long numbers as BLOBs of their
        // text (see exactNumberText), which SQLite sorts after every number: it sorts by
        // QD_NUMKEY, which orders numbers exactly and leaves other values as they are.
        const size_t nullsAt = findTop(ob, oe, "NULLS");
        // The key ends at NULLS or at the end, with one trailing ASC or DESC removed. For "x DESC
        // NULLS LAST" the key is x and words is " DESC NULLS LAST".
        size_t keyEnd = nullsAt;
        if (keyEnd - ob > 1 && (is(keyEnd - 1, "ASC") || is(keyEnd - 1, "DESC")))
            --keyEnd;
        std::string words; // ASC / DESC, NULLS FIRST / LAST
        for (size_t w = keyEnd; w < oe; ++w)
            words += " " + tok(w).upper;
        ColumnDescription type;
        // A single token that names a select alias refers to the list item, so it is not looked up
        // as a table column.
        const bool alias = keyEnd == ob + 1
            && std::find(aliases.begin(), aliases.end(), tok(ob).upper) != aliases.end();
        const bool plainColumn = keyEnd == ob + 1 || (keyEnd == ob + 3 && tok(ob + 1).is("."));
        if (!compound && !alias && plainColumn && columnOf(ob, keyEnd, first.scope, type)
            && type.dataType == 2)
            item = "QD_NUMKEY(" + expr(ob, keyEnd, first.scope) + ")" + words;
        else if (!compound && !plainColumn)
            // An expression: its long numbers, as BLOBs, would sort after every number.
            item = "QD_NUMKEY(" + expr(ob, keyEnd, first.scope) + ")" + words;
        else if (const auto *computed = !compound ? computedItem(ob, keyEnd) : nullptr)
            item
                = "QD_NUMKEY(" + expr(computed->first, computed->second, first.scope) + ")" + words;
        // Oracle sorts nulls as the largest value; SQLite as the smallest.
        if (nullsAt == oe)
            item += tok(oe - 1).is("DESC") ? " NULLS FIRST" : " NULLS LAST";
        // Keys keep their order and are separated by commas.
        items += (items.empty() ? "" : ", ") + item;
    }
    // A tree's order tail follows the user's keys.
    return " ORDER BY " + items + first.orderTail;
}

// Rewrites compound ORDER BY keys as the output column names recorded for the first member.
// Example: with items A and B, "ORDER BY 2 DESC" becomes QD_NUMKEY of the quoted B, then DESC
// NULLS FIRST. If any key cannot be mapped this way, it returns empty and the caller falls back to
// orderBy.
std::string Translator::compoundKeys(size_t orderAt, size_t forAt) const
{
    const std::vector<SelectItem> &items = out_.selectItems;
    std::vector<std::string> names;
    for (const SelectItem &item : items) {
        // A star's names, or one name twice (which SQLite renames in a derived table), are not
        // known here.
        if (item.star || std::find(names.begin(), names.end(), item.name) != names.end())
            return {};
        names.push_back(item.name);
    }
    std::string keys;
    for (auto [ob, oe] : splitTop(orderAt + 2, forAt, ",")) {
        const size_t nullsAt = findTop(ob, oe, "NULLS");
        size_t keyEnd = nullsAt;
        if (keyEnd - ob > 1 && (is(keyEnd - 1, "ASC") || is(keyEnd - 1, "DESC")))
            --keyEnd;
        // Only one-token keys (a position or a name) are mapped here; any longer key gives up on
        // all the keys.
        if (keyEnd != ob + 1)
            return {};
        std::string column;
        if (tok(ob).type == TokenType::Number) {
            const long long position = std::atoll(tok(ob).text.c_str());
            if (position >= 1 && static_cast<size_t>(position) <= names.size())
                column = names[static_cast<size_t>(position - 1)];
        } else if (tok(ob).isName()
            && std::find(names.begin(), names.end(), tok(ob).upper) != names.end()) {
            column = tok(ob).upper;
        }
        // A position out of range, or a name that is not an output column, also gives up.
        if (column.empty())
            return {};
        std::string item = "QD_NUMKEY(" + quoteName(column) + ")";
        for (size_t w = keyEnd; w < oe; ++w)
            item += " " + tok(w).upper;
        // Oracle sorts nulls as the largest value; SQLite as the smallest.
        if (nullsAt == oe)
            item += tok(oe - 1).is("DESC") ? " NULLS FIRST" : " NULLS LAST";
        keys += (keys.empty() ? "" : ", ") + item;
    }
    return keys;
}

// SELECT DISTINCT sorts by what it selects only: a column the select list neither shows nor
// names is ORA-01791 (SQLite would sort by a value of whichever row it kept). Expressions are
// left to the engine; a list with `*` shows every column.
void Translator::checkDistinctOrder(
    const std::pair<size_t, size_t> &member, size_t orderBegin, size_t orderEnd) const
{
    // member.first is the SELECT token. Only a list beginning with DISTINCT or UNIQUE is checked.
    const size_t listBegin = member.first + 1;
    if (!is(listBegin, "DISTINCT") && !is(listBegin, "UNIQUE"))
        return;
    const size_t listEnd = findTop(listBegin, member.second, "FROM");
    std::vector<std::string> shown; // each item's alias or column name
    // Collects every name that could be shown. For "t.a AS x", both X (the last token) and A (the
    // column after the dot) are collected.
    for (auto [ib, ie] : splitTop(listBegin + 1, listEnd, ",")) {
        // A star shows every column, so no key can fail the check.
        if (tok(ie - 1).is("*"))
            return;
        if (tok(ie - 1).isName())
            shown.push_back(tok(ie - 1).upper);
        // A column shown under an alias is still the column.
        if (tok(ib).isName() && ib + 3 <= ie && is(ib + 1, ".") && tok(ib + 2).isName())
            shown.push_back(tok(ib + 2).upper);
        else if (tok(ib).isName())
            shown.push_back(tok(ib).upper);
    }
    // Only plain keys (c or q.c) are checked, and they are compared by their last name. ROWNUM,
    // LEVEL and NULL are never list items, so they are skipped.
    for (auto [ob, oe] : splitTop(orderBegin, orderEnd, ",")) {
        size_t keyEnd = oe;
        const size_t nulls = findTop(ob, oe, "NULLS");
        keyEnd = std::min(keyEnd, nulls);
        if (keyEnd - ob > 1 && (is(keyEnd - 1, "ASC") || is(keyEnd - 1, "DESC")))
            --keyEnd;
        const bool column = (keyEnd == ob + 1 && tok(ob).isName())
            || (keyEnd == ob + 3 && tok(ob).isName() && is(ob + 1, ".") && tok(ob + 2).isName());
        if (!column)
            continue;
        const std::string &name = tok(keyEnd - 1).upper;
        if (name == "ROWNUM" || name == "LEVEL" || name == "NULL")
            continue;
        if (std::find(shown.begin(), shown.end(), name) == shown.end())
            fail(1791, ob);
    }
}

// Translates one SELECT block [b, e) into a Block. Clause positions are found at top level after
// FROM. FROM is translated before WHERE unless WHERE holds (+) markers; in that case the WHERE
// terms are split first, and outerJoinFrom moves the marked ones into ON conditions. CONNECT BY,
// grouping, the select list, WHERE, the rownum limit, GROUP BY and HAVING follow in that order.
Translator::Block Translator::selectBlock(
    size_t b, size_t e, const Scope *parent, bool record, bool canLimit)
{
    Block blk;
    blk.scope.parent = parent;
    size_t i = b + 1;
    bool distinct = false;
    if (is(i, "DISTINCT") || is(i, "UNIQUE"))
        distinct = true, ++i;
    else if (is(i, "ALL"))
        ++i;
    const size_t fromAt = findTop(i, e, "FROM");
    // A SELECT with nothing between its optional DISTINCT/ALL and FROM fails with 936.
    if (i == fromAt)
        fail(936, fromAt);
    if (fromAt == e) {
        // Check the list first so that "select 1 2" points at the 2, as the server does.
        for (auto [ib, ie] : splitTop(i, e, ","))
            selectItem(ib, ie, blk.scope, false);
        fail(923, e);
    }
    const size_t whereAt = findTop(fromAt, e, "WHERE");
    const size_t groupAt = findTop(fromAt, e, "GROUP", "BY");
    const size_t havingAt = findTop(fromAt, e, "HAVING");
    const size_t connectAt = findTop(fromAt, e, "CONNECT", "BY");
    const size_t startAt = findTop(fromAt, e, "START", "WITH");
    if (startAt < e && connectAt == e)
        fail(1788, startAt); // CONNECT BY clause required in this query block
    // FROM ends at the earliest of the clauses that can follow it; a missing clause's position is
    // e.
    const size_t fromEnd = std::min({ whereAt, groupAt, havingAt, connectAt, startAt });
    if (fromAt + 1 >= fromEnd)
        fail(903, fromAt + 1);
    // WHERE ends at the nearest later clause, whatever order the clauses are written in.
    size_t whereEnd = e;
    for (size_t at : { groupAt, havingAt, connectAt, startAt })
        if (at > whereAt)
            whereEnd = std::min(whereEnd, at);
    const bool wasHierarchical = hierarchical_;
    // hierarchical_ is true for the whole block when it has a CONNECT BY; Restore puts the
    // caller's value back.
    hierarchical_ = connectAt < e;
    struct Restore {
        bool &flag;
        bool value;
        ~Restore() { flag = value; }
    } restore { hierarchical_, wasHierarchical };
    // The (+) markers are looked for only inside the WHERE clause's own range.
    const bool outer = whereAt < e && hasOuterJoinMarker(whereAt + 1, whereEnd);
    if (!outer)
        blk.fromText = fromClause(fromAt + 1, fromEnd, blk.scope, parent);

    std::vector<std::pair<size_t, size_t>> conjuncts;
    std::string limit;
    if (whereAt < e) {
        if (whereAt + 1 >= whereEnd)
            fail(936, whereEnd);
        // The WHERE clause is split into its AND terms, and at most one ROWNUM term becomes the
        // limit; the others are left in conjuncts.
        limit = rownumLimit(whereAt + 1, whereEnd, conjuncts);
    }
    if (outer)
        blk.fromText = outerJoinFrom(fromAt + 1, fromEnd, conjuncts, blk.scope, parent);
    std::string withText;
    if (connectAt < e) {
        // A clause ends at the first other clause that starts after it, or at e.
        auto clauseEnd = [&](size_t at) {
            size_t end = e;
            for (size_t other : { groupAt, havingAt, connectAt, startAt, whereAt })
                if (other > at)
                    end = std::min(end, other);
            return end;
        };
        // connectBy may set the block's order tail. The text it returns is placed in front of the
        // block's SELECT.
        withText = connectBy(blk, startAt, startAt < e ? clauseEnd(startAt) : e, connectAt,
            clauseEnd(connectAt), b, e);
    }
    // GROUP BY runs to HAVING when HAVING follows it, and otherwise to e.
    const size_t groupEnd = groupAt < e && havingAt > groupAt ? havingAt : e;
    // A subquery's block has a grouping of its own (or none).
    struct GroupingBack {
        const Grouping *&current;
        const Grouping *saved;
        int &depth;
        int savedDepth;
        ~GroupingBack() { current = saved, depth = savedDepth; }
    } groupingBack { grouping_, grouping_, inAggregate_, inAggregate_ };
    grouping_ = nullptr;
    inAggregate_ = 0;
    if (groupAt < e)
        blk.grouping = groupingSets(groupAt, groupEnd, blk.scope);
    grouping_ = blk.grouping.get();
    // The select list is read in a copy of the scope marked as a select list; blk.scope itself is
    // left unmarked.
    Scope listScope = blk.scope;
    listScope.selectList = true;
    std::string listText;
    for (auto [ib, ie] : splitTop(i, fromAt, ","))
        listText += (listText.empty() ? "" : ", ") + selectItem(ib, ie, listScope, record);
    grouping_ = nullptr; // WHERE reads the rows before grouping
    bool aggregate = false;
    // A name of an aggregate function followed by "(" anywhere in the list makes the block an
    // aggregate. The rownum limit must then be applied before the aggregate.
    for (size_t k = i; k + 1 < fromAt; ++k) {
        const Token &t = tok(k);
        if (tok(k + 1).is("(")
            && (t.is("COUNT") || t.is("SUM") || t.is("AVG") || t.is("MIN") || t.is("MAX")
                || t.is("STDDEV") || t.is("VARIANCE")))
            aggregate = true;
    }
    std::string where;
    const NoSequences noSequencesInWhere(noSequences_);
    // One term is written bare. Several terms are each parenthesised and joined: a = 1 and b = 2
    // become "(a = 1) AND (b = 2)".
    for (auto [cb, ce] : conjuncts) {
        const std::string c = expr(cb, ce, blk.scope);
        where += conjuncts.size() == 1 ? c : (where.empty() ? "" : " AND ") + ("(" + c + ")");
    }
    if (!limit.empty()) {
        // ROWNUM numbers rows before DISTINCT, grouping and aggregates. A trailing LIMIT is
        // correct only when none of these is present and the caller allows it.
        const bool plain = canLimit && !distinct && groupAt == e && havingAt == e && !aggregate;
        if (plain) {
            // A tree's rows are numbered in its depth-first order.
            blk.limitText = (blk.orderTail.empty() ? "" : " ORDER BY " + blk.orderTail.substr(2))
                + " LIMIT " + limit;
        } else if (blk.scope.tables.size() == 1 && !blk.scope.tables[0].name.empty()) {
            // rownum counts rows before grouping, sorting and distinct: pick the rows first.
            const std::string q = quoteName(blk.scope.tables[0].alias);
            // For one named table, the rows are chosen by rowid first. "select count(*) from t
            // where rownum <= 5" becomes a WHERE of t's ROWID IN (SELECT t's ROWID FROM t LIMIT
            // 5).
            const std::string sub = "SELECT " + q + ".ROWID FROM " + blk.fromText
                + (where.empty() ? "" : " WHERE " + where) + " LIMIT " + limit;
            where = (where.empty() ? "" : "(" + where + ") AND ") + q + ".ROWID IN (" + sub + ")";
        } else if (blk.scope.tables.size() == 1
            && findTop(fromAt + 1, fromEnd, "JOIN") == fromEnd) {
            // A derived table has no rowid: limit its rows inside a wrapper of the same name.
            const std::string &alias = blk.scope.tables[0].alias;
            // The wrapper keeps the derived table's alias, so references to it elsewhere in the
            // block still resolve.
            blk.fromText = "(SELECT * FROM " + blk.fromText
                + (where.empty() ? "" : " WHERE " + where) + " LIMIT " + limit + ")"
                + (alias.empty() ? "" : " AS " + quoteName(alias));
            where.clear();
        } else {
            // Any other form, such as a join of several tables, fails with 3001.
            fail(3001, whereAt);
        }
    }
    blk.whereText = where.empty() ? "" : " WHERE " + where;
    std::string group, having;
    const NoSequences noSequencesInGroups(noSequences_);
    checkGrouping(i, fromAt, groupAt, groupAt < e ? groupEnd : groupAt, blk.scope);
    if (blk.grouping) {
        group = groupingText(*blk.grouping, blk.fromText, blk.scope);
        grouping_ = blk.grouping.get();
    } else if (groupAt < e) {
        group = " GROUP BY " + list(groupAt + 2, groupEnd, blk.scope);
    }
    if (havingAt < e) {
        // HAVING written before GROUP BY runs up to GROUP.
        const size_t havingEnd = groupAt > havingAt ? groupAt : e;
        // HAVING names only grouped columns, outside aggregates, as the select list does.
        if (groupAt < e)
            checkGrouping(havingAt + 1, havingEnd, groupAt, groupEnd, blk.scope);
        having = " HAVING " + expr(havingAt + 1, havingEnd, blk.scope);
    }
    // The tree's WITH prefix adds a table of its own. A leading * is therefore narrowed to the
    // first table's columns.
    if (!withText.empty() && listText.rfind("*", 0) == 0)
        listText.replace(0, 1, quoteName(blk.scope.tables[0].alias) + ".*"); // not the tree's
    // 6 is the length of "SELECT". The offset points just past that word, after any tree prefix.
    blk.selectListAt = withText.size() + 6;
    blk.sql = withText + "SELECT " + std::string(distinct ? "DISTINCT " : "") + listText + " FROM "
        + blk.fromText + blk.whereText + group + having + blk.limitText;
    return blk;
}

// Without a columnType callback this always returns false, so no dictionary view is mapped. With
// the callback, the view is used when SYS. names it, or when the callback finds no schema table of
// that name.
bool Translator::dictionaryView(const std::string &name, bool sysPrefix) const
{
    // The views are the engine's; like the server's public synonyms for them, a table of the
    // schema with the same name comes first unless SYS. names the view.
    ColumnDescription d;
    return context_.columnType && (sysPrefix || !context_.columnType(name, {}, d));
}

// Reads "name" or "owner.name" at k and returns the index after it. An owner equal to the session
// user is dropped. An unqualified name that is not a CTE is resolved through synonymTarget when
// that callback exists. A database link (@) fails with 3001.
size_t Translator::namedTable(size_t k, size_t end, TableRef &ref, std::string &spec, bool &derived)
{
    spec = name(k);
    ref.name = tok(k).upper;
    ++k;
    if (is(k, ".") && k + 1 < end && tok(k + 1).isName()) {
        // The session's own schema is the connection's main database.
        if (ref.name != context_.user)
            ref.owner = ref.name;
        // With user SCOTT, "scott.emp" becomes just emp with an empty owner; "hr.emp" keeps hr.emp
        // with owner HR.
        spec = ref.name == context_.user ? name(k + 1) : spec + "." + name(k + 1);
        ref.name = tok(k + 1).upper;
        k += 2;
    }
    ref.alias = ref.name;
    if (spec.find('.') == std::string::npos && context_.synonymTarget
        && std::find(cteNames_.begin(), cteNames_.end(), ref.name) == cteNames_.end()) {
        // A synonym reads its object under the synonym's own name.
        const auto [owner, object] = context_.synonymTarget(ref.name);
        if (!object.empty()) {
            spec = owner == context_.user || owner.empty()
                ? quoteName(object)
                : quoteName(owner) + "." + quoteName(object);
            ref.owner = owner == context_.user ? std::string() : owner;
            ref.name = object;
            // Setting derived makes fromClause add "AS synonym" even without an explicit alias. A
            // synonym E for HR.EMP is read as HR.EMP AS E, so E still qualifies its columns.
            derived = true; // named by the alias below
        }
    }
    if (is(k, "@"))
        fail(3001, k);
    return k;
}

// Translates a FROM list: comma items, each made of a table spec and any joins. A TableRef is
// pushed into scope.tables for every spec, in the order written, so the last ref pushed belongs to
// the item's last table.
std::string Translator::fromClause(size_t b, size_t e, Scope &scope, const Scope *parent)
{
    std::string out;
    // Translates one table spec starting at k into text and returns the index after its alias.
    auto tableSpec = [&](size_t k, size_t end, std::string &text) -> size_t {
        TableRef ref;
        std::string spec;
        bool derived = false;
        if (k >= end)
            fail(903, k);
        if (tok(k).is("(")) {
            const size_t c = closing(k);
            // A parenthesised FROM item must be a query starting with SELECT or WITH.
            if (!(is(k + 1, "SELECT") || is(k + 1, "WITH")))
                fail(903, k + 1);
            spec = "(" + query(k + 1, c, parent, false) + ")";
            derived = true;
            k = c + 1;
        } else if (tok(k).is("JSON_TABLE") && is(k + 1, "(")) {
            spec = jsonTable(k, end, ref, scope);
        } else if ((tok(k).is("TABLE") || tok(k).is("THE")) && is(k + 1, "(")) {
            // The rows of the one collection a subquery returns: a table-valued function over
            // the collection's type, given the subquery's single value (ORA-01427 for more
            // than one row, no rows for none or a null collection).
            const size_t c = closing(k + 1);
            size_t qb = k + 2, qe = c;
            // Doubled parentheses, as in TABLE((…)), are unwrapped once.
            if (is(qb, "(") && closing(qb) + 1 == qe)
                ++qb, --qe;
            if (tok(qb).type == TokenType::Placeholder && qb + 1 == qe) {
                // TABLE(:v): the rows of a collection PL/SQL binds. Classified without an
                // engine, the statement still names a function, as below.
                const std::string rows = context_.collectionBind
                    ? context_.collectionBind(tok(qb).upper)
                    : std::string("QD_COLLECTION_ROWS");
                // An empty function name from collectionBind fails with 3001. The bind's name is
                // recorded in collectionBinds so the caller can supply the bound collection.
                if (rows.empty())
                    fail(3001, qb);
                out_.collectionBinds.push_back(tok(qb).upper);
                spec = rows + "(" + placeholder(qb) + ")";
                derived = true;
                ref.collection = true;
                k = c + 1;
            } else if (!(is(qb, "SELECT") || is(qb, "WITH"))) {
                // TABLE(f(...)): the rows of the collection a stored function returns (a
                // pipelined one: the rows it pipes).
                size_t j = qb + 1;
                // Walks a dotted name such as pkg.f. Its argument list must close exactly at the
                // end of TABLE(…).
                while (j + 1 < qe && is(j, ".") && tok(j + 1).isName())
                    j += 2;
                if (!tok(qb).isName() || !is(j, "(") || closing(j) + 1 != qe)
                    fail(3001, qb); // a column of an earlier FROM item: not read here
                const StoredFunction f = storedFunction(qb, j);
                if (f.key.empty()) {
                    std::string name;
                    // Builds the quoted dotted name for the 904 message; pkg.f becomes "PKG"."F".
                    for (size_t n = qb; n < j; n += 2)
                        name += (name.empty() ? "\"" : ".\"") + tok(n).upper + "\"";
                    fail(904, qb, name);
                }
                // A function found without a row function fails with 22905.
                if (f.rows.empty())
                    fail(22905, qb);
                spec = f.rows + "(" + storedCall(f, j, scope) + ")";
                derived = true;
                ref.collection = true;
                k = c + 1;
            } else {
                const std::string sub = query(qb, qe, parent, false);
                // Classified without an engine, the statement still names a function, unknown to
                // a bare connection.
                const std::string rows = context_.collectionRows
                    ? context_.collectionRows(sub)
                    : std::string("QD_COLLECTION_ROWS");
                // The subquery's one value is put into a one-column CTE and passed to
                // QD_ONE_COLLECTION, so the row function gets a single argument.
                spec = rows + "((WITH QD_COLL(V) AS (" + sub
                    + ") SELECT QD_ONE_COLLECTION(V) FROM QD_COLL))";
                derived = true;
                ref.collection = true;
                k = c + 1;
            }
        } else if (tok(k).isName() && !isClauseWord(tok(k))) {
            const bool single = !is(k + 1, ".");
            if (single && tok(k).is("DUAL")) {
                // DUAL becomes a derived table of one row, with the column DUMMY set to 'X'.
                spec = "(SELECT 'X' AS DUMMY)";
                derived = true;
                ref.alias = "DUAL";
                ++k;
            } else if (single && tok(k).is("V$VERSION")) {
                out_.versionQuery = true;
                std::string rows;
                std::string_view banner = context_.banner;
                // Each line of the banner becomes one row. A banner "A\nB" gives SELECT 'A' AS
                // BANNER UNION ALL SELECT 'B' AS BANNER.
                while (true) {
                    const size_t nl = banner.find('\n');
                    rows += std::string(rows.empty() ? "SELECT " : " UNION ALL SELECT ")
                        + quoteLiteral(banner.substr(0, nl)) + " AS BANNER";
                    if (nl == std::string_view::npos)
                        break;
                    banner.remove_prefix(nl + 1);
                }
                spec = "(" + rows + ")";
                derived = true;
                ref.alias = "V$VERSION";
                ++k;
            } else if (const size_t nameAt = is(k + 1, ".") && tok(k).is("SYS") ? k + 2 : k;
                       tok(nameAt).type == TokenType::Identifier
                       && !dictionaryTable(tok(nameAt).upper).empty()
                       && (nameAt == k || tok(k + 1).type == TokenType::Operator)
                       && !is(nameAt + 1, ".") && dictionaryView(tok(nameAt).upper, nameAt > k)) {
                // A dictionary view: the engine's table, under the view's name.
                ref.name = dictionaryTable(tok(nameAt).upper);
                ref.alias = tok(nameAt).upper;
                spec = ref.name;
                derived = true;
                k = nameAt + 1;
            } else {
                k = namedTable(k, end, ref, spec, derived);
            }
        } else {
            fail(903, k);
        }
        // AS is skipped only when a name follows it.
        if (is(k, "AS") && k + 1 < end && tok(k + 1).isName())
            ++k;
        // An alias is a quoted name or an identifier that is not a clause word. Otherwise a
        // derived spec gets its default alias, such as DUAL or the synonym's name.
        if (k < end
            && (tok(k).type == TokenType::Quoted
                || (tok(k).type == TokenType::Identifier && !isClauseWord(tok(k))))) {
            ref.alias = tok(k).upper;
            spec += " AS " + quoteName(ref.alias);
            ++k;
        } else if (derived && !ref.alias.empty()) {
            spec += " AS " + quoteName(ref.alias);
        }
        scope.tables.push_back(ref);
        text += spec;
        return k;
    };
    for (auto [ib, ie] : splitTop(b, e, ",")) {
        if (ib >= ie)
            fail(903, ib);
        std::string item;
        size_t k = tableSpec(ib, ie, item);
        while (k < ie) {
            std::string words;
            // Collects the modifiers before JOIN: "LEFT OUTER JOIN" gives "LEFT OUTER ". Anything
            // else that stops the loop fails with 933.
            while (k < ie && isJoinWord(tok(k)) && !tok(k).is("JOIN"))
                words += tok(k++).upper + " ";
            if (!is(k, "JOIN"))
                fail(933, k);
            item += " " + words + "JOIN ";
            k = tableSpec(k + 1, ie, item);
            if (is(k, "ON")) {
                // An ON condition runs to the next top-level join word. Parenthesised groups are
                // skipped whole, so a JOIN inside a subquery does not end it.
                size_t onEnd = k + 1;
                while (onEnd < ie && !isJoinWord(tok(onEnd)))
                    onEnd = tok(onEnd).is("(") ? closing(onEnd) + 1 : onEnd + 1;
                item += " ON " + expr(k + 1, onEnd, scope);
                k = onEnd;
            } else if (is(k, "USING")) {
                if (!is(k + 1, "("))
                    fail(906, k + 1);
                const size_t c = closing(k + 1);
                std::string cols;
                // Each USING column must be a single name; anything else fails with 904.
                for (auto [cb, ce] : splitTop(k + 2, c, ","))
                    cols += (cols.empty() ? "" : ", ")
                        + (ce == cb + 1 && tok(cb).isName() ? name(cb) : (fail(904, cb), ""));
                item += " USING (" + cols + ")";
                k = c + 1;
            } else if (words.find("CROSS") == std::string::npos
                && words.find("NATURAL") == std::string::npos) {
                // SQLite would join every row with every row; the server wants the condition.
                fail(905, k);
            }
        }
        out += (out.empty() ? "" : ", ") + item;
    }
    return out;
}

// Splits a WHERE condition into its top-level AND terms and turns one "rownum <= n"-like term
// into a row limit. Returns the limit expression (empty when none) and the other terms.
std::string Translator::rownumLimit(
    size_t b, size_t e, std::vector<std::pair<size_t, size_t>> &rest)
{
    // Splits the condition at top-level AND, but the AND that belongs to a BETWEEN does not split
    // it. Parenthesised groups are skipped whole, so an OR or AND inside them does not count.
    std::vector<std::pair<size_t, size_t>> terms;
    size_t start = b;
    bool between = false, anyOr = false;
    for (size_t k = b; k < e; ++k) {
        if (tok(k).is("(")) {
            k = closing(k);
        } else if (tok(k).is("BETWEEN")) {
            between = true;
        } else if (tok(k).is("OR")) {
            anyOr = true;
        } else if (tok(k).is("AND")) {
            if (between) {
                between = false;
                continue;
            }
            terms.emplace_back(start, k);
            start = k + 1;
        }
    }
    terms.emplace_back(start, e);
    // A top-level OR makes ROWNUM part of a condition that applies to each row, so the whole
    // condition is kept and no limit is taken.
    if (anyOr) {
        rest = { { b, e } };
        return {};
    }
    std::string limit;
    for (auto [tb, te] : terms) {
        bool used = false;
        // Only a three-token term can be the limit, and only the first such term is used. "5 >=
        // ROWNUM" is flipped to "ROWNUM <= 5". An operator with no flip (for example !=) leaves op
        // empty, and the term stays a condition.
        if (te == tb + 3 && limit.empty()) {
            size_t rn = tb, value = tb + 2;
            std::string op = tok(tb + 1).upper;
            if (tok(tb + 2).is("ROWNUM")) {
                std::swap(rn, value);
                op = op == ">="  ? "<="
                    : op == ">"  ? "<"
                    : op == "<=" ? ">="
                    : op == "<"  ? ">"
                    : op == "="  ? "="
                                 : "";
            }
            const Token &v = tok(value);
            const bool valueOk = v.type == TokenType::Number || v.type == TokenType::Placeholder;
            if (tok(rn).is("ROWNUM") && valueOk && (op == ">" || op == ">=")) {
                // A row is numbered only once it passes: the first row is 1, so "rownum > n"
                // keeps every row when 1 > n and none otherwise (LIMIT -1 is no limit).
                used = true;
                const std::string n = v.type == TokenType::Number ? v.text : placeholder(value);
                // "rownum > 0" becomes CASE WHEN 1 > 0, which gives -1, meaning no limit. "rownum
                // > 1" gives 0 rows, and "rownum >= 1" keeps every row.
                limit = "(CASE WHEN 1 " + op + " " + n + " THEN -1 ELSE 0 END)";
            } else if (tok(rn).is("ROWNUM") && valueOk && (op == "<=" || op == "<" || op == "=")) {
                used = true;
                if (v.type == TokenType::Number) {
                    const double n = std::strtod(v.text.c_str(), nullptr);
                    // "rownum <= 2.7" gives 2, "rownum < 3.5" gives ceil 4 minus 1, which is 3,
                    // and "rownum = 2" gives 0. The value is clamped to 0..9e18 so it fits a long
                    // long.
                    double count = op == "<=" ? std::floor(n)
                        : op == "<"           ? std::ceil(n) - 1
                                              : (n == 1 ? 1 : 0);
                    count = std::max(0.0, std::min(count, 9.0e18));
                    limit = std::to_string(static_cast<long long>(count));
                } else {
                    const std::string p = placeholder(value);
                    // For a bind, the same rules are computed in SQL, and MAX keeps a small value
                    // from turning into a negative, unlimited count.
                    limit = op == "<=" ? "MAX(0, " + p + ")"
                        : op == "<"    ? "MAX(0, " + p + " - 1)"
                                       : "(CASE WHEN " + p + " = 1 THEN 1 ELSE 0 END)";
                }
            }
        }
        // Terms that did not become the limit stay WHERE conditions.
        if (!used)
            rest.emplace_back(tb, te);
    }
    return limit;
}

// Translates one select item, always with an explicit "AS name" so that SQLite's column names
// match Oracle's. When record is set, it also appends the item's name and inferred type to
// out_.selectItems.
std::string Translator::selectItem(size_t b, size_t e, const Scope &scope, bool record)
{
    if (b >= e)
        fail(936, b);
    const bool star = (e == b + 1 && tok(b).is("*"))
        || (e == b + 3 && tok(b).isName() && tok(b + 1).is(".") && tok(b + 2).is("*"));
    if (star && !jsonColumns_.empty())
        fail(3001, b, "unimplemented feature: * over JSON_TABLE");
    if (e == b + 1 && tok(b).is("*")) {
        if (record)
            out_.selectItems.push_back({ "*", true, false, {}, {}, {} });
        return "*";
    }
    if (e == b + 3 && tok(b).isName() && tok(b + 1).is(".") && tok(b + 2).is("*")) {
        if (record)
            out_.selectItems.push_back({ tok(b).upper + ".*", true, false, {}, {}, {} });
        return name(b) + ".*";
    }
    // An alias is found from the units of the item. "expr AS name" must end the item. Two adjacent
    // primaries make the second one the alias, and it must be a single name in the last place: "a
    // b c" fails with 923 at c.
    const std::vector<Unit> us = units(b, e);
    size_t exprEnd = e;
    const Token *alias = nullptr;
    for (size_t k = 1; k < us.size(); ++k) {
        const bool last = k + 1 == us.size();
        const bool nameUnit
            = us[k].kind == Unit::Primary && us[k].e == us[k].b + 1 && tok(us[k].b).isName();
        if (us[k - 1].kind == Unit::Other && tok(us[k - 1].b).is("AS")) {
            if (!last || !nameUnit)
                fail(923, last ? us[k].b : us[k + 1].b);
            alias = &tok(us[k].b);
            exprEnd = us[k - 1].b;
        } else if (us[k - 1].kind == Unit::Primary && us[k].kind == Unit::Primary) {
            if (!nameUnit)
                fail(923, us[k].b);
            if (!last)
                fail(923, us[k + 1].b);
            alias = &tok(us[k].b);
            exprEnd = us[k].b;
        }
    }
    // An item that is only an alias, with no expression before it, fails with 936.
    if (exprEnd == b)
        fail(936, b);
    const std::string text = expr(b, exprEnd, scope);
    std::string oracleName;
    if (alias) {
        oracleName = alias->upper;
    } else {
        // A column keeps its own name; an expression is named by its text, upper-cased and
        // without blanks.
        const bool columnRef = tok(exprEnd - 1).isName()
            && (exprEnd - b == 1 || (exprEnd - b == 3 && tok(b + 1).is("."))
                || (exprEnd - b == 5 && tok(b + 3).is(".")));
        if (columnRef && !tok(exprEnd - 1).is("ROWNUM")) {
            oracleName = tok(exprEnd - 1).upper;
        } else {
            for (size_t k = b; k < exprEnd; ++k)
                for (char c : tok(k).text)
                    oracleName += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
    }
    if (record) {
        SelectItem item;
        item.name = oracleName;
        // infer reads the scope through inferScope_, which is set only for this call.
        inferScope_ = &scope;
        const Inferred inf = infer(b, exprEnd);
        inferScope_ = nullptr;
        item.typeKnown = inf.known;
        item.type = inf.type;
        item.type.name = oracleName;
        item.sourceQualifier = inf.qualifier;
        item.sourceColumn = inf.column;
        item.typeIfSourceIsDate = inf.ifDate;
        item.typeIfSourceIsDate.name = oracleName;
        out_.selectItems.push_back(item);
    }
    return text + " AS " + quoteName(oracleName);
}

// Turns OFFSET/FETCH into LIMIT and OFFSET. "OFFSET 5 ROWS FETCH NEXT 10 ROWS ONLY" gives " LIMIT
// max(10, 0) OFFSET max(5, 0)". Without FETCH, the limit stays -1, which SQLite reads as no limit.
std::string Translator::rowLimit(size_t k, size_t e)
{
    // [OFFSET n ROW[S]] [FETCH FIRST | NEXT n ROW[S] ONLY]: SQLite's LIMIT and OFFSET.
    auto count = [&](size_t at) {
        if (tok(at).type == TokenType::Number)
            return numberLiteral(tok(at).text, false);
        if (tok(at).type == TokenType::Placeholder)
            return token(at, Scope {});
        fail(936, at);
    };
    // The limit starts at -1 so that an OFFSET alone still gives a LIMIT, which SQLite requires
    // before OFFSET.
    std::string offset, limit = "-1";
    if (is(k, "OFFSET")) {
        offset = count(k + 1);
        k += 2;
        if (!is(k, "ROW") && !is(k, "ROWS"))
            fail(933, k);
        ++k;
    }
    if (is(k, "FETCH")) {
        if (!is(k + 1, "FIRST") && !is(k + 1, "NEXT"))
            fail(933, k + 1);
        limit = count(k + 2);
        k += 3;
        if (is(k, "PERCENT"))
            fail(3001, k, "unimplemented feature: FETCH ... PERCENT");
        if (!is(k, "ROW") && !is(k, "ROWS"))
            fail(933, k);
        ++k;
        if (is(k, "WITH") && is(k + 1, "TIES"))
            fail(3001, k, "unimplemented feature: FETCH ... WITH TIES");
        if (!is(k, "ONLY"))
            fail(933, k);
        ++k;
    }
    expectEnd(k, e);
    // A negative count takes no rows, as the server's does.
    return " LIMIT max(" + limit + ", " + (limit == "-1" ? "-1" : "0") + ")"
        + (offset.empty() ? "" : " OFFSET max(" + offset + ", 0)");
}

void Translator::forUpdate(size_t b, size_t e, const Block &top)
{
    ForUpdate &f = out_.forUpdate;
    f.present = true;
    // b is at FOR, so b + 2 is the first token after UPDATE.
    size_t k = b + 2;
    if (is(k, "OF")) {
        ++k;
        for (;;) {
            if (!tok(k).isName())
                fail(904, k);
            std::string col = tok(k).upper;
            const size_t at = k;
            ++k;
            // An OF column may be qualified; it is kept as "Q.C" in upper case.
            if (is(k, ".") && tok(k + 1).isName()) {
                col += "." + tok(k + 1).upper;
                k += 2;
            }
            // A column no table of the query has is the server's ORA-00904 (checked where
            // every table is one the engine can look into).
            ColumnDescription type;
            if (context_.columnType && !columnOf(at, k, top.scope, type)) {
                // The missing column is reported only when every FROM table has a name and
                // columnType reports it, so derived tables never cause a false 904.
                bool allKnown = !top.scope.tables.empty();
                for (const TableRef &t : top.scope.tables)
                    allKnown = allKnown && !t.name.empty() && context_.columnType(t.name, {}, type);
                if (allKnown)
                    fail(904, k - 1, "\"" + tok(k - 1).upper + "\"");
            }
            f.ofColumns.push_back(col);
            if (!is(k, ","))
                break;
            ++k;
        }
    }
    if (is(k, "NOWAIT")) {
        f.nowait = true;
        ++k;
    } else if (is(k, "WAIT")) {
        if (tok(k + 1).type != TokenType::Number)
            fail(936, k + 1);
        // WAIT needs a number literal; any other token after it fails with 936.
        f.waitSeconds = boundedInt(tok(k + 1).text.c_str());
        k += 2;
    } else if (is(k, "SKIP") && is(k + 1, "LOCKED")) {
        fail(3001, k);
    }
    expectEnd(k, e);
    const TableRef *ref = nullptr;
    if (!f.ofColumns.empty()) {
        const std::string &col = f.ofColumns.front();
        const size_t dot = col.find('.');
        // Only a qualified first OF column selects a table, matched by alias or by name. If
        // several tables match, the last one wins.
        if (dot != std::string::npos)
            for (const TableRef &t : top.scope.tables)
                if (t.alias == col.substr(0, dot) || t.name == col.substr(0, dot))
                    ref = &t;
    }
    if (!top.scope.tables.empty()) {
        const TableRef &first = top.scope.tables.front();
        // The lock target is always the first FROM table. A collection there means there is
        // nothing to lock.
        f.lockNothing = first.collection;
        f.lockTable = first.name;
        f.lockSchema = first.owner;
        f.lockQualifier = first.alias;
    }
    if (!ref && !top.scope.tables.empty())
        ref = &top.scope.tables.front();
    // A table without a name, such as a derived table, leaves f.table and rowidSql unset.
    if (!ref || ref->name.empty())
        return;
    f.table = ref->name;
    // Selects the rowids of the rows the query returns, using the block's own FROM, WHERE and
    // rownum limit.
    f.rowidSql = "SELECT " + quoteName(ref->alias) + ".ROWID FROM " + top.fromText + top.whereText
        + top.limitText;
}

} // namespace qdsi::sql
