// Hierarchical queries: START WITH ... CONNECT BY [NOCYCLE] PRIOR ..., with LEVEL,
// SYS_CONNECT_BY_PATH, CONNECT_BY_ROOT, CONNECT_BY_ISLEAF and ORDER SIBLINGS BY, as a
// recursive common table expression over the rowids of the block's one table; and the row
// generator, CONNECT BY without PRIOR over DUAL.
#include "sql/Translator.h"

namespace qdsi::sql {

std::string Translator::connectBy(Block &blk, size_t startAt, size_t startEnd, size_t connectAt,
    size_t connectEnd, size_t scanB, size_t scanE)
{
    size_t c = connectAt + 2;
    const bool noCycle = is(c, "NOCYCLE");
    if (noCycle)
        ++c;
    if (c >= connectEnd)
        fail(936, c);
    bool prior = false;
    for (size_t k = c; k < connectEnd; ++k)
        prior = prior || is(k, "PRIOR");
    // Without PRIOR over DUAL the clause is a row generator: one row a level while the
    // condition holds for the level about to be made.
    const bool generator = !prior && blk.scope.tables.size() == 1
        && blk.scope.tables[0].name.empty() && blk.scope.tables[0].alias == "DUAL"
        && blk.fromText.rfind("(SELECT 'X' AS DUMMY)", 0) == 0;
    if (generator)
        return rowGenerator(blk, startAt, startEnd, c, connectEnd, scanB, scanE);
    if (blk.scope.tables.size() != 1 || blk.scope.tables[0].name.empty())
        fail(3001, connectAt); // the tree is built over the rows of one table
    const TableRef &ref = blk.scope.tables[0];
    // The table as the FROM clause names it, without its alias.
    std::string table = blk.fromText;
    const size_t as = table.find(" AS ");
    if (as != std::string::npos)
        table.resize(as);
    const std::string alias = quoteName(ref.alias);
    const std::string start
        = startAt < startEnd ? expr(startAt + 2, startEnd, blk.scope) : std::string("1");
    priorTable_ = table;
    const std::string link = linkCondition(c, connectEnd, blk.scope, false);

    // Siblings come in rowid order, or in the order of ORDER SIBLINGS BY: each row's place in
    // that order over the whole table. The path of zero-padded places sorts the rows depth
    // first and finds a row that is its own ancestor: ORA-01436, or with NOCYCLE the end of
    // that branch. Without PRIOR, rows connect to every row and no row is taken for a cycle.
    std::string with = "WITH RECURSIVE ";
    std::string place = alias + ".ROWID";
    if (siblings_.first) {
        std::string keys;
        for (auto [kb, ke] : splitTop(siblings_.first, siblings_.second, ",")) {
            size_t end = ke;
            std::string nulls;
            if (end - kb > 2 && is(end - 2, "NULLS")
                && (is(end - 1, "FIRST") || is(end - 1, "LAST"))) {
                nulls = is(end - 1, "FIRST") ? " NULLS FIRST" : " NULLS LAST";
                end -= 2;
            }
            bool descending = false;
            if (end - kb > 1 && (is(end - 1, "ASC") || is(end - 1, "DESC")))
                descending = is(end - 1, "DESC"), --end;
            if (nulls.empty()) // the server sorts nulls as the largest value
                nulls = descending ? " NULLS FIRST" : " NULLS LAST";
            keys += expr(kb, end, blk.scope) + (descending ? " DESC" : "") + nulls + ", ";
        }
        with += "QD_SIBLINGS(QD_RID, QD_PLACE) AS (SELECT " + alias
            + ".ROWID, row_number() OVER (ORDER BY " + keys + alias + ".ROWID) FROM " + table
            + " AS " + alias + "), ";
        place = "(SELECT QD_SIBLINGS.QD_PLACE FROM QD_SIBLINGS WHERE QD_SIBLINGS.QD_RID = " + alias
            + ".ROWID)";
    }
    const std::string key = "printf('/%020d', " + place + ")";

    // A column of the tree for each SYS_CONNECT_BY_PATH(value, separator) (the path of values
    // from the root) and CONNECT_BY_ROOT value (the root's value) of the block and its ORDER BY.
    std::string columns, rootValues, childValues;
    auto scan = [&](size_t from, size_t to) {
        for (size_t k = from; k < to; ++k) {
            if (is(k, "SYS_CONNECT_BY_PATH") && is(k + 1, "(") && !(k > 0 && is(k - 1, "."))) {
                const size_t close = closing(k + 1);
                const auto args = splitTop(k + 2, close, ",");
                if (args.size() != 2)
                    fail(909, k + 1);
                if (tok(args[1].first).type != TokenType::String
                    || args[1].second != args[1].first + 1)
                    fail(30003, args[1].first); // illegal parameter in SYS_CONNECT_BY_PATH function
                const std::string column = "QD_TREE" + std::to_string(treeColumns_.size() + 1);
                treeColumns_[k] = column;
                const std::string value = "coalesce(TO_CHAR("
                    + expr(args[0].first, args[0].second, blk.scope) + "), '')";
                const std::string separator = quoteLiteral(tok(args[1].first).upper);
                columns += ", " + column;
                rootValues += ", " + separator + " || " + value;
                childValues += ", QD_TREE." + column + " || " + separator + " || " + value;
                k = close;
            } else if (is(k, "CONNECT_BY_ROOT") && k + 1 < to && startsPrimary(k + 1)) {
                const size_t end = primaryEnd(k + 1, to);
                const std::string column = "QD_TREE" + std::to_string(treeColumns_.size() + 1);
                treeColumns_[k] = column;
                columns += ", " + column;
                rootValues += ", " + expr(k + 1, end, blk.scope);
                childValues += ", QD_TREE." + column;
                k = end - 1;
            }
        }
    };
    scan(scanB, scanE);
    if (orderRange_.first)
        scan(orderRange_.first, orderRange_.second);

    // CASE keeps the cycle check behind the link: only a row that connects can be a cycle.
    const std::string cycle = "instr(QD_TREE.QD_PATH, " + key + ") = 0";
    const std::string join = !prior ? "(" + link + ")"
        : noCycle                   ? "(" + link + ") AND " + cycle
                                    : "CASE WHEN (" + link + ") THEN CASE WHEN " + cycle
            + " THEN 1 ELSE QD_RAISE(1436) END ELSE 0 END";
    with += "QD_TREE(QD_RID, QD_LEVEL, QD_PATH, QD_PPATH" + columns + ") AS (SELECT " + alias
        + ".ROWID, 1, " + key + ", ''" + rootValues + " FROM " + table + " AS " + alias + " WHERE "
        + start + " UNION ALL SELECT " + alias + ".ROWID, QD_TREE.QD_LEVEL + 1, QD_TREE.QD_PATH || "
        + key + ", QD_TREE.QD_PATH" + childValues + " FROM QD_TREE JOIN " + table + " AS " + alias
        + " ON " + join + ") ";
    blk.fromText += " JOIN QD_TREE ON QD_TREE.QD_RID = " + alias + ".ROWID";
    blk.orderTail = ", QD_TREE.QD_PATH";
    return with;
}

std::string Translator::linkCondition(size_t b, size_t e, const Scope &scope, bool generator)
{
    // LEVEL in the condition is the level of the row about to be connected (and over DUAL so is
    // ROWNUM): the parent's level plus one.
    struct Linking {
        int &flag;
        int saved;
        ~Linking() { flag = saved; }
    } linking { linkLevel_, linkLevel_ };
    linkLevel_ = generator ? 2 : 1;
    return expr(b, e, scope);
}

std::string Translator::rowGenerator(Block &blk, size_t startAt, size_t startEnd, size_t c,
    size_t connectEnd, size_t scanB, size_t scanE)
{
    for (size_t k = scanB; k < scanE; ++k)
        if (is(k, "SYS_CONNECT_BY_PATH") || is(k, "CONNECT_BY_ROOT"))
            fail(3001, k); // over generated rows: not implemented
    if (siblings_.first)
        fail(3001, siblings_.first);
    const std::string start
        = startAt < startEnd ? expr(startAt + 2, startEnd, blk.scope) : std::string("1");
    const std::string link = linkCondition(c, connectEnd, blk.scope, true);
    // One row a level makes a chain: the level sorts it and the level above is the parent.
    // A condition that never turns false stops where the server would run out of memory.
    // The path of a chain is its level (a number, which the parent's level plus one finds).
    const std::string with
        = "WITH RECURSIVE QD_TREE(QD_RID, QD_LEVEL, QD_PATH, QD_PPATH) AS (SELECT 1, 1, 1, 0 "
          "FROM "
        + blk.fromText + " WHERE " + start
        + " UNION ALL SELECT 1, QD_TREE.QD_LEVEL + 1, QD_TREE.QD_LEVEL + 1, QD_TREE.QD_LEVEL "
          "FROM QD_TREE WHERE CASE WHEN ("
        + link + ") THEN CASE WHEN QD_TREE.QD_LEVEL < " + std::to_string(kMaxGeneratedLevel)
        + " THEN 1 ELSE QD_RAISE(30009) END ELSE 0 END) ";
    blk.fromText += " JOIN QD_TREE ON 1";
    blk.orderTail = ", QD_TREE.QD_LEVEL";
    return with;
}

} // namespace qdsi::sql
