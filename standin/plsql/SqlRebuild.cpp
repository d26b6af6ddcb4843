/*
 * Walks an embedded statement's tokens once, copying each token with the whitespace before it into
 * new text and turning the PL/SQL names that the SqlNames callbacks claim into numbered binds, so
 * the executor and the compile check work from the same text. It also records where each token
 * starts in that text, which lets a server error offset be mapped back to a token. One INTO bind
 * per RETURNING target is appended at the end.
 */
#include "plsql/SqlRebuild.h"

namespace qdsi::plsql {

RebuiltSql rebuildSql(const SqlText &sql, SqlNames &names)
{
    RebuiltSql out;
    const auto &tk = sql.tokens;
    // Every token gets an entry; tokens that a bind takes in later share the bind's start.
    out.at.assign(tk.size(), 0);
    const auto isName = [&](size_t k) {
        return k < tk.size()
            && (tk[k].kind == Token::Kind::Name || tk[k].kind == Token::Kind::QuotedName);
    };
    // Whether each open parenthesis level is inside a select list: a variable that is a whole
    // select-list item names its column, as on the server ("select v from dual" gives V).
    std::vector<bool> inSelectList(1, false);
    // An item is whole when it sits between SELECT, DISTINCT or a comma and a following comma or
    // FROM, at a parenthesis level that is in a select list.
    const auto wholeItem = [&](size_t b, size_t e) {
        return inSelectList.back() && b > 0
            && (tk[b - 1].is("SELECT") || tk[b - 1].is("DISTINCT") || tk[b - 1].is(","))
            && e < tk.size() && (tk[e].is(",") || tk[e].is("FROM"));
    };
    // One bind for tokens i .. end-1, which all start where it does.
    const auto bindTokens = [&](size_t i, size_t end) {
        // Binds are numbered from 1 in the order they are written, so the n-th answer that takes
        // tokens gets :QDPn.
        out.text += ":QDP" + std::to_string(++out.binds);
        for (size_t k = i + 1; k < end && k < tk.size(); ++k)
            out.at[k] = out.at[i];
    };
    for (size_t i = 0; i < tk.size(); ++i) {
        out.text += sql.gaps[i];
        out.at[i] = out.text.size();
        const Token &t = tk[i];
        // A new parenthesis level starts outside a select list until its own SELECT. The outermost
        // level is never popped, so a stray ")" cannot empty the stack.
        if (t.is("("))
            inSelectList.push_back(false);
        else if (t.is(")") && inSelectList.size() > 1)
            inSelectList.pop_back();
        else if (t.is("SELECT"))
            inSelectList.back() = true;
        else if (t.is("FROM") || t.is("INTO"))
            inSelectList.back() = false;
        const bool afterDot = i > 0 && tk[i - 1].is(".");
        const bool called = i + 1 < tk.size() && tk[i + 1].is("(");
        // Only a single token inside the parentheses, as in v(1), is offered as an element; a
        // longer argument such as v(i + 1) is not offered, and being called it also skips the name
        // case below.
        if (isName(i) && !afterDot && called && i + 3 < tk.size() && tk[i + 3].is(")")) {
            size_t end = 0;
            if (names.element(sql, i, end)) {
                bindTokens(i, end);
                i = end - 1;
                continue;
            }
        }
        const bool bind = t.kind == Token::Kind::Bind;
        if (bind || (isName(i) && !afterDot && !called)) {
            Path parts { t.text };
            for (size_t k = i + 1; k + 1 < tk.size() && tk[k].is(".") && isName(k + 1); k += 2)
                parts.push_back(tk[k + 1].text);
            const size_t used = bind ? names.bind(sql, i, parts) : names.variable(sql, i, parts);
            if (used > 0) {
                // Each part after the first takes a "." and a name token: used 2 on r.f spans
                // tokens i .. i+2, so after is i+3.
                const size_t after = i + 2 * (used - 1) + 1;
                bindTokens(i, after);
                // Names the column after the last part taken, as the server would for a plain
                // column in that position.
                if (!bind && wholeItem(i, after))
                    out.text += " AS \"" + parts[used - 1] + "\"";
                i = after - 1;
                continue;
            }
        }
        if (t.kind == Token::Kind::String) {
            // As a plain literal, whichever quoting it was written with.
            out.text += '\'';
            // Doubles each quote in the literal's content, so the content it's becomes 'it''s'.
            for (char c : t.text)
                out.text += c == '\'' ? std::string("''") : std::string(1, c);
            out.text += '\'';
        } else {
            out.text += sql.raw[i];
        }
    }
    // With two targets this adds " INTO :QDR1, :QDR2"; with zero it adds nothing.
    for (int k = 1; k <= sql.returningInto; ++k)
        out.text += (k == 1 ? " INTO " : ", ") + returningBindName(k);
    return out;
}

std::string returningBindName(int k)
{
    return ":QDR" + std::to_string(k);
}

} // namespace qdsi::plsql
