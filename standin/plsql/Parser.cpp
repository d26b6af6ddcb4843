/*
 * Recursive-descent parser that turns PL/SQL source into the ParsedUnit tree of blocks,
 * declarations, statements and expressions. The constructor applies conditional compilation and
 * tokenizes the result, and every method then moves pos_ forward over tokens_. peek clamps at the
 * last token, and each syntax error is thrown as a CompileError carrying the server's PLS-00103
 * text. Embedded SQL is not parsed: it is kept as its tokens with the exact text between them, and
 * INTO targets are taken out and parsed as expressions. DepthGuard and each expression's height
 * bound the recursion. The four free functions at the end are the entry points: anonymous blocks,
 * stored units, CREATE headers (read with a 12-token limit) and a yes/no test for a CREATE of
 * stored code.
 */
#include "plsql/Parser.h"

#include "plsql/CompileError.h"
#include "plsql/ConditionalCompilation.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>

namespace qdsi::plsql {

namespace {

// Nesting beyond this is refused rather than risking the native stack.
constexpr int maxDepth = 200;

// Words that end an expression or a statement list and can never name a variable.
const std::set<std::string> &reservedWords()
{
    // identifier() refuses these words as names. After END, blockStatement and loop skip a
    // following name as a label only when it is not one of them. A statement that starts with one
    // of them and matches no keyword form fails in assignmentOrCall.
    static const std::set<std::string> words = {
        "BEGIN",
        "END",
        "DECLARE",
        "EXCEPTION",
        "IF",
        "THEN",
        "ELSE",
        "ELSIF",
        "LOOP",
        "WHILE",
        "FOR",
        "WHEN",
        "IS",
        "AS",
        "IN",
        "OUT",
        "AND",
        "OR",
        "NOT",
        "NULL",
        "LIKE",
        "BETWEEN",
        "SELECT",
        "FROM",
        "WHERE",
        "INTO",
        "CASE",
        "RETURN",
        "EXIT",
        "RAISE",
        "CURSOR",
        "PROCEDURE",
        "FUNCTION",
        "TYPE",
        "OTHERS",
        "USING",
        "OPEN",
        "FETCH",
        "CLOSE",
        "INSERT",
        "UPDATE",
        "DELETE",
        "COMMIT",
        "ROLLBACK",
        "REVERSE",
        "CONSTANT",
        "DEFAULT",
    };
    return words;
}

class Parser {
public:
    // The source after conditional compilation, which the tokens' offsets refer to.
    explicit Parser(std::string_view source, size_t maxTokens = 0)
        : compiled_(applyConditionalCompilation(source))
        , source_(compiled_)
        , tokens_(tokenize(source_, maxTokens))
    {
    }

    ParsedUnit anonymous()
    {
        ParsedUnit unit;
        unit.kind = ParsedUnit::Kind::Anonymous;
        unit.block = blockStatement(true);
        expect(";");
        expectEnd();
        return unit;
    }

    // Reads a unit's source starting at its kind keyword (where createHeader's sourceOffset
    // points), dispatching on that word; each form must consume all tokens up to expectEnd.
    ParsedUnit stored()
    {
        ParsedUnit unit;
        if (acceptWord("PROCEDURE") || acceptWord("FUNCTION")) {
            // acceptWord consumed the keyword only to test for it; stepping back lets peek tell
            // PROCEDURE from FUNCTION before next() consumes it again.
            --pos_;
            unit.kind
                = peek().is("PROCEDURE") ? ParsedUnit::Kind::Procedure : ParsedUnit::Kind::Function;
            next();
            unit.subprogram
                = subprogramAfterKeyword(unit.kind == ParsedUnit::Kind::Function, &unit.owner);
            // A stored procedure or function must have an IS/AS body. The ";" is already consumed,
            // so the error names the token that follows it.
            if (!unit.subprogram->body)
                fail(peek(), "IS AS");
            unit.name = unit.subprogram->name;
        } else if (acceptWord("PACKAGE")) {
            const bool body = acceptWord("BODY");
            unit.kind = body ? ParsedUnit::Kind::PackageBody : ParsedUnit::Kind::PackageSpec;
            qualifiedName(unit.owner, unit.name);
            // AUTHID clause words are skipped in any order and are not kept.
            while (peek().is("AUTHID") || peek().is("CURRENT_USER") || peek().is("DEFINER"))
                next();
            if (!acceptWord("IS"))
                expectWord("AS");
            // Subprogram bodies are allowed only in a package body; a package spec holding one
            // raises PLS-00706 in declarations().
            unit.decls = declarations(body);
            // A package body's optional initialization section becomes the unit's block.
            if (body && acceptWord("BEGIN")) {
                unit.block = std::make_shared<Block>();
                unit.block->line = tokens_[pos_ - 1].line;
                unit.block->body = statements({ "END", "EXCEPTION" });
                if (acceptWord("EXCEPTION"))
                    unit.block->handlers = handlers();
            }
            expectWord("END");
            // The optional name after END is skipped without being compared to the unit's name.
            if (peek().kind == Token::Kind::Name || peek().kind == Token::Kind::QuotedName)
                next();
            expect(";");
        } else if (acceptWord("TRIGGER")) {
            unit.kind = ParsedUnit::Kind::Trigger;
            qualifiedName(unit.owner, unit.name);
            // The trigger's header (timing, events, table, a parenthesised WHEN condition and so
            // on) is skipped up to the first DECLARE or BEGIN outside parentheses.
            int depth = 0;
            while (peek().kind != Token::Kind::End
                && !(depth == 0 && (peek().is("DECLARE") || peek().is("BEGIN")))) {
                if (peek().is("("))
                    ++depth;
                else if (peek().is(")"))
                    --depth;
                next();
            }
            // Parsed as a top-level block, so the trigger body may be autonomous; its ";" is
            // optional.
            unit.block = blockStatement(true);
            accept(";");
        } else if (acceptWord("TYPE")) {
            const bool body = acceptWord("BODY");
            unit.kind = body ? ParsedUnit::Kind::TypeBody : ParsedUnit::Kind::Type;
            qualifiedName(unit.owner, unit.name);
            // Object type specs and bodies are not parsed: every token up to the end or a "/" is
            // skipped, and expectEnd then takes the "/".
            skipBalancedToEnd();
        } else {
            fail(peek(), "PROCEDURE FUNCTION PACKAGE TRIGGER TYPE");
        }
        expectEnd();
        return unit;
    }

