// Blocks, exception handlers, statements and loops, and assignment to variables, fields,
// collection elements and binds.
#include "plsql/Executor.h"

namespace qdsi::plsql {

// Autonomous blocks take a path that wraps the same body run in a transaction of their own; either
// way the result is the Flow that the block's statements or handler ended with.
Flow Executor::runBlock(const Block &block, const std::shared_ptr<Scope> &parent)
{
    if (block.autonomous)
        return runAutonomous(block, parent);
    return runBlockBody(block, parent);
}

Flow Executor::runAutonomous(const Block &block, const std::shared_ptr<Scope> &parent)
{
    // The block's changes must be a transaction of their own. The server's schema file admits
    // one writing transaction, held by the caller's changes when it has any: then the block
    // cannot run apart, and is refused rather than let its commit take the caller's work.
    if (host_.hasUncommittedChanges())
        throw plsqlError(3001, "autonomous transaction beside uncommitted changes");
    // Its commit and rollback are its own, and the caller's row locks stay the caller's.
    host_.beginAutonomous();
    // The guard ends the autonomous transaction on every way out of this method, whether it
    // returns or throws, once beginAutonomous has run. The rollbacks below happen before it.
    struct End {
        PlsqlHost &host;
        ~End() { host.endAutonomous(); }
    } end { host_ };
    Flow f;
    // On an exception, the block's own pending changes are rolled back before the exception goes
    // on, so they are not left behind for the caller.
    try {
        f = runBlockBody(block, parent);
    } catch (...) {
        if (host_.hasUncommittedChanges())
            rollbackTransaction();
        throw;
    }
    // A block that finishes without committing or rolling back its own changes has them rolled
    // back and raises error 6519, even when its statements ended normally.
    if (host_.hasUncommittedChanges()) {
        rollbackTransaction();
        throw plsqlError(6519);
    }
    return f;
}

// Each block gets a fresh scope chained to the caller's, so its declarations shadow outer names.
// Errors from the body are matched against the handlers in their written order, and the first
// match runs; fatal errors pass every handler untouched. A handler runs in the block's scope, and
// its Flow becomes the block's.
Flow Executor::runBlockBody(const Block &block, const std::shared_ptr<Scope> &parent)
{
    auto scope = std::make_shared<Scope>();
    scope->parent = parent;
    // An exception raised while the declarations are elaborated is not the block's own to
    // handle: it goes to the enclosing block.
    declare(block.decls, scope);
    try {
        return runStatements(block.body, scope);
    } catch (PlsqlError &e) {
        if (e.fatal)
            throw;
        if (debug_)
            debugException(e);
        for (const Handler &h : block.handlers) {
            if (!handles(h, e, scope))
                continue;
            debugHandlerPending_ = debug_ != nullptr;
            // sqlcode, sqlerrm and "raise;" see the exception while its handler runs.
            Frame &fr = frame();
            // The handler sees a copy without backtrace. The previous pointer is put back on both
            // ways out, so an enclosing handler's bare RAISE sees its own exception again after a
            // nested handler ends, and the frame keeps no address of this local copy.
            const PlsqlError *saved = fr.handling;
            PlsqlError caught = e;
            caught.backtrace.clear();
            fr.handling = &caught;
            try {
                Flow f = runStatements(h.body, scope);
                fr.handling = saved;
                return f;
            } catch (...) {
                fr.handling = saved;
                throw;
            }
        }
        throw;
    }
}

// OTHERS matches everything. A one-part name of a predefined exception that no declaration in
// scope shadows matches only a server error with that code, never a user exception. Any other name
// must resolve to a declared exception; otherwise PLS-00201 is raised, but only once an error
// reaches this handler. A declared exception matches its own raises by identity, and also matches
// a server error with the nonzero code that codeOfException gives it.
bool Executor::handles(const Handler &h, const PlsqlError &e, const std::shared_ptr<Scope> &scope)
{
    if (h.others)
        return true;
    for (const Path &name : h.names) {
        if (name.size() == 1) {
            auto pre = predefinedExceptions().find(name[0]);
            if (pre != predefinedExceptions().end() && findException(name, scope) == nullptr) {
                if (e.userException.empty() && e.code == pre->second)
                    return true;
                continue;
            }
        }
        const std::string *id = findException(name, scope);
        if (!id)
            throw semanticError(frame().line, frame().column,
                "PLS-00201: identifier '" + joinPath(name) + "' must be declared");
        if (e.userException == *id)
            return true;
        // Example: a declared exception with code 1 catches server error 1, but not another user
        // exception that raise threw with code 1, because that one carries its own id.
        const int code = codeOfException(*id, scope.get());
        if (code != 0 && e.userException.empty() && e.code == code)
            return true;
    }
    return false;
}

// Normal moves on to the next statement. Exit, Continue and Return go straight back to the caller,
// which is how they reach their loop or subprogram. Goto resumes at the first statement in this
// list whose targets hold frame().flowLabel, whether that statement comes before or after the
// jump; labels nested deeper are not searched. With no such label here, Goto is returned so that
// each enclosing list can search in turn.
Flow Executor::runStatements(const StmtList &list, const std::shared_ptr<Scope> &scope)
{
    size_t i = 0;
    while (i < list.size()) {
        const Flow f = run(*list[i], scope);
        if (f == Flow::Normal) {
            ++i;
            continue;
        }
        if (f != Flow::Goto)
            return f;
        // A GOTO goes on at its label when the label is in this list; else the enclosing lists
        // look for it.
        size_t at = list.size();
        for (size_t k = 0; k < list.size() && at == list.size(); ++k)
            for (const std::string &label : list[k]->targets)
                if (label == frame().flowLabel)
                    at = k;
        if (at == list.size())
            return f;
        // Clearing the label marks the jump as done, so no outer list or loop acts on it again.
        frame().flowLabel.clear();
        tick(); // a GOTO backwards is a loop that a break must be able to end
        i = at;
    }
    return Flow::Normal;
}

// Every statement first charges the budget and records its position and scope in the frame; errors
// raised while it runs, as in isTrue, take their position from there.
Flow Executor::run(const Stmt &s, const std::shared_ptr<Scope> &scope)
{
    tick();
    frame().line = s.line;
    frame().column = s.column;
    frame().scope = &scope;
    if (debug_)
        debugBeforeStatement(s);
    switch (s.kind) {
    case Stmt::Kind::Null:
        return Flow::Normal;
    case Stmt::Kind::Assign:
        assign(*s.target, evaluate(*s.value, scope), scope);
        return Flow::Normal;
    case Stmt::Kind::If:
        // The first branch whose condition is true runs. A NULL condition counts as false, so when
        // every condition is NULL the ELSE part runs.
        for (const auto &[cond, body] : s.branches)
            if (isTrue(evaluate(*cond, scope)))
                return runStatements(body, scope);
        return runStatements(s.elseBody, scope);
    case Stmt::Kind::Loop:
        return runLoop(s, scope);
    case Stmt::Kind::Exit:
    case Stmt::Kind::Continue:
        // An EXIT WHEN or CONTINUE WHEN whose condition is false or NULL does nothing. Otherwise
        // the label, empty when none was written, stays in the frame so that mine can decide which
        // loop owns the jump.
        if (s.value && !isTrue(evaluate(*s.value, scope)))
            return Flow::Normal;
        frame().flowLabel = s.label;
        return s.kind == Stmt::Kind::Exit ? Flow::Exit : Flow::Continue;
    case Stmt::Kind::Return:
        // A RETURN without a value leaves the frame's result unchanged and only sets returned.
        if (s.value)
            frame().result = evaluate(*s.value, scope);
        frame().returned = true;
        return Flow::Return;
    case Stmt::Kind::Call:
        callStatement(*s.value, scope);
        return Flow::Normal;
    case Stmt::Kind::Sql:
        runSql(s, scope);
        return Flow::Normal;
    case Stmt::Kind::Open:
        openCursor(s, scope);
        return Flow::Normal;
    case Stmt::Kind::OpenFor:
        openCursorVariable(s, scope);
        return Flow::Normal;
    case Stmt::Kind::Fetch:
        fetch(s, scope);
        return Flow::Normal;
    case Stmt::Kind::Close: {
        Cursor *c = cursorOf(s.cursor, s, scope);
        // Closing a cursor that is not open raises error 1001.
        if (!c->open)
            throw plsqlError(1001);
        c->open = false;
        c->rows.reset();
        return Flow::Normal;
    }
    case Stmt::Kind::Raise:
        // raise throws on every path, so control never reaches the next case.
        raise(s, scope);
    case Stmt::Kind::Block:
        return runBlock(*s.block, scope);
    case Stmt::Kind::ExecuteImmediate:
        executeImmediate(s, scope);
        return Flow::Normal;
    case Stmt::Kind::Goto:
        frame().flowLabel = s.label;
        return Flow::Goto;
    case Stmt::Kind::PipeRow: {
        Frame &f = frame();
        // Only a pipelined function's frame has piped. Rows get keys 1, 2, 3 in the order they are
        // piped, each key being the current count plus one.
        if (!f.piped)
            throw semanticError(s.line, s.column,
                "PLS-00629: PIPE statement cannot be used in non-pipelined functions");
        Value row = copyValue(evaluate(*s.value, scope));
        f.piped->emplace(static_cast<int64_t>(f.piped->size()) + 1, std::move(row));
        return Flow::Normal;
    }
    }
    return Flow::Normal;
}

// A bare RAISE rethrows a copy of the exception the current handler holds, and is rejected outside
// any handler. A named exception is looked up among declarations first, so a declared name shadows
// a predefined one. If codeOfException gives it a nonzero code, that server error is raised;
// otherwise it goes out with code 1 and its id, so that handles can tell it apart by identity.
void Executor::raise(const Stmt &s, const std::shared_ptr<Scope> &scope)
{
    if (s.exception.empty()) {
        if (!frame().handling)
            throw semanticError(s.line, s.column,
                "PLS-00367: a RAISE statement with no "
                "exception name must be inside an "
                "exception handler");
        PlsqlError e = *frame().handling;
        throw e;
    }
    if (const std::string *id = findException(s.exception, scope)) {
        const int code = codeOfException(*id, scope.get());
        if (code != 0)
            throw plsqlError(code);
        throw PlsqlError(1, "User-Defined Exception", *id);
    }
    if (s.exception.size() == 1) {
        auto pre = predefinedExceptions().find(s.exception[0]);
        if (pre != predefinedExceptions().end())
            throw plsqlError(pre->second);
    }
    throw semanticError(
        s.line, s.column, "PLS-00201: identifier '" + joinPath(s.exception) + "' must be declared");
}

// NULL counts as false, which makes IF skip a branch and WHILE stop. Any non-boolean value is a
// type error at the current statement's position.
bool Executor::isTrue(const Value &v)
{
    if (v.isNull())
        return false;
    if (v.kind != Value::Kind::Boolean)
        throw semanticError(frame().line, frame().column, "PLS-00382: expression is of wrong type");
    return v.boolean;
}

// An EXIT or CONTINUE belongs to this loop when it carried no label, which means the innermost
// loop, or when its label is this loop's label. Claiming it clears the label; otherwise the jump
// keeps going outwards.
bool Executor::mine(const Stmt &loop)
{
    if (frame().flowLabel.empty() || frame().flowLabel == loop.label) {
        frame().flowLabel.clear();
        return true;
    }
    return false;
}

Flow Executor::runLoop(const Stmt &s, const std::shared_ptr<Scope> &scope)
{
    // Runs one iteration and reports whether the loop must stop and with which Flow. Return and
    // Goto always leave the loop. An owned EXIT ends the loop normally, while an EXIT for an outer
    // loop leaves with Exit. An owned CONTINUE goes to the next iteration. The tick per iteration
    // lets the budget end a loop whose body is empty.
    auto body = [&](const std::shared_ptr<Scope> &sc) -> std::pair<bool, Flow> {
        tick();
        Flow f = runStatements(s.body, sc);
        if (f == Flow::Return || f == Flow::Goto)
            return { true, f };
        if (f == Flow::Exit)
            return mine(s) ? std::pair { true, Flow::Normal } : std::pair { true, f };
        if (f == Flow::Continue && !mine(s))
            return { true, f };
        return { false, Flow::Normal };
    };
    switch (s.loopKind) {
    case Stmt::LoopKind::Basic:
        while (true) {
            auto [stop, f] = body(scope);
            if (stop)
                return f;
        }
    case Stmt::LoopKind::While:
        while (isTrue(evaluate(*s.low, scope))) {
            auto [stop, f] = body(scope);
            if (stop)
                return f;
        }
        return Flow::Normal;
    case Stmt::LoopKind::ForRange: {
        if (s.forall)
            return runForall(s, scope);
        // The bounds are evaluated once, so changes made to them inside the body do not alter the
        // count. Example: 1..3 runs i = 1, 2, 3; REVERSE 1..3 runs 3, 2, 1; 3..1 runs nothing in
        // either direction.
        const Value lo = evaluate(*s.low, scope), hi = evaluate(*s.high, scope);
        if (lo.isNull() || hi.isNull())
            throw valueError("NULL value in FOR loop bound");
        const int64_t a = lo.toInteger(), b = hi.toInteger();
        // The loop variable is a constant integer in a scope of its own, so assign refuses writes
        // to it from the body. Its value is replaced in place on each iteration.
        auto sc = std::make_shared<Scope>();
        sc->parent = scope;
        auto var = std::make_shared<Variable>();
        var->type.base = RType::Base::Integer;
        var->constant = true;
        sc->vars[s.loopVar] = var;
        for (int64_t i = s.reverse ? b : a; s.reverse ? i >= a : i <= b; s.reverse ? --i : ++i) {
            var->value = Value::fromInteger(i);
            auto [stop, f] = body(sc);
            if (stop)
                return f;
        }
        return Flow::Normal;
    }
    case Stmt::LoopKind::ForCursor: {
        Cursor inlineCursor;
        Cursor *c = &inlineCursor;
        // Inline SQL gets a cursor local to this call. A declared cursor must not be open already,
        // or error 6511 is raised.
        if (s.cursor.empty()) {
            inlineCursor.scope = scope;
            openWith(inlineCursor, s.sql, scope);
        } else {
            c = cursorOf(s.cursor, s, scope);
            if (c->open)
                throw plsqlError(6511);
            openDeclared(*c, s.cursorArgs, scope);
        }
        auto sc = std::make_shared<Scope>();
        sc->parent = scope;
        auto var = std::make_shared<Variable>();
        var->type.base = RType::Base::Record;
        sc->vars[s.loopVar] = var;
        Flow result = Flow::Normal;
        try {
            std::vector<Value> row;
            // Checking open first ends the loop when the body closed the cursor itself. Each row
            // becomes a record whose fields take the names of the result's columns.
            while (c->open && nextRow(*c, row)) {
                var->value = rowRecord(c->rows->columns(), std::move(row));
                auto [stop, f] = body(sc);
                if (stop) {
                    result = f;
                    break;
                }
            }
        } catch (...) {
            // The cursor is closed and its rows released on every way out: when the rows run out,
            // when EXIT, RETURN or GOTO leaves the loop, or when an exception passes through.
            c->open = false;
            c->rows.reset();
            throw;
        }
        c->open = false;
        c->rows.reset();
        return result;
    }
    }
    return Flow::Normal;
}

// The target's shape picks the case, in this order: a bind; t(k) on a whole table variable; a
// field of a collection element; a variable, or record fields beneath one. The value is coerced to
// the declared type wherever one is known, and stored as given when a field's type is unknown.
void Executor::assign(const Expr &target, const Value &v, const std::shared_ptr<Scope> &scope)
{
    if (target.kind == Expr::Kind::Bind) {
        assignBind(target.path[0], v, target);
        return;
    }
    if (target.kind == Expr::Kind::Call && target.args.size() == 1) {
        size_t used = 0;
        Variable *var = resolveVariable(target.path, scope, used);
        // For a key not yet present, checkSubscript enforces bounds for a table type that is not
        // INDEX BY; an index-by table simply gains the element. A NULL key is an error in both
        // cases.
        if (var && used == target.path.size() && var->type.base == RType::Base::Table) {
            const Value key = evaluate(*target.args[0].value, scope);
            if (key.isNull())
                throw valueError("NULL index table key value");
            IndexTable &t = *var->value.table;
            if (!t.count(t.keyOf(key)))
                checkSubscript(var->type, t, key);
            t[t.keyOf(key)] = var->type.element ? coerce(*var->type.element, v) : v;
            return;
        }
    }
    // A field of a collection's element: t(i).f := v (an element of an index-by table is made
    // when it is not there yet).
    if (target.kind == Expr::Kind::Name && !target.operands.empty()) {
        const RType *type = nullptr;
        // elementSlot finds or creates the element and reports its type, and each name then steps
        // one record level down. If it yields nothing, the check below rejects the target.
        Value *slot = elementSlot(*target.operands[0], scope, type);
        if (slot) {
            for (const std::string &name : target.path) {
                if (slot->kind != Value::Kind::Record)
                    throw semanticError(target.line, target.column,
                        "PLS-00302: component '" + name + "' must be declared");
                const RType *ft = nullptr;
                if (type && type->fields)
                    for (const auto &[n, t] : *type->fields)
                        if (n == name)
                            ft = &t;
                slot = field(*slot, name, type && type->fields ? &target : nullptr);
                type = ft;
            }
            *slot = type ? coerce(*type, v) : copyValue(v);
            return;
        }
    }
    if (target.kind != Expr::Kind::Name || !target.operands.empty())
        throw semanticError(target.line, target.column,
            "PLS-00363: expression cannot be used as an assignment target");
    size_t used = 0;
    Variable *var = resolveVariable(target.path, scope, used);
    if (!var)
        throw semanticError(target.line, target.column,
            "PLS-00201: identifier '" + joinPath(target.path) + "' must be declared");
    if (var->constant)
        throw semanticError(target.line, target.column,
            "PLS-00363: expression '" + joinPath(target.path)
                + "' cannot be used as an assignment target");
    if (used == target.path.size()) {
        var->value = coerce(var->type, v);
        return;
    }
    // A record field: typed when the record type says so.
    Value *slot = &var->value;
    const RType *type = &var->type;
    // Path parts beyond those resolveVariable used are record fields, walked one level at a time;
    // reaching a non-record value raises PLS-00302. Example: for r.a.b with one part used, the
    // walk visits a and then b, and the value is coerced to b's type when the types along the path
    // declare their fields.
    for (size_t i = used; i < target.path.size(); ++i) {
        if (slot->kind != Value::Kind::Record)
            throw semanticError(target.line, target.column,
                "PLS-00302: component '" + target.path[i] + "' must be declared");
        const RType *ft = nullptr;
        if (type && type->fields)
            for (const auto &[n, t] : *type->fields)
                if (n == target.path[i])
                    ft = &t;
        slot = field(*slot, target.path[i], type && type->fields ? &target : nullptr);
        type = ft;
    }
    *slot = type ? coerce(*type, v) : copyValue(v);
}

// Returns the slot of t(i), or of fields below it for t(i).f.g, through recursion on the first
// operand, and sets type to the slot's declared type or to null when that is unknown. Returns null
// when the expression is not a one-argument subscript of a whole table variable. A missing element
// is created with the element type's initial value when that type is known.
Value *Executor::elementSlot(const Expr &e, const std::shared_ptr<Scope> &scope, const RType *&type)
{
    if (e.kind == Expr::Kind::Name && !e.operands.empty()) { // t(i).f.g
        Value *slot = elementSlot(*e.operands[0], scope, type);
        if (!slot)
            return nullptr;
        for (const std::string &name : e.path) {
            const RType *ft = nullptr;
            if (type && type->fields)
                for (const auto &[n, t] : *type->fields)
                    if (n == name)
                        ft = &t;
            slot = field(*slot, name, type && type->fields ? &e : nullptr);
            type = ft;
        }
        return slot;
    }
    if (e.kind != Expr::Kind::Call || e.args.size() != 1)
        return nullptr;
    size_t used = 0;
    Variable *var = resolveVariable(e.path, scope, used);
    if (!var || used != e.path.size() || var->value.kind != Value::Kind::Table)
        return nullptr;
    const Value key = evaluate(*e.args[0].value, scope);
    if (key.isNull())
        throw valueError("NULL index table key value");
    IndexTable &t = *var->value.table;
    type = var->type.element.get();
    auto it = t.find(t.keyOf(key));
    if (it == t.end()) {
        // A nested table or varray has the elements it was given or extended by.
        checkSubscript(var->type, t, key);
        it = t.emplace(t.keyOf(key), type ? initialValue(*type) : Value()).first;
    }
    return &it->second;
}

// Only numeric keys of a table type that is neither INDEX BY nor text-keyed are checked;
// everything else passes. A key below 1 raises 6532. A key past the last one held, or any key of
// an empty table, raises 6533. Example: with keys 1, 2, 4, key 3 passes, key 5 raises 6533 and key
// 0 raises 6532.
void Executor::checkSubscript(const RType &type, const IndexTable &t, const Value &key)
{
    if (type.base != RType::Base::Table || type.indexBy || t.textKeys || !key.isNumber())
        return;
    const int64_t n = key.toInteger();
    if (n < 1)
        throw plsqlError(6532);
    if (t.empty() || n > std::prev(t.end())->first.number)
        throw plsqlError(6533);
}

// Runs the body once per index, with the index held in a constant loop variable in its own scope.
// INDICES OF takes the collection's existing keys in its order; otherwise a NULL bound raises. The
// statement ends normally whatever Flow the body returns.
Flow Executor::runForall(const Stmt &s, const std::shared_ptr<Scope> &scope)
{
    std::vector<Value> keys;
    if (!s.indicesOf.empty()) {
        size_t used = 0;
        Variable *v = resolveVariable(s.indicesOf, scope, used);
        if (!v || used != s.indicesOf.size() || v->value.kind != Value::Kind::Table)
            throw semanticError(s.line, s.column,
                "PLS-00201: identifier '" + joinPath(s.indicesOf) + "' must be declared");
        for (const auto &[key, element] : *v->value.table)
            keys.push_back(key.value());
    } else {
        const Value lo = evaluate(*s.low, scope), hi = evaluate(*s.high, scope);
        if (lo.isNull() || hi.isNull())
            throw valueError("NULL value in FOR loop bound");
        for (int64_t i = lo.toInteger(); i <= hi.toInteger(); ++i)
            keys.push_back(Value::fromInteger(i));
    }
    auto sc = std::make_shared<Scope>();
    sc->parent = scope;
    auto var = std::make_shared<Variable>();
    var->constant = true;
    sc->vars[s.loopVar] = var;
    // The statement runs once per index; SQL%ROWCOUNT counts the rows of every run.
    int64_t rows = 0;
    struct Appends {
        bool &flag;
        bool was;
        ~Appends() { flag = was; }
    } appends { forallAppends_, forallAppends_ };
    forallAppends_ = false;
    for (const Value &key : keys) {
        tick();
        var->value = key;
        runStatements(s.body, sc);
        forallAppends_ = true;
        // Rows are summed over the runs. Runs touching 2, 0 and 1 rows leave SQL%ROWCOUNT at 3 and
        // the found flag at 1; with no index at all, both end at 0.
        rows += sqlRowCount_;
    }
    sqlRowCount_ = rows;
    sqlFound_ = rows > 0 ? 1 : 0;
    return Flow::Normal;
}

} // namespace qdsi::plsql
