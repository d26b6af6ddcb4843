// MERGE, which SQLite lacks, as two statements over the same placeholders: an UPDATE of the
// target rows that a source row matches, then an INSERT of the source rows that match no target
// row. Each is written as Oracle text and translated as any UPDATE or INSERT is.
#include "sql/Translator.h"

namespace qdsi::sql {

namespace {

// The name a SET item assigns: its last name before "=".
std::string assignedColumn(const std::vector<Token> &tokens, size_t b, size_t eq)
{
    return eq > b && tokens[eq - 1].isName() ? tokens[eq - 1].upper : std::string();
}

} // namespace

std::string Translator::merge()
{
    auto text = [&](size_t b, size_t e) {
        return std::string(sql_.substr(tok(b).offset, tok(e - 1).end - tok(b).offset));
    };
    size_t k = 1;
    if (!is(k, "INTO"))
        fail(925, k);
    ++k;
    const size_t targetAt = k;
    const Target target = readTarget(k, { "USING" });
    const size_t targetEnd = target.alias.empty() ? k : k - 1;
    const std::string targetText = text(targetAt, targetEnd);
    const std::string targetAlias
        = target.alias.empty() ? tok(targetEnd - 1).text : tok(k - 1).text;
    const std::string targetQualifier = target.alias.empty() ? target.name : target.alias;
    out_.tables = { target.name };
    out_.objectName = target.name;
    out_.targetOwner = target.owner;

    if (!is(k, "USING"))
        fail(905, k);
    ++k;
    std::string sourceText, sourceAlias;
    if (is(k, "(")) {
        const size_t c = closing(k);
        sourceText = text(k, c + 1);
        k = c + 1;
    } else {
        const size_t b = k;
        if (!tok(k).isName())
            fail(903, k);
        ++k;
        if (is(k, ".") && tok(k + 1).isName())
            k += 2;
        sourceText = text(b, k);
        sourceAlias = tok(k - 1).text;
    }
    if (tok(k).isName() && !is(k, "ON"))
        sourceAlias = tok(k++).text;
    if (sourceAlias.empty())
        sourceAlias = "QD_MERGE_SOURCE"; // a source without a name cannot be referred to
    if (!is(k, "ON"))
        fail(969, k);
    if (!is(k + 1, "("))
        fail(906, k + 1);
    const size_t onOpen = k + 1, onClose = closing(onOpen);
    if (onClose == onOpen + 1)
        fail(936, onClose);
    const std::string condition = text(onOpen + 1, onClose);
    k = onClose + 1;

    const std::string source = sourceText + " " + sourceAlias;
    std::string update, insert;
    while (is(k, "WHEN")) {
        const bool matched = is(k + 1, "MATCHED");
        const bool notMatched = is(k + 1, "NOT") && is(k + 2, "MATCHED");
        if (!matched && !notMatched)
            fail(905, k + 1);
        k += matched ? 2 : 3;
        if (!is(k, "THEN"))
            fail(905, k);
        ++k;
        const size_t clauseEnd = std::min(findTop(k, end_, "WHEN"), end_);
        if (matched) {
            if (!update.empty() || !is(k, "UPDATE"))
                fail(905, k);
            if (!is(k + 1, "SET"))
                fail(971, k + 1);
            // A WHERE or DELETE of the matched rows is not taken.
            const size_t setEnd
                = std::min(findTop(k + 2, clauseEnd, "WHERE"), findTop(k + 2, clauseEnd, "DELETE"));
            if (setEnd < clauseEnd)
                fail(3001, setEnd);
            std::string sets;
            for (auto [ab, ae] : splitTop(k + 2, clauseEnd, ",")) {
                size_t eq = ab;
                while (eq < ae && !is(eq, "="))
                    ++eq;
                const std::string column = assignedColumn(tokens_, ab, eq);
                if (column.empty() || eq >= ae)
                    fail(column.empty() ? 904 : 927, eq);
                // The server refuses to change what decides whether a row matches.
                for (size_t i = onOpen + 1; i < onClose; ++i)
                    if (tok(i).isName() && tok(i).upper == column
                        && (!is(i - 1, ".") || tok(i - 2).upper == targetQualifier))
                        fail(38104, ab, "\"" + targetQualifier + "\".\"" + column + "\"");
                sets += (sets.empty() ? "" : ", ") + tok(eq - 1).text + " = (SELECT "
                    + text(eq + 1, ae) + " FROM " + source + " WHERE " + condition + ")";
            }
            update = "UPDATE " + targetText + " " + targetAlias + " SET " + sets
                + " WHERE EXISTS (SELECT 1 FROM " + source + " WHERE " + condition + ")";
        } else {
            if (!insert.empty() || !is(k, "INSERT"))
                fail(905, k);
            size_t v = k + 1;
            std::string columns;
            if (is(v, "(")) {
                const size_t c = closing(v);
                std::string list;
                for (auto [cb, ce] : splitTop(v + 1, c, ",")) {
                    if (ce == cb || !tok(ce - 1).isName())
                        fail(904, cb);
                    list += (list.empty() ? "" : ", ") + tok(ce - 1).text;
                }
                columns = " (" + list + ")";
                v = c + 1;
            }
            if (!is(v, "VALUES"))
                fail(926, v);
            if (!is(v + 1, "("))
                fail(906, v + 1);
            const size_t c = closing(v + 1);
            if (c + 1 < clauseEnd)
                fail(3001, c + 1); // a WHERE of the inserted rows is not taken
            insert = "INSERT INTO " + targetText + columns + " SELECT " + text(v + 2, c) + " FROM "
                + source + " WHERE NOT EXISTS (SELECT 1 FROM " + targetText + " " + targetAlias
                + " WHERE " + condition + ")";
        }
        k = clauseEnd;
    }
    if (update.empty() && insert.empty())
        fail(905, k);
    expectEnd(k, end_);

    // The parts are translated with this statement's placeholder numbers, so the engine binds
    // them as it binds the statement.
    auto translated = [&](const std::string &oracle) {
        if (oracle.empty())
            return std::string();
        Translator part(oracle, context_);
        part.index_ = index_;
        try {
            return part.run().sqlite;
        } catch (OraError &e) {
            if (e.name.empty())
                e.offset = tok(0).offset; // the part's text is not the client's
            throw;
        }
    };
    out_.mergeInsert = translated(insert);
    return translated(update);
}

} // namespace qdsi::sql