    // Reads only "CREATE [OR REPLACE] [EDITIONABLE|NONEDITIONABLE] kind [BODY] [owner.]name".
    // "create or replace editionable package body o.n" is 9 tokens, within the 12 that
    // parseCreateHeader allows.
    CreateHeader createHeader()
    {
        CreateHeader h;
        expectWord("CREATE");
        if (acceptWord("OR"))
            expectWord("REPLACE");
        while (peek().is("EDITIONABLE") || peek().is("NONEDITIONABLE"))
            next();
        // The offset refers to the text after conditional compilation, since that is what the
        // tokens were made from.
        h.sourceOffset = peek().offset;
        if (acceptWord("PROCEDURE"))
            h.type = UnitType::Procedure;
        else if (acceptWord("FUNCTION"))
            h.type = UnitType::Function;
        else if (acceptWord("TRIGGER"))
            h.type = UnitType::Trigger;
        else if (acceptWord("PACKAGE"))
            h.type = acceptWord("BODY") ? UnitType::PackageBody : UnitType::Package;
        else if (acceptWord("TYPE"))
            h.type = acceptWord("BODY") ? UnitType::TypeBody : UnitType::Type;
        else
            fail(peek(), "PROCEDURE FUNCTION PACKAGE TRIGGER TYPE");
        qualifiedName(h.owner, h.name);
        return h;
    }

private:
    // Builds the server's PLS-00103 message. The End token shows as "end-of-file" and a bind gets
    // its ":" back. Any string literal shows as "string literal", replacing the quoted form chosen
    // just above. The expected symbols follow after a blank line and an indent.
    [[noreturn]] void fail(const Token &t, const std::string &expecting)
    {
        std::string shown = t.kind == Token::Kind::End ? "end-of-file"
            : t.kind == Token::Kind::String            ? "'" + t.text + "'"
            : t.kind == Token::Kind::Bind              ? ":" + t.text
                                                       : t.text;
        // The server reports a literal by its kind when it cannot use one.
        if (t.kind == Token::Kind::String)
            shown = "string literal";
        throw CompileError(t.line, t.column,
            "PLS-00103: Encountered the symbol \"" + shown
                + "\" when expecting one of the following:\n\n   " + expecting);
    }

    // Any index past the end yields the last token, so a lookahead of 1 or 2 near the end needs no
    // bounds check.
    const Token &peek(int ahead = 0) const
    {
        const size_t i = std::min(pos_ + ahead, tokens_.size() - 1);
        return tokens_[i];
    }
    // Returns the current token and advances, but never past the last token, so the parser stays
    // on the End token however often it is called. The reference stays valid because tokens_ is
    // not changed after construction.
    const Token &next()
    {
        const Token &t = tokens_[pos_];
        if (pos_ + 1 < tokens_.size())
            ++pos_;
        return t;
    }
    // Matches only Symbol tokens; acceptWord matches only unquoted Name tokens, so a quoted
    // "BEGIN" never counts as a keyword.
    bool accept(std::string_view sym)
    {
        if (peek().kind == Token::Kind::Symbol && peek().text == sym) {
            next();
            return true;
        }
        return false;
    }
    bool acceptWord(std::string_view word)
    {
        if (peek().kind == Token::Kind::Name && peek().text == word) {
            next();
            return true;
        }
        return false;
    }
    void expect(std::string_view sym)
    {
        if (!accept(sym))
            fail(peek(), std::string(sym));
    }
    void expectWord(std::string_view word)
    {
        if (!acceptWord(word))
            fail(peek(), std::string(word));
    }
    void expectEnd()
    {
        // A trailing "/" line of a script may have come along.
        accept("/");
        if (peek().kind != Token::Kind::End)
            fail(peek(), "end-of-file");
    }
    // A quoted name is taken even when its text is a reserved word; an unquoted reserved word
    // fails with "an identifier" expected.
    std::string identifier()
    {
        const Token &t = peek();
        if (t.kind == Token::Kind::QuotedName
            || (t.kind == Token::Kind::Name && !reservedWords().count(t.text))) {
            next();
            return t.text;
        }
        fail(t, "an identifier");
    }
    // "a.b" sets owner "a" and name "b". A single name leaves owner as the caller had it, for
    // example empty.
    void qualifiedName(std::string &owner, std::string &name)
    {
        name = identifier();
        if (accept(".")) {
            owner = name;
            name = identifier();
        }
    }
    // Consumes every token up to the end or a "/" (the "/" itself stays), without looking at
    // parentheses.
    void skipBalancedToEnd()
    {
        while (peek().kind != Token::Kind::End && !peek().is("/"))
            next();
    }
    // Counts the nesting of blocks, statements and expressions in depth_. Beyond 200 it throws
    // PLS-00123 at the current token. The destructor gives the level back also when an exception
    // unwinds.
    struct DepthGuard {
        DepthGuard(Parser &p)
            : p(p)
        {
            if (++p.depth_ > maxDepth)
                throw CompileError(
                    p.peek().line, p.peek().column, "PLS-00123: program too large (Diana nodes)");
        }
        ~DepthGuard() { --p.depth_; }
        Parser &p;
    };

    // ---- types and declarations ----

    TypeSpec typeSpec()
    {
        // Reads a dotted type name, then either %TYPE or %ROWTYPE, or "(length[, scale]
        // [CHAR|BYTE])". "NUMBER(10, -2)" gives length 10 and scale -2, and "t.c%TYPE" gives name
        // {T, C} with anchored set.
        TypeSpec t;
        t.line = peek().line;
        t.column = peek().column;
        t.name.push_back(identifierOrTypeWord());
        while (accept("."))
            t.name.push_back(identifierOrTypeWord());
        if (accept("%")) {
            if (acceptWord("TYPE"))
                t.anchored = true;
            else if (acceptWord("ROWTYPE"))
                t.rowtype = true;
            else
                fail(peek(), "TYPE ROWTYPE");
        } else if (accept("(")) {
            t.length = integerLiteral();
            if (accept(","))
                t.scale = integerLiteral(true);
            if (!acceptWord("CHAR"))
                acceptWord("BYTE");
            expect(")");
        }
        // "long raw", "double precision"
        if (t.name.size() == 1 && (t.name[0] == "LONG" || t.name[0] == "DOUBLE"))
            if (acceptWord("RAW") || acceptWord("PRECISION"))
                t.name[0] += " " + tokens_[pos_ - 1].text;
        return t;
    }
    // Unlike identifier(), reserved words pass too; it is used after a dot and for type words.
    std::string identifierOrTypeWord()
    {
        const Token &t = peek();
        if (t.kind == Token::Kind::Name || t.kind == Token::Kind::QuotedName) {
            next();
            return t.text;
        }
        fail(t, "an identifier");
    }
    // A minus sign is its own "-" token and is only taken where allowNegative is set, as for a
    // scale or an EXCEPTION_INIT code.
    int integerLiteral(bool allowNegative = false)
    {
        const bool negative = allowNegative && accept("-");
        const Token &t = peek();
        if (t.kind != Token::Kind::Number)
            fail(t, "an integer");
        next();
        const long v = std::strtol(t.text.c_str(), nullptr, 10);
        return int(negative ? -v : v);
    }

    // Without "(" the list is empty. "IN OUT" gives InOut and "OUT" gives Out, while NOCOPY is
    // read and dropped. A default may follow ":=" or DEFAULT.
    std::vector<Param> parameters()
    {
        std::vector<Param> params;
        if (!accept("("))
            return params;
        do {
            Param p;
            p.name = identifier();
            if (acceptWord("IN")) {
                p.mode = acceptWord("OUT") ? Param::Mode::InOut : Param::Mode::In;
            } else if (acceptWord("OUT")) {
                p.mode = Param::Mode::Out;
            }
            acceptWord("NOCOPY");
            p.type = typeSpec();
            if (accept(":=") || acceptWord("DEFAULT"))
                p.defaultValue = expression();
            params.push_back(std::move(p));
        } while (accept(","));
        expect(")");
        return params;
    }

    // Reads what follows PROCEDURE or FUNCTION. Only the caller of a stored unit passes "owner",
    // so only there may the name be qualified. Without IS/AS the subprogram is a declaration with
    // a null body, and a ";" ends both forms.
    std::shared_ptr<Subprogram> subprogramAfterKeyword(
        bool isFunction, std::string *owner = nullptr)
    {
        auto sub = std::make_shared<Subprogram>();
        sub->isFunction = isFunction;
        sub->line = peek().line;
        sub->name = identifier();
        if (owner && accept(".")) {
            *owner = sub->name;
            sub->name = identifier();
        }
        sub->params = parameters();
        if (isFunction) {
            expectWord("RETURN");
            sub->returnType = typeSpec();
            // These attributes may come in any order and any number; only PIPELINED is kept, and
            // once set it stays set.
            while (peek().is("DETERMINISTIC") || peek().is("PIPELINED")
                || peek().is("PARALLEL_ENABLE") || peek().is("RESULT_CACHE"))
                sub->pipelined = next().is("PIPELINED") || sub->pipelined;
        }
        // PIPE ROW and RETURN are read for this subprogram's body (nested ones set their own).
        struct Pipelined {
            bool &flag;
            bool saved;
            ~Pipelined() { flag = saved; }
        } pipelined { pipelined_, pipelined_ };
        pipelined_ = sub->pipelined;
        while (peek().is("AUTHID") || peek().is("CURRENT_USER") || peek().is("DEFINER"))
            next();
        if (acceptWord("IS") || acceptWord("AS")) {
            auto block = std::make_shared<Block>();
            block->line = peek().line;
            // Passing the block lets the subprogram's own declarations mark it autonomous.
            block->decls = autonomousDeclarations(block.get());
            expectWord("BEGIN");
            block->body = statements({ "END", "EXCEPTION" });
            if (acceptWord("EXCEPTION"))
                block->handlers = handlers();
            expectWord("END");
            if (peek().kind == Token::Kind::Name || peek().kind == Token::Kind::QuotedName)
                next();
            sub->body = block;
        }
        expect(";");
        return sub;
    }

    // Declarations up to BEGIN or END. Subprogram bodies are allowed where "bodies" is set.
    std::vector<Decl> declarations(bool bodies)
    {
        std::vector<Decl> decls;
        while (true) {
            const Token &t = peek();
            if (t.kind == Token::Kind::End || t.is("BEGIN") || t.is("END"))
                return decls;
            Decl d;
            d.line = t.line;
            d.column = t.column;
            if (acceptWord("PROCEDURE") || acceptWord("FUNCTION")) {
                // The word just consumed tells which of the two matched.
                const bool isFunction = tokens_[pos_ - 1].text == "FUNCTION";
                d.kind = Decl::Kind::Subprogram;
                d.subprogram = subprogramAfterKeyword(isFunction);
                if (d.subprogram->body && !bodies)
                    throw CompileError(d.line, d.column,
                        "PLS-00706: subprogram bodies are not allowed in a package "
                        "header");
                d.name = d.subprogram->name;
            } else if (acceptWord("CURSOR")) {
                d.kind = Decl::Kind::Cursor;
                d.name = identifier();
                d.params = parameters();
                // A cursor's RETURN type is parsed and discarded.
                if (acceptWord("RETURN"))
                    typeSpec();
                // A cursor without IS is only declared; its sql stays empty.
                if (acceptWord("IS")) {
                    if (!peek().is("SELECT") && !peek().is("WITH") && !peek().is("("))
                        fail(peek(), "SELECT WITH (");
                    d.sql = sqlUntilSemicolon(nullptr);
                }
                expect(";");
            } else if (acceptWord("TYPE") || acceptWord("SUBTYPE")) {
                const bool subtype = tokens_[pos_ - 1].text == "SUBTYPE";
                d.name = identifier();
                expectWord("IS");
                // A SUBTYPE is stored as a TableType whose constant flag marks it as an alias of
                // d.type; a NOT NULL after it is read and not kept.
                if (subtype) {
                    d.kind = Decl::Kind::TableType; // an alias: element type without a table
                    d.type = typeSpec();
                    d.constant = true; // marks the alias
                    acceptWord("NOT") ? expectWord("NULL") : void();
                } else if (acceptWord("RECORD")) {
                    d.kind = Decl::Kind::RecordType;
                    expect("(");
                    do {
                        std::string field = identifier();
                        TypeSpec ft = typeSpec();
                        if (acceptWord("NOT"))
                            expectWord("NULL");
                        ExprPtr fieldDefault;
                        if (accept(":=") || acceptWord("DEFAULT"))
                            fieldDefault = expression();
                        // fields and fieldDefaults stay parallel: one default slot per field, null
                        // where none is given.
                        d.fields.emplace_back(field, ft);
                        d.fieldDefaults.push_back(std::move(fieldDefault));
                    } while (accept(","));
                    expect(")");
                } else if (acceptWord("TABLE") || acceptWord("VARRAY")) {
                    d.kind = Decl::Kind::TableType;
                    // The VARRAY's size limit is read and not kept.
                    if (tokens_[pos_ - 1].text == "VARRAY") {
                        expect("(");
                        integerLiteral();
                        expect(")");
                    }
                    expectWord("OF");
                    d.type = typeSpec();
                    if (acceptWord("NOT"))
                        expectWord("NULL");
                    if (acceptWord("INDEX")) {
                        expectWord("BY");
                        d.indexBy = true;
                        const TypeSpec key = typeSpec();
                        static const std::set<std::string> numeric
                            = { "PLS_INTEGER", "BINARY_INTEGER", "INTEGER", "NATURAL", "NATURALN",
                                  "POSITIVE", "POSITIVEN", "SIGNTYPE", "SIMPLE_INTEGER", "NUMBER" };
                        // Anything but these numeric key types gives a text index. INDEX BY
                        // VARCHAR2(30) is text and INDEX BY PLS_INTEGER is not; an anchored key
                        // such as t.c%TYPE also counts as text, and a dotted key is judged by its
                        // last part.
                        d.textIndex
                            = key.anchored || key.name.empty() || !numeric.count(key.name.back());
                    }
                } else if (acceptWord("REF")) {
                    expectWord("CURSOR");
                    d.kind = Decl::Kind::RefCursorType;
                    if (acceptWord("RETURN"))
                        d.type = typeSpec(); // the row's shape is not checked
                } else {
                    fail(peek(), "RECORD TABLE VARRAY");
                }
                expect(";");
            } else if (acceptWord("PRAGMA")) {
                const std::string what = identifierOrTypeWord();
                if (what == "EXCEPTION_INIT") {
                    d.kind = Decl::Kind::ExceptionInit;
                    expect("(");
                    d.name = identifier();
                    expect(",");
                    d.errorCode = integerLiteral(true);
                    expect(")");
                } else if (what == "AUTONOMOUS_TRANSACTION") {
                    // Only a subprogram's or a top-level block's own declarations may have it.
                    if (!autonomous_)
                        throw CompileError(t.line, t.column,
                            "PLS-00710: Pragma AUTONOMOUS_TRANSACTION cannot be specified here");
                    *autonomous_ = true;
                    expect(";");
                    continue;
                } else {
                    // restrict_references, serially_reusable: no effect here
                    int depth = 0;
                    while (peek().kind != Token::Kind::End && !(depth == 0 && peek().is(";"))) {
                        depth += peek().is("(") ? 1 : peek().is(")") ? -1 : 0;
                        next();
                    }
                    expect(";");
                    continue;
                }
                expect(";");
            } else {
                // "name EXCEPTION;" or "name [CONSTANT] type [NOT NULL] [:= | DEFAULT expr];". A
                // constant or NOT NULL variable without an initializer fails at the token where
                // ":=" was expected.
                d.name = identifier();
                if (acceptWord("EXCEPTION")) {
                    d.kind = Decl::Kind::Exception;
                } else {
                    d.kind = Decl::Kind::Variable;
                    d.constant = acceptWord("CONSTANT");
                    d.type = typeSpec();
                    if (acceptWord("NOT")) {
                        expectWord("NULL");
                        d.notNull = true;
                    }
                    if (accept(":=") || acceptWord("DEFAULT"))
                        d.init = expression();
                    else if (d.constant || d.notNull)
                        fail(peek(), ":=");
                }
                expect(";");
            }
            decls.push_back(std::move(d));
        }
    }

    // ---- statements ----

    // Declarations of a block that may be autonomous (null: one that may not).
    std::vector<Decl> autonomousDeclarations(Block *block)
    {
        struct Restore {
            bool *&flag;
            bool *saved;
            ~Restore() { flag = saved; }
        } restore { autonomous_, autonomous_ };
        autonomous_ = block ? &block->autonomous : nullptr;
        return declarations(true);
    }

    // `topLevel`: the unit's own block (an anonymous block, a trigger's body), not a block
    // nested in statements.
    std::shared_ptr<Block> blockStatement(bool topLevel = false)
    {
        DepthGuard guard(*this);
        auto block = std::make_shared<Block>();
        block->line = peek().line;
        if (acceptWord("DECLARE"))
            block->decls = autonomousDeclarations(topLevel ? block.get() : nullptr);
        expectWord("BEGIN");
        block->body = statements({ "END", "EXCEPTION" });
        if (acceptWord("EXCEPTION"))
            block->handlers = handlers();
        expectWord("END");
        // A label after END is skipped without checking it against any label; a reserved word is
        // not taken as one.
        if (peek().kind == Token::Kind::Name && !reservedWords().count(peek().text))
            next();
        return block;
    }

    // Each "WHEN a OR pkg.b OR OTHERS THEN statements" becomes one Handler, with its body ending
    // at END or the next WHEN; at least one WHEN is required.
    std::vector<Handler> handlers()
    {
        std::vector<Handler> hs;
        while (acceptWord("WHEN")) {
            Handler h;
            do {
                if (acceptWord("OTHERS")) {
                    h.others = true;
                } else {
                    Path p { identifier() };
                    while (accept("."))
                        p.push_back(identifierOrTypeWord());
                    h.names.push_back(std::move(p));
                }
            } while (acceptWord("OR"));
            expectWord("THEN");
            h.body = statements({ "END", "WHEN" });
            hs.push_back(std::move(h));
        }
        if (hs.empty())
            fail(peek(), "WHEN");
        return hs;
    }

    // Reads statements until an unquoted word among "enders". An empty list fails, since PL/SQL
    // needs at least one statement (NULL; at the least), and so does running out of tokens.
    StmtList statements(std::initializer_list<std::string_view> enders)
    {
        StmtList list;
        while (true) {
            const Token &t = peek();
            for (auto e : enders)
                if (t.kind == Token::Kind::Name && t.text == e) {
                    if (list.empty())
                        fail(t,
                            "begin case declare exit for goto if loop null raise return "
                            "select update while");
                    return list;
                }
            if (t.kind == Token::Kind::End)
                fail(t,
                    "begin case declare end exception exit for goto if loop mod null "
                    "pragma raise return select update while");
            list.push_back(statement());
        }
    }

    // A "<<label>>" comes first; then a leading keyword; anything else is read as an assignment or
    // a procedure call.
    StmtPtr statement()
    {
        DepthGuard guard(*this);
        if (accept("<<"))
            return labelled();
        const Token &t = peek();
        if (t.kind == Token::Kind::Name)
            if (StmtPtr s = keywordStatement(t))
                return s;
        return assignmentOrCall(t);
    }

    // <<label>> statement: the label names a loop for EXIT and CONTINUE, and is a target of
    // GOTO (a statement may have several).
    StmtPtr labelled()
    {
        const std::string label = identifier();
        expect(">>");
        auto inner = statement();
        if (inner->kind == Stmt::Kind::Loop && inner->label.empty())
            inner->label = label;
        inner->targets.insert(inner->targets.begin(), label);
        return inner;
    }

    static StmtPtr startAt(const Token &t, Stmt::Kind kind)
    {
        auto s = std::make_unique<Stmt>();
        s->line = t.line;
        s->column = t.column;
        s->kind = kind;
        return s;
    }

    // The statement a leading keyword starts; null when the word starts none.
    StmtPtr keywordStatement(const Token &t)
    {
        const std::string w = t.text;
        // "null" followed by anything but ";" fails at that following token.
        if (w == "NULL") {
            // A missing ";" is reported at the word that follows, as the server does.
            next();
            expect(";");
            return startAt(t, Stmt::Kind::Null);
        }
        if (w == "BEGIN" || w == "DECLARE") {
            auto s = startAt(t, Stmt::Kind::Block);
            s->block = blockStatement();
            expect(";");
            return s;
        }
        if (w == "IF")
            return ifStatement(t);
        if (w == "CASE")
            return caseStatement(t);
        // The Null kind is a placeholder that loop() replaces with Loop.
        if (w == "LOOP" || w == "WHILE" || w == "FOR")
            return loop(startAt(t, Stmt::Kind::Null));
        if (w == "EXIT" || w == "CONTINUE")
            return exitStatement(t);
        if (w == "RETURN") {
            next();
            auto s = startAt(t, Stmt::Kind::Return);
            // A bare "RETURN;" is allowed in a pipelined function, while RETURN with an expression
            // raises PLS-00633 there.
            if (!peek().is(";")) {
                if (pipelined_)
                    throw CompileError(peek().line, peek().column,
                        "PLS-00633: RETURN statement in a pipelined function cannot contain an "
                        "expression");
                s->value = expression();
            }
            expect(";");
            return s;
        }
        if (w == "RAISE")
            return raiseStatement(t);
        if (w == "OPEN" || w == "CLOSE")
            return openOrClose(t);
        if (w == "FETCH")
            return fetchStatement(t);
        if (w == "FORALL")
            return forallStatement(t);
        // PIPE ROW is only read inside a pipelined function's body, else PLS-00629. PIPE without
        // ROW falls through to an assignment or a call.
        if (w == "PIPE" && peek(1).is("ROW")) {
            if (!pipelined_)
                throw CompileError(t.line, t.column,
                    "PLS-00629: PIPE statement cannot be used in non-pipelined functions");
            next();
            next();
            auto s = startAt(t, Stmt::Kind::PipeRow);
            expect("(");
            s->value = expression();
            expect(")");
            expect(";");
            return s;
        }
        if (w == "GOTO") {
            next();
            auto s = startAt(t, Stmt::Kind::Goto);
            s->label = identifier();
            expect(";");
            return s;
        }
        // EXECUTE not followed by IMMEDIATE starts no keyword statement and is read as a name.
        if (w == "EXECUTE" && peek(1).is("IMMEDIATE"))
            return executeImmediate(t);
        if (w == "SELECT" || w == "WITH" || w == "INSERT" || w == "UPDATE" || w == "DELETE"
            || w == "MERGE" || w == "LOCK" || w == "SAVEPOINT" || w == "COMMIT" || w == "ROLLBACK"
            || w == "SET")
            return sqlStatement(t);
        return nullptr;
    }

    // Each IF and ELSIF makes one (condition, body) branch; ELSE is optional, and "END IF ;"
    // closes it.
    StmtPtr ifStatement(const Token &t)
    {
        next();
        auto s = startAt(t, Stmt::Kind::If);
        do {
            ExprPtr cond = expression();
            expectWord("THEN");
            s->branches.emplace_back(std::move(cond), statements({ "ELSIF", "ELSE", "END" }));
        } while (acceptWord("ELSIF"));
        if (acceptWord("ELSE"))
            s->elseBody = statements({ "END" });
        expectWord("END");
        expectWord("IF");
        expect(";");
        return s;
    }

    // A CASE statement runs as an IF chain; without a match it raises CASE_NOT_FOUND.
    StmtPtr caseStatement(const Token &t)
    {
        next();
        auto s = startAt(t, Stmt::Kind::If);
        ExprPtr selector;
        if (!peek().is("WHEN"))
            selector = expression();
        while (acceptWord("WHEN")) {
            ExprPtr cond = expression();
            if (selector) {
                auto eq = std::make_unique<Expr>();
                eq->kind = Expr::Kind::Binary;
                eq->op = "=";
                eq->line = cond->line;
                eq->column = cond->column;
                eq->operands.push_back(cloneSelector(*selector));
                eq->operands.push_back(std::move(cond));
                cond = std::move(eq);
            }
            expectWord("THEN");
            s->branches.emplace_back(std::move(cond), statements({ "WHEN", "ELSE", "END" }));
        }
        if (s->branches.empty())
            fail(peek(), "WHEN");
        if (acceptWord("ELSE")) {
            s->elseBody = statements({ "END" });
        } else {
            auto raise = startAt(t, Stmt::Kind::Raise);
            raise->exception = { "CASE_NOT_FOUND" };
            s->elseBody.push_back(std::move(raise));
        }
        expectWord("END");
        expectWord("CASE");
        expect(";");
        return s;
    }

    // "EXIT|CONTINUE [label] [WHEN condition];" where a name other than WHEN is the label and the
    // condition goes to value.
    StmtPtr exitStatement(const Token &t)
    {
        const bool exit = t.text == "EXIT";
        next();
        auto s = startAt(t, exit ? Stmt::Kind::Exit : Stmt::Kind::Continue);
        if (peek().kind == Token::Kind::Name && !peek().is("WHEN"))
            s->label = identifier();
        if (acceptWord("WHEN"))
            s->value = expression();
        expect(";");
        return s;
    }

    // A bare "RAISE;" leaves exception empty; "RAISE pkg.err;" gives {PKG, ERR}.
    StmtPtr raiseStatement(const Token &t)
    {
        next();
        auto s = startAt(t, Stmt::Kind::Raise);
        if (!peek().is(";")) {
            s->exception.push_back(identifier());
            while (accept("."))
                s->exception.push_back(identifierOrTypeWord());
        }
        expect(";");
        return s;
    }

    // Three forms: "open :c for query" for a client cursor, "open c for query" for a block's
    // cursor variable, and "open c[(args)]" or "close c" for a declared cursor.
    StmtPtr openOrClose(const Token &t)
    {
        const bool open = t.text == "OPEN";
        next();
        auto s = startAt(t, open ? Stmt::Kind::Open : Stmt::Kind::Close);
        if (open && peek().kind == Token::Kind::Bind) {
            // A cursor variable of the client: "open :c for <query>".
            s->kind = Stmt::Kind::OpenFor;
            s->cursor = { next().text };
            expectWord("FOR");
            if (!peek().is("SELECT") && !peek().is("WITH") && !peek().is("("))
                fail(peek(), "SELECT WITH (");
            s->sql = sqlUntilSemicolon(nullptr);
            expect(";");
            return s;
        }
        s->cursor = path();
        if (open && acceptWord("FOR")) {
            // A cursor variable of the block: "open c for <query>".
            s->kind = Stmt::Kind::OpenFor;
            s->cursorVariable = true;
            if (!peek().is("SELECT") && !peek().is("WITH") && !peek().is("("))
                fail(peek(), "SELECT WITH (");
            s->sql = sqlUntilSemicolon(nullptr);
            expect(";");
            return s;
        }
        // Only OPEN takes cursor arguments; after CLOSE the ";" must follow the cursor's name.
        if (open && accept("("))
            s->cursorArgs = arguments();
        expect(";");
        return s;
    }

    // "FETCH c [BULK COLLECT] INTO targets [LIMIT n];" where LIMIT is only read after BULK
    // COLLECT.
    StmtPtr fetchStatement(const Token &t)
    {
        next();
        auto s = startAt(t, Stmt::Kind::Fetch);
        s->cursor = path();
        if (acceptWord("BULK")) {
            expectWord("COLLECT");
            s->bulk = true;
        }
        expectWord("INTO");
        do
            s->into.push_back(target());
        while (accept(","));
        if (s->bulk && acceptWord("LIMIT"))
            s->limit = expression();
        expect(";");
        return s;
    }

    // FORALL i IN low..high | INDICES OF c [SAVE EXCEPTIONS] <one DML statement>: a loop whose
    // body is that statement.
    StmtPtr forallStatement(const Token &t)
    {
        next();
        auto s = startAt(t, Stmt::Kind::Loop);
        s->forall = true;
        s->loopKind = Stmt::LoopKind::ForRange;
        s->loopVar = identifier();
        expectWord("IN");
        if (acceptWord("INDICES")) {
            expectWord("OF");
            s->indicesOf = path();
        } else {
            s->low = expression();
            expect("..");
            s->high = expression();
        }
        if (acceptWord("SAVE"))
            expectWord("EXCEPTIONS");
        const Token &dml = peek();
        if (!(dml.is("INSERT") || dml.is("UPDATE") || dml.is("DELETE") || dml.is("MERGE")))
            fail(dml, "DELETE INSERT MERGE UPDATE");
        s->body.push_back(sqlStatement(dml));
        return s;
    }

    StmtPtr executeImmediate(const Token &t)
    {
        next();
        next();
        auto s = startAt(t, Stmt::Kind::ExecuteImmediate);
        s->value = expression();
        // BULK is only taken when COLLECT INTO follows; the INTO itself is then read by the next
        // step.
        if (peek().is("BULK") && peek(1).is("COLLECT") && peek(2).is("INTO")) {
            next();
            next();
            s->bulk = true;
        }
        if (acceptWord("INTO"))
            do
                s->into.push_back(target());
            while (accept(","));
        // OUT arguments take the values of the statement's RETURNING ... INTO, as the targets
        // of a RETURNING INTO clause after USING do.
        if (acceptWord("USING"))
            do {
                acceptWord("IN");
                if (acceptWord("OUT"))
                    s->returningTargets.push_back(target());
                else
                    s->usingArgs.push_back(expression());
            } while (accept(","));
        if ((peek().is("RETURNING") || peek().is("RETURN"))
            && (peek(1).is("INTO") || peek(1).is("BULK"))) {
            next();
            if (acceptWord("BULK")) {
                expectWord("COLLECT");
                s->returningBulk = true;
            }
            expectWord("INTO");
            do
                s->returningTargets.push_back(target());
            while (accept(","));
        }
        expect(";");
        return s;
    }

    StmtPtr sqlStatement(const Token &t)
    {
        const std::string &w = t.text;
        auto s = startAt(t, Stmt::Kind::Sql);
        s->sqlKind = w == "SELECT" || w == "WITH"           ? Stmt::SqlKind::Query
            : w == "COMMIT"                                 ? Stmt::SqlKind::Commit
            : (w == "ROLLBACK" && !isRollbackToSavepoint()) ? Stmt::SqlKind::Rollback
            : (w == "INSERT" || w == "UPDATE" || w == "DELETE" || w == "MERGE")
            ? Stmt::SqlKind::Dml
            : Stmt::SqlKind::Other;
        bulk_ = false;
        const bool dml = s->sqlKind == Stmt::SqlKind::Dml;
        s->sql
            = sqlText(s->sqlKind == Stmt::SqlKind::Query || dml ? &s->into : nullptr, false, dml);
        s->bulk = bulk_;
        if (dml)
            // One record takes every returned column.
            s->sql.returningInto = s->into.size() == 1 && s->sql.returningColumns > 1
                ? s->sql.returningColumns
                : static_cast<int>(s->into.size());
        // A SELECT without INTO raises PLS-00428 at the SELECT word.
        if (s->sqlKind == Stmt::SqlKind::Query && s->into.empty())
            throw CompileError(t.line, t.column,
                "PLS-00428: an INTO clause is expected in this SELECT "
                "statement");
        expect(";");
        return s;
    }

    StmtPtr assignmentOrCall(const Token &t)
    {
        if (t.kind == Token::Kind::Name || t.kind == Token::Kind::QuotedName
            || t.kind == Token::Kind::Bind) {
            if (t.kind == Token::Kind::Name && reservedWords().count(t.text))
                fail(t,
                    "begin case declare exit for goto if loop null raise return select "
                    "update while");
            auto s = startAt(t, Stmt::Kind::Call);
            ExprPtr lhs = target();
            if (accept(":=")) {
                s->kind = Stmt::Kind::Assign;
                s->target = std::move(lhs);
                s->value = expression();
            } else {
                if (lhs->kind != Expr::Kind::Name && lhs->kind != Expr::Kind::Call)
                    fail(peek(), ":=");
                s->value = std::move(lhs);
            }
            if (!accept(";"))
                fail(peek(), s->kind == Stmt::Kind::Assign ? ";" : ":= . ( @ % ;");
            return s;
        }
        fail(t,
            "begin case declare exit for goto if loop null raise return select update "
            "while");
    }

    // Matches "ROLLBACK TO x" and "ROLLBACK WORK TO x".
    bool isRollbackToSavepoint() const
    {
        return peek(1).is("TO") || (peek(1).is("WORK") && peek(2).is("TO"));
    }

    // Deep-copies the fields listed below, recursing through operands, arguments, WHEN pairs and
    // the ELSE value.
    static ExprPtr cloneSelector(const Expr &e)
    {
        // CASE selectors are re-evaluated per WHEN; only simple operands are copied.
        auto c = std::make_unique<Expr>();
        c->kind = e.kind;
        c->line = e.line;
        c->column = e.column;
        c->literal = e.literal;
        c->path = e.path;
        c->op = e.op;
        c->negated = e.negated;
        for (const auto &o : e.operands)
            c->operands.push_back(cloneSelector(*o));
        for (const auto &a : e.args)
            c->args.push_back({ a.name, cloneSelector(*a.value) });
        for (const auto &[w, v] : e.whens)
            c->whens.emplace_back(cloneSelector(*w), cloneSelector(*v));
        if (e.elseValue)
            c->elseValue = cloneSelector(*e.elseValue);
        return c;
    }

    StmtPtr loop(StmtPtr s)
    {
        s->kind = Stmt::Kind::Loop;
        if (acceptWord("WHILE")) {
            s->loopKind = Stmt::LoopKind::While;
            s->low = expression();
        } else if (acceptWord("FOR")) {
            s->loopVar = identifier();
            expectWord("IN");
            if (acceptWord("REVERSE"))
                s->reverse = true;
            if (!s->reverse && peek().is("(") && (peek(1).is("SELECT") || peek(1).is("WITH"))) {
                next();
                s->loopKind = Stmt::LoopKind::ForCursor;
                s->sql = sqlUntilClosingParen();
                expect(")");
            } else {
                // A cursor name is a path not followed by "..".
                const size_t save = pos_;
                bool isCursor = false;
                if (!s->reverse
                    && (peek().kind == Token::Kind::Name
                        || peek().kind == Token::Kind::QuotedName)) {
                    Path p = path();
                    std::vector<Arg> args;
                    if (accept("("))
                        args = arguments();
                    if (peek().is("LOOP")) {
                        isCursor = true;
                        s->loopKind = Stmt::LoopKind::ForCursor;
                        s->cursor = std::move(p);
                        s->cursorArgs = std::move(args);
                    }
                }
                if (!isCursor) {
                    pos_ = save;
                    s->loopKind = Stmt::LoopKind::ForRange;
                    s->low = expression();
                    expect("..");
                    s->high = expression();
                }
            }
        }
        expectWord("LOOP");
        s->body = statements({ "END" });
        expectWord("END");
        expectWord("LOOP");
        // An optional label after END LOOP is skipped unchecked.
        if (peek().kind == Token::Kind::Name && !reservedWords().count(peek().text))
            next();
        expect(";");
        return s;
    }

    // The first part must be a non-reserved identifier; parts after a dot may be any name.
    Path path()
    {
        Path p { identifier() };
        while (accept("."))
            p.push_back(identifierOrTypeWord());
        return p;
    }

    // The SQL text of an embedded statement up to ";" (or ")" for an inline cursor). With
    // "into" set, a top-level INTO list of a query is taken out and parsed as targets.
    // With "dml" set, the INTO taken out is that of a RETURNING clause: the statement's own
    // INTO (insert into t, merge into t) stays.
    SqlText sqlUntilSemicolon(std::vector<ExprPtr> *into) { return sqlText(into, false); }
    SqlText sqlUntilClosingParen() { return sqlText(nullptr, true); }

    // Collects tokens up to ";" (or ")" when parenthesised) at depth 0, leaving it unconsumed.
    // Each kept token records its exact text and the source gap before it: empty for the first, a
    // single space after a removed INTO list. "select a into x from t;" keeps select, a, from, t
    // and rebuilds as "select a from t". After a top-level RETURNING, each comma before INTO adds
    // a returning column, so "returning a, b into x" counts 2.
    SqlText sqlText(std::vector<ExprPtr> *into, bool parenthesised, bool dml = false)
    {
        SqlText sql;
        int depth = 0;
        size_t lastEnd = std::string::npos;
        bool returning = false;
        while (true) {
            const Token &t = peek();
            if (t.kind == Token::Kind::End)
                fail(t, ";");
            if (depth == 0 && (parenthesised ? t.is(")") : t.is(";")))
                break;
            if (dml && depth == 0 && (t.is("RETURNING") || t.is("RETURN"))) {
                returning = true;
                sql.returningColumns = 1;
            } else if (returning && depth == 0 && t.is(",") && into && into->empty()) {
                ++sql.returningColumns;
            }
            // BULK COLLECT INTO is taken only before the INTO list is read, and sets bulk_ for
            // sqlStatement.
            if (into && (!dml || returning) && depth == 0 && into->empty() && t.is("BULK")
                && peek(1).is("COLLECT") && peek(2).is("INTO")) {
                next();
                next();
                bulk_ = true;
            }
            // Only the first top-level INTO is taken out; for DML only one after RETURNING, so the
            // INTO of "insert into t" stays in the text.
            if (into && (!dml || returning) && depth == 0 && peek().is("INTO") && into->empty()) {
                next();
                do
                    into->push_back(target());
                while (accept(","));
                lastEnd = std::string::npos;
                continue;
            }
            if (t.is("("))
                ++depth;
            else if (t.is(")"))
                --depth;
            // A gap taken from source_ keeps comments and line breaks between the tokens as
            // written.
            sql.gaps.push_back(lastEnd == std::string::npos
                    ? (sql.tokens.empty() ? std::string() : std::string(" "))
                    : std::string(source_.substr(lastEnd, t.offset - lastEnd)));
            sql.tokens.push_back(t);
            sql.raw.emplace_back(source_.substr(t.offset, t.endOffset - t.offset));
            lastEnd = t.endOffset;
            next();
        }
        // A statement with no tokens left, for example only an INTO list, fails as if SELECT were
        // expected.
        if (sql.tokens.empty())
            fail(peek(), "SELECT");
        return sql;
    }

    // ---- expressions ----

    ExprPtr make(Expr::Kind kind, const Token &at)
    {
        auto e = std::make_unique<Expr>();
        e->kind = kind;
        e->line = at.line;
        e->column = at.column;
        return e;
    }

    // An assignment or INTO target, or a procedure call: a name path or bind with optional
    // arguments.
    ExprPtr target()
    {
        const Token &t = peek();
        if (t.kind == Token::Kind::Bind)
            return bindReference();
        return namedPrimary();
    }

    // ":name", or ":new.column" in a trigger (bound as "NEW.COLUMN").
    ExprPtr bindReference()
    {
        const Token &t = next();
        auto e = make(Expr::Kind::Bind, t);
        std::string name = t.text;
        while (accept("."))
            name += "." + identifierOrTypeWord();
        e->path = { name };
        return e;
    }

    ExprPtr namedPrimary()
    {
        const Token &t = peek();
        auto e = make(Expr::Kind::Name, t);
        e->path = path();
        if (e->path.size() == 1 && peek().is("(") && specialArguments(*e))
            return e;
        if (accept("(")) {
            e->kind = Expr::Kind::Call;
            e->args = arguments();
            // f(x).field and t(i).field
            while (accept(".")) {
                auto field = make(Expr::Kind::Name, tokens_[pos_ - 1]);
                field->path.push_back(identifierOrTypeWord());
                field->operands.push_back(std::move(e));
                e = std::move(field);
            }
        }
        if (accept("%")) {
            auto attr = make(Expr::Kind::Attribute, t);
            attr->path = std::move(e->path);
            attr->op = identifierOrTypeWord();
            if (attr->op != "FOUND" && attr->op != "NOTFOUND" && attr->op != "ISOPEN"
                && attr->op != "ROWCOUNT")
                fail(tokens_[pos_ - 1], "FOUND NOTFOUND ISOPEN ROWCOUNT");
            return attr;
        }
        return e;
    }

    // EXTRACT(field FROM d) and TRIM([LEADING | TRAILING | BOTH] [set] FROM s), whose arguments
    // are no list: the SQL functions that compute them, with their arguments in order.
    bool specialArguments(Expr &e)
    {
        const std::string &name = e.path[0];
        auto literal = [&](const Token &at, std::string text) {
            auto l = make(Expr::Kind::Literal, at);
            l->literal = Value::fromText(std::move(text));
            return l;
        };
        // EXTRACT only takes this form when a name and FROM follow the "("; otherwise it is an
        // ordinary call.
        if (name == "EXTRACT" && peek(1).kind == Token::Kind::Name && peek(2).is("FROM")) {
            next();
            const Token &field = next();
            next();
            e.kind = Expr::Kind::Call;
            e.path = { "QD_EXTRACT" };
            e.args.push_back({ "", literal(field, field.text) });
            e.args.push_back({ "", expression() });
            expect(")");
            return true;
        }
        if (name != "TRIM")
            return false;
        // Only the FROM form: look for a FROM at this level before the closing parenthesis.
        int depth = 0;
        bool from = false;
        // Scans from the token after "(" and stops at its matching ")", noting a FROM only at that
        // level.
        for (size_t k = pos_ + 1; k < tokens_.size() && tokens_[k].kind != Token::Kind::End; ++k) {
            if (tokens_[k].is("("))
                ++depth;
            else if (tokens_[k].is(")") && depth-- == 0)
                break;
            else if (depth == 0 && tokens_[k].is("FROM"))
                from = true;
        }
        if (!from)
            return false;
        next();
        std::string which = "TRIM";
        if (acceptWord("LEADING"))
            which = "LTRIM";
        else if (acceptWord("TRAILING"))
            which = "RTRIM";
        else
            acceptWord("BOTH");
        ExprPtr set;
        if (!peek().is("FROM"))
            set = expression();
        expectWord("FROM");
        e.kind = Expr::Kind::Call;
        e.path = { which };
        e.args.push_back({ "", expression() });
        if (set)
            e.args.push_back({ "", std::move(set) });
        expect(")");
        return true;
    }

    std::vector<Arg> arguments()
    {
        std::vector<Arg> args;
        if (accept(")"))
            return args;
        do {
            Arg a;
            if ((peek().kind == Token::Kind::Name || peek().kind == Token::Kind::QuotedName)
                && peek(1).is("=>")) {
                a.name = peek().text;
                next();
                next();
            }
            a.value = expression();
            args.push_back(std::move(a));
        } while (accept(","));
        expect(")");
        return args;
    }

public:
    ExprPtr expression()
    {
        DepthGuard guard(*this);
        return orExpr();
    }

private:
    ExprPtr binary(const Token &at, std::string op, ExprPtr l, ExprPtr r)
    {
        auto e = make(Expr::Kind::Binary, at);
        e->height = std::max(l->height, r->height) + 1;
        // The interpreter walks expressions recursively; keep them within the native stack.
        if (e->height > maxDepth * 4)
            throw CompileError(at.line, at.column, "PLS-00123: program too large (Diana nodes)");
        e->op = std::move(op);
        e->operands.push_back(std::move(l));
        e->operands.push_back(std::move(r));
        return e;
    }
    ExprPtr orExpr()
    {
        ExprPtr l = andExpr();
        while (peek().is("OR")) {
            const Token &t = next();
            l = binary(t, "OR", std::move(l), andExpr());
        }
        return l;
    }
    ExprPtr andExpr()
    {
        ExprPtr l = notExpr();
        while (peek().is("AND")) {
            const Token &t = next();
            l = binary(t, "AND", std::move(l), notExpr());
        }
        return l;
    }
    ExprPtr notExpr()
    {
        if (peek().is("NOT")) {
            DepthGuard guard(*this);
            const Token &t = next();
            auto e = make(Expr::Kind::Unary, t);
            e->op = "NOT";
            e->operands.push_back(notExpr());
            return e;
        }
        return comparison();
    }
    ExprPtr comparison()
    {
        ExprPtr l = additive();
        const Token &t = peek();
        static const std::set<std::string> ops
            = { "=", "<>", "!=", "~=", "^=", "<", ">", "<=", ">=" };
        if (t.kind == Token::Kind::Symbol && ops.count(t.text)) {
            next();
            std::string op = t.text == "!=" || t.text == "~=" || t.text == "^=" ? "<>" : t.text;
            return binary(t, op, std::move(l), additive());
        }
        if (t.is("IS")) {
            next();
            auto e = make(Expr::Kind::IsNull, t);
            e->negated = acceptWord("NOT");
            expectWord("NULL");
            e->operands.push_back(std::move(l));
            return e;
        }
        const bool negated
            = t.is("NOT") && (peek(1).is("LIKE") || peek(1).is("BETWEEN") || peek(1).is("IN"));
        if (negated)
            next();
        if (acceptWord("LIKE")) {
            auto e = make(Expr::Kind::Like, t);
            e->negated = negated;
            e->operands.push_back(std::move(l));
            e->operands.push_back(additive());
            if (acceptWord("ESCAPE"))
                e->operands.push_back(additive());
            return e;
        }
        if (acceptWord("BETWEEN")) {
            auto e = make(Expr::Kind::Between, t);
            e->negated = negated;
            e->operands.push_back(std::move(l));
            e->operands.push_back(additive());
            expectWord("AND");
            e->operands.push_back(additive());
            return e;
        }
        if (acceptWord("IN")) {
            auto e = make(Expr::Kind::In, t);
            e->negated = negated;
            e->operands.push_back(std::move(l));
            expect("(");
            do
                e->operands.push_back(expression());
            while (accept(","));
            expect(")");
            return e;
        }
        return l;
    }
    ExprPtr additive()
    {
        ExprPtr l = multiplicative();
        while (peek().is("+") || peek().is("-") || peek().is("||")) {
            const Token &t = next();
            l = binary(t, t.text, std::move(l), multiplicative());
        }
        return l;
    }
    ExprPtr multiplicative()
    {
        ExprPtr l = unary();
        while (peek().is("*") || peek().is("/") || peek().is("MOD")) {
            // MOD is an operator only when followed by a non-symbol, "(" or "-": "n MOD 2"
            // multiplies, while MOD before ")" or "," ends the expression.
            if (peek().is("MOD")
                && !(peek(1).kind != Token::Kind::Symbol || peek(1).is("(") || peek(1).is("-")))
                break;
            const Token &t = next();
            l = binary(t, t.text, std::move(l), unary());
        }
        return l;
    }
    ExprPtr unary()
    {
        if (peek().is("-") || peek().is("+")) {
            DepthGuard guard(*this);
            const Token &t = next();
            auto e = make(Expr::Kind::Unary, t);
            e->op = t.text;
            e->operands.push_back(unary());
            return e;
        }
        ExprPtr l = primary();
        if (peek().is("**")) {
            const Token &t = next();
            l = binary(t, "**", std::move(l), unary());
        }
        return l;
    }
    ExprPtr primary()
    {
        DepthGuard guard(*this);
        const Token &t = peek();
        switch (t.kind) {
        case Token::Kind::Number: {
            next();
            auto e = make(Expr::Kind::Literal, t);
            // A whole number shorter than 19 characters fits a 64-bit integer. Anything with ".",
            // "e" or "E", or of 19 or more digits, becomes a Decimal that keeps every digit.
            // Values from 1e126 up, or not finite, raise PLS-00569: "123" is an integer, "1.5" or
            // a 20-digit number a Decimal.
            const bool whole = t.text.find_first_of(".eE") == std::string::npos;
            const double real = std::strtod(t.text.c_str(), nullptr);
            if (!std::isfinite(real) || std::fabs(real) >= 1e126)
                throw CompileError(t.line, t.column, "PLS-00569: numeric overflow or underflow");
            if (whole && t.text.size() < 19)
                e->literal = Value::fromInteger(std::strtoll(t.text.c_str(), nullptr, 10));
            else
                e->literal = Value::fromDecimal(*sql::Decimal::fromText(t.text)); // every digit
            return e;
        }
        case Token::Kind::String: {
            next();
            auto e = make(Expr::Kind::Literal, t);
            e->literal = Value::fromText(t.text);
            return e;
        }
        case Token::Kind::Bind:
            return bindReference();
        case Token::Kind::Symbol:
            if (accept("(")) {
                ExprPtr e = expression();
                expect(")");
                return e;
            }
            break;
        case Token::Kind::QuotedName:
            return namedPrimary();
        case Token::Kind::Name:
            // NULL keeps the literal's default Value; TRUE and FALSE become booleans.
            if (t.text == "NULL" || t.text == "TRUE" || t.text == "FALSE") {
                next();
                auto e = make(Expr::Kind::Literal, t);
                if (t.text != "NULL")
                    e->literal = Value::fromBoolean(t.text == "TRUE");
                return e;
            }
            // A CASE expression keeps an optional selector as its first operand and the WHEN/THEN
            // pairs in whens. Without ELSE, elseValue stays null. It closes with END alone, not
            // END CASE.
            if (t.text == "CASE") {
                next();
                auto e = make(Expr::Kind::Case, t);
                if (!peek().is("WHEN"))
                    e->operands.push_back(expression());
                while (acceptWord("WHEN")) {
                    ExprPtr w = expression();
                    expectWord("THEN");
                    e->whens.emplace_back(std::move(w), expression());
                }
                if (e->whens.empty())
                    fail(peek(), "WHEN");
                if (acceptWord("ELSE"))
                    e->elseValue = expression();
                expectWord("END");
                return e;
            }
            // DATE 'yyyy-mm-dd' becomes TO_DATE(text, 'YYYY-MM-DD'), both literals placed at the
            // string token.
            if (t.text == "DATE" && peek(1).kind == Token::Kind::String) {
                next();
                const Token &lit = next();
                auto e = make(Expr::Kind::Call, t);
                e->path = { "TO_DATE" };
                auto a = make(Expr::Kind::Literal, lit);
                a->literal = Value::fromText(lit.text);
                auto f = make(Expr::Kind::Literal, lit);
                f->literal = Value::fromText("YYYY-MM-DD");
                e->args.push_back({ "", std::move(a) });
                e->args.push_back({ "", std::move(f) });
                return e;
            }
            // SQL%name reads any attribute name, unchecked here, unlike a named cursor's attribute
            // in namedPrimary.
            if (t.text == "SQL" && peek(1).is("%")) {
                next();
                next();
                auto attr = make(Expr::Kind::Attribute, t);
                attr->path = { "SQL" };
                attr->op = identifierOrTypeWord();
                return attr;
            }
            // DELETE is reserved but may still begin a name here.
            if (!reservedWords().count(t.text) || t.text == "DELETE")
                return namedPrimary();
            break;
        default:
            break;
        }
        fail(t,
            "( - + case mod new not null <an identifier> <a double-quoted delimited-identifier> "
            "<a bind variable> <a number> <a single-quoted SQL string>");
    }

    // Declared before source_ and tokens_ because members are initialized in declaration order:
    // source_ views this string and the tokens are made from it, so it must exist first.
    std::string compiled_;
    bool bulk_ = false; // the last query read had BULK COLLECT INTO
    bool *autonomous_ = nullptr; // where PRAGMA AUTONOMOUS_TRANSACTION is noted, if allowed
    bool pipelined_ = false; // the body being read is a pipelined function's
    std::string_view source_;
    std::vector<Token> tokens_;
    // Index of the current token; next() never moves it past the last one.
    size_t pos_ = 0;
    // The nesting level kept by DepthGuard, refused above maxDepth.
    int depth_ = 0;
};

} // namespace

ParsedUnit parseAnonymousBlock(std::string_view source)
{
    return Parser(source).anonymous();
}

ParsedUnit parseStoredUnit(std::string_view source)
{
    return Parser(source).stored();
}

CreateHeader parseCreateHeader(std::string_view text)
{
    // 12 tokens cover the longest header createHeader reads.
    return Parser(text, 12).createHeader();
}

// True when the CREATE header parses. Any CompileError while tokenizing or parsing it gives false,
// while other exception types pass through.
bool isCreateOfStoredCode(std::string_view text)
{
    try {
        parseCreateHeader(text);
        return true;
    } catch (const CompileError &) {
        return false;
    }
}

} // namespace qdsi::plsql
