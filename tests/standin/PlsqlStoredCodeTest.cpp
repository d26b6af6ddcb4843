// Stored PL/SQL units in the stand-in's interpreter: CREATE with its dictionary rows and
// compile errors, calls with positional, named, default and OUT arguments, package state per
// session, public cursors, DROP.

#include "PlsqlTestHost.h"
#include "plsql/Dictionary.h"

#include <gtest/gtest.h>

namespace qdsi::plsql::test {
namespace {

// Creates, calls, inspects and drops stored PL/SQL units through the fixture's interpreter,
// checking dictionary rows, compile errors and run-time error stacks. SetUp calls createEmp, whose
// rows the sums and the cursor checks depend on. unit fetches a stored unit of the SCOTT schema
// from the host; tests read its source lines, validity and error rows, and take an empty pointer
// to mean the unit is absent. Units come from create or, where compile errors are expected,
// interpreter.createUnit, whose result tells whether the unit compiled with errors. Package state
// belongs to a session, so a second TestHost and Interpreter over the same database and store keep
// their own copy.
class PlsqlStoredCode : public PlsqlFixture {
protected:
    void SetUp() override { createEmp(); }

    // Looks the unit up by name and kind under SCOTT; an empty result means nothing is stored, as
    // after a drop.
    std::shared_ptr<const StoredUnit> unit(const std::string &name, UnitType type)
    {
        return host.loadUnit("SCOTT", name, type);
    }
};

TEST_F(PlsqlStoredCode, ProcedureWithDefaultsNamedAndOutArguments)
{
    // p_sal defaults to 1000, so a call may skip it and still name p_total for the last argument.
    create("create or replace procedure add_emp(p_no integer, p_name varchar2,\n"
           "  p_sal number default 1000, p_total out number) is\n"
           "begin\n"
           "  insert into emp values (p_no, p_name, p_sal, 10);\n"
           "  select sum(sal) into p_total from emp;\n"
           "end;");
    std::vector<Bind> binds { floatBind("T") };
    // Positional and named arguments mix; p_sal takes its default, and the total 800 + 1600 + 1250
    // + 1000 is 4650.
    run("begin add_emp(5, 'NEW', p_total => :t); end;", binds);
    EXPECT_EQ(bindNamed(binds, "T").value.toReal(), 800 + 1600 + 1250 + 1000);
    // All arguments are named, in any order, with a schema prefix; adding 1 to 4650 gives 4651.
    run("begin scott.add_emp(p_total => :t, p_name => 'SIX', p_no => 6, p_sal => 1); end;", binds);
    EXPECT_EQ(bindNamed(binds, "T").value.toReal(), 4651);

    // Only one of the three arguments without defaults is given, so the call fails with PLS-00306
    // naming ADD_EMP.
    const sql::OraError missing = failure("begin add_emp(7); end;");
    EXPECT_EQ(missing.code, 6550);
    EXPECT_NE(missing.text.find("PLS-00306: wrong number or types of arguments in call to "
                                "'ADD_EMP'"),
        std::string::npos)
        << missing.text;
    EXPECT_NE(failure("declare n number; begin add_emp(7, 'X', 1, 5); end;").text.find("PLS-00363"),
        std::string::npos)
        << "a literal cannot take an OUT value";
}

TEST_F(PlsqlStoredCode, SourceIsStoredOneLinePerRowFromTheKindWord)
{
    // Stored lines start at the kind word with 'create or replace ' dropped, each keeps its
    // newline except the last, and the trailing '/' line is not stored.
    create("create or replace procedure two_lines is\nbegin\n  null;\nend;\n/\n");
    auto u = unit("TWO_LINES", UnitType::Procedure);
    ASSERT_TRUE(u);
    EXPECT_TRUE(u->valid);
    EXPECT_EQ(u->lines,
        (std::vector<std::string> { "procedure two_lines is\n", "begin\n", "  null;\n", "end;" }));
}

TEST_F(PlsqlStoredCode, FunctionCalledFromExpressions)
{
    create("create function double_it(x number) return number is\nbegin\n  return x * 2;\nend;");
    // double_it(21) + double_it(1) is 42 + 2 = 44, called once unqualified and once with the
    // schema.
    EXPECT_EQ(result("begin :r := double_it(21) + scott.double_it(1); end;"), "44");
    // A function body that ends without return is accepted at create and fails when called, with
    // error 6503.
    create("create function no_return(x number) return number is begin null; end;");
    const sql::OraError e = failure("declare v number; begin v := no_return(1); end;");
    EXPECT_EQ(e.code, 6503);
}

TEST_F(PlsqlStoredCode, CompileErrorIsStoredWithLineAndPosition)
{
    // createUnit reports compile errors in its result instead of throwing, and the unit is still
    // stored, marked invalid.
    const CreateResult r = interpreter.createUnit("create or replace procedure broken is\n"
                                                  "begin\n"
                                                  "  x := ;\n"
                                                  "end;");
    EXPECT_TRUE(r.compiledWithErrors);
    EXPECT_EQ(Interpreter::compilationWarningText(), "ORA-24344: success with compilation error");
    auto u = unit("BROKEN", UnitType::Procedure);
    ASSERT_TRUE(u);
    EXPECT_FALSE(u->valid);
    ASSERT_EQ(u->errors.size(), 1u);
    EXPECT_EQ(u->errors[0].line, 3);
    EXPECT_EQ(u->errors[0].position, 8);
    EXPECT_EQ(u->errors[0].text.rfind("PLS-00103: Encountered the symbol \";\" when expecting "
                                      "one of the following:",
                  0),
        0u);
    EXPECT_EQ(u->lines.size(), 4u) << "an invalid unit keeps its source";

    // Calling the invalid unit fails with PLS-00905 inside ORA-06550.
    const sql::OraError call = failure("begin\n  broken;\nend;");
    EXPECT_EQ(call.code, 6550);
    EXPECT_NE(call.text.find("PLS-00905: object SCOTT.BROKEN is invalid"), std::string::npos)
        << call.text;

    // Replacing the source with a correct body makes the same unit valid and callable again.
    create("create or replace procedure broken is\nbegin\n  null;\nend;");
    EXPECT_TRUE(unit("BROKEN", UnitType::Procedure)->valid);
    run("begin broken; end;");
}

TEST_F(PlsqlStoredCode, FaultsFoundWhileRunningPointAtTheCallAsTheCompilerWould)
{
    // broken is stored invalid, twice takes one argument and tools has no pong, giving faults
    // found only when a block calls them.
    interpreter.createUnit("create or replace procedure broken is\nbegin\n  x := ;\nend;");
    create("create function twice(x number) return number is begin return x * 2; end;");
    create("create package tools is procedure ping; end;");
    create("create package body tools is procedure ping is begin null; end; end;");
    struct Case {
        const char *block;
        const char *at; // the position every line of the error names
        const char *fault;
    };
    const Case cases[] = {
        { "begin\n  broken;\nend;",
            "line 2, column 3:", "PLS-00905: object SCOTT.BROKEN is invalid" },
        { "declare v number;\nbegin\n  v := 1 +\n       twice(1, 2);\nend;", "line 4, column 8:",
            "PLS-00306: wrong number or types of arguments in call to 'TWICE'" },
        { "begin\n    tools.pong;\nend;",
            "line 2, column 5:", "PLS-00302: component 'PONG' must be declared" },
        { "begin null; broken; end;", "line 1, column 13:", "PLS-00905" },
    };
    for (const Case &c : cases) {
        const sql::OraError e = failure(c.block);
        EXPECT_EQ(e.code, 6550) << c.block;
        // Each fault is expected as its position line followed by the fault text, and again with
        // 'PL/SQL: Statement ignored', the pair the compiler gives for a statement.
        const std::string fault = std::string("ORA-06550: ") + c.at + "\n" + c.fault;
        EXPECT_NE(e.text.find(fault), std::string::npos) << c.block << "\n" << e.text;
        const std::string ignored
            = std::string("ORA-06550: ") + c.at + "\nPL/SQL: Statement ignored";
        EXPECT_NE(e.text.find(ignored), std::string::npos) << c.block << "\n" << e.text;
    }
    // The statement's own position comes back after a call: a later fault in the same block
    // names its own statement.
    const sql::OraError later
        = failure("declare v number;\nbegin\n  v := twice(2);\n  broken;\nend;");
    EXPECT_NE(later.text.find("line 4, column 3:\nPLS-00905"), std::string::npos) << later.text;
}

TEST_F(PlsqlStoredCode, PackageBodyIsCheckedAgainstItsSpecification)
{
    // A body without a spec is stored with errors, the last being PLS-00304.
    EXPECT_TRUE(interpreter.createUnit("create package body lonely is end;").compiledWithErrors);
    auto lonely = unit("LONELY", UnitType::PackageBody);
    ASSERT_TRUE(lonely);
    ASSERT_FALSE(lonely->errors.empty());
    EXPECT_EQ(lonely->errors.back().text,
        "PLS-00304: cannot compile body of 'LONELY' without its header");

    create("create package half is\n  procedure a;\n  procedure b;\nend;");
    EXPECT_TRUE(interpreter
                    .createUnit("create package body half is\n  procedure a is begin null; end;\n"
                                "end;")
                    .compiledWithErrors);
    auto half = unit("HALF", UnitType::PackageBody);
    ASSERT_EQ(half->errors.size(), 1u);
    EXPECT_EQ(half->errors[0].line, 3);
    EXPECT_NE(half->errors[0].text.find("PLS-00323: subprogram or cursor 'B'"), std::string::npos);
}

TEST_F(PlsqlStoredCode, CreateWithoutReplaceOfAnExistingUnitFails)
{
    // The second create has no 'or replace' and the unit exists, so createUnit throws with code
    // 955 instead of returning a result.
    create("create procedure once is begin null; end;");
    try {
        interpreter.createUnit("create procedure once is begin null; end;");
        FAIL() << "second create succeeded";
    } catch (const sql::OraError &e) {
        EXPECT_EQ(e.code, 955);
    }
}

// hits is a public spec variable starting at 0 in each session; next_value raises it by one and
// returns it.
const char *counterSpec = "create or replace package counter is\n"
                          "  hits integer := 0;\n"
                          "  function next_value return integer;\n"
                          "end counter;";
const char *counterBody = "create or replace package body counter is\n"
                          "  function next_value return integer is\n"
                          "  begin\n"
                          "    hits := hits + 1;\n"
                          "    return hits;\n"
                          "  end;\n"
                          "end counter;";

TEST_F(PlsqlStoredCode, PackageStateLivesPerSession)
{
    create(counterSpec);
    create(counterBody);
    EXPECT_EQ(result("begin :r := counter.next_value; end;"), "1");
    EXPECT_EQ(result("begin :r := counter.next_value; end;"), "2");
    EXPECT_EQ(result("begin :r := counter.hits; end;"), "2");

    // other shares database and store, so the package is found, but second runs a session of its
    // own whose hits starts at 0.
    TestHost other(database, store);
    Interpreter second(other);
    std::vector<Bind> binds { integerBind("R") };
    second.executeBlock("begin :r := counter.next_value; end;", binds);
    EXPECT_EQ(binds[0].value.toInteger(), 1) << "another session starts with its own state";

    // The first session kept 2, so it gets 3; plus_one(next_value) then gets 4 and returns 5, and
    // hits staying at 4 shows next_value ran once.
    EXPECT_EQ(result("begin :r := counter.next_value; end;"), "3");
    create("create function plus_one(x number) return number is begin return x + 1; end;");
    EXPECT_EQ(result("begin :r := plus_one(counter.next_value); end;"), "5");
    EXPECT_EQ(result("begin :r := counter.hits; end;"), "4") << "arguments are evaluated once";
    // Creating the body again resets the package state, so next_value returns 1.
    create(counterBody);
    EXPECT_EQ(result("begin :r := counter.next_value; end;"), "1")
        << "a recompiled package starts afresh";
}

TEST_F(PlsqlStoredCode, PackageInitialisationAndPrivateState)
{
    create("create package cfg is\n  function get return varchar2;\nend;");
    // The body's begin section runs before the first call and sets secret, which get returns.
    create("create package body cfg is\n"
           "  secret varchar2(10);\n"
           "  function get return varchar2 is begin return secret; end;\n"
           "begin\n"
           "  secret := 'init';\n"
           "end;");
    EXPECT_EQ(result("begin :r := cfg.get; end;"), "init");
    EXPECT_EQ(failure("begin :r := cfg.secret; end;", { stringBind("R", "") }).code, 6550)
        << "body variables are private";
}

// The throw-away package a tuning run creates around a statement, called the way the client
// library's package calls do.
TEST_F(PlsqlStoredCode, PublicCursorOfAGeneratedPackage)
{
    const std::string name = "SCOTT739_4211";
    // The spec holds a public cursor and a record of its row type; the body routines name both
    // through the package's own name.
    create("create or replace package " + name
        + " as\n"
          "  cursor cur_tune is\n"
          "select ename from emp where deptno = 30 order by empno\n"
          ";\n"
          "  rec_tune cur_tune%rowtype;\n"
          "  procedure cur_open;\n"
          "  procedure cur_fetch;\n"
          "  function cur_eof return boolean;\n"
          "  function cur_rowcount return number;\n"
          "  procedure cur_close;\n"
          "end;");
    // cur_eof is true only when %notfound is non-null and true, so before any fetch, when
    // %notfound is null, it reports false.
    create("create or replace package body " + name
        + " as\n"
          "procedure cur_open is\nbegin\n  open "
        + name
        + ".cur_tune;\nend;\n"
          "procedure cur_fetch is\nbegin\n  fetch "
        + name + ".cur_tune into " + name
        + ".rec_tune;\nend;\n"
          "function cur_eof return boolean is\nbegin\n"
          "  if ("
        + name + ".cur_tune%notfound is not null) and (" + name
        + ".cur_tune%notfound)\n"
          "    then return true;\n    else return false;\n  end if;\nend;\n"
          "function cur_rowcount return number is\nbegin\n  return "
        + name
        + ".cur_tune%rowcount;\nend;\n"
          "procedure cur_close is\nbegin\n  close "
        + name
        + ".cur_tune;\nend;\n"
          "end;");

    // Runs cur_eof through bool_to_int and treats any nonzero value as end of data.
    auto eof = [&] {
        std::vector<Bind> b { integerBind("ZEB__VALUE") };
        run("begin\n  :zeb__value := sys.diutil.bool_to_int(" + name + ".cur_eof);\nend;", b);
        return b[0].value.toInteger() != 0;
    };
    run("begin\n  " + name + ".cur_open;\nend;");
    int fetched = 0;
    // Fetches until cur_eof is true; ASSERT_LT ends the test after ten fetches should the end
    // never come.
    while (!eof()) {
        run("begin\n  " + name + ".cur_fetch;\nend;");
        ++fetched;
        ASSERT_LT(fetched, 10);
    }
    std::vector<Bind> count { floatBind("ZEB__VALUE") };
    run("begin\n  :zeb__value := " + name + ".cur_rowcount;\nend;", count);
    EXPECT_EQ(count[0].value.toInteger(), 2);
    EXPECT_EQ(fetched, 3) << "the third fetch finds no row and sets %notfound";
    // rec_tune still holds the last row fetched, WARD, as the test expects after the fetch that
    // found no row.
    EXPECT_EQ(result("begin :r := " + name + ".rec_tune.ename; end;"), "WARD");
    run("begin\n  " + name + ".cur_close;\nend;");
    EXPECT_EQ(failure("begin\n  " + name + ".cur_close;\nend;").code, 1001)
        << "closing a closed cursor is an invalid cursor";

    interpreter.dropUnit("drop package " + name);
    EXPECT_FALSE(unit(name, UnitType::Package));
    EXPECT_FALSE(unit(name, UnitType::PackageBody)) << "the body goes with the package";
}

TEST_F(PlsqlStoredCode, ErrorsLeavingStoredUnitsNameEachLine)
{
    create("create procedure fail_deep is\nbegin\n  null;\n"
           "  raise_application_error(-20042, 'deep trouble');\nend;");
    create("create package wrap is\n  procedure go;\nend;");
    create("create package body wrap is\n  procedure go is\n  begin\n    fail_deep;\n  end;\nend;");
    const sql::OraError e = failure("begin\n  wrap.go;\nend;");
    EXPECT_EQ(e.code, 20042);
    EXPECT_EQ(e.text,
        "ORA-20042: deep trouble\n"
        "ORA-06512: at \"SCOTT.FAIL_DEEP\", line 4\n"
        "ORA-06512: at \"SCOTT.WRAP\", line 4\n"
        "ORA-06512: at line 2");
    // sqlerrm holds only the first line, without the ORA-06512 lines.
    EXPECT_EQ(result("begin fail_deep; exception when others then :r := sqlerrm; end;"),
        "ORA-20042: deep trouble");
}

TEST_F(PlsqlStoredCode, DropRemovesTheUnit)
{
    create("create procedure gone is begin null; end;");
    // The drop statement may name the schema and mix case; the unit is then gone, so a call fails
    // with PLS-00201.
    interpreter.dropUnit("DROP PROCEDURE scott.gone");
    const sql::OraError e = failure("begin gone; end;");
    EXPECT_NE(e.text.find("PLS-00201: identifier 'GONE' must be declared"), std::string::npos);
    try {
        // A second drop finds nothing and throws ORA-04043 naming the object in upper case.
        interpreter.dropUnit("drop procedure gone");
        FAIL() << "dropping a missing unit succeeded";
    } catch (const sql::OraError &err) {
        EXPECT_EQ(err.code, 4043);
        EXPECT_EQ(err.text, "ORA-04043: object GONE does not exist");
    }
}

TEST_F(PlsqlStoredCode, TriggersAndTypesAreStored)
{
    // Triggers are stored as UnitType::Trigger and types as UnitType::Type; a trigger with a bad
    // if is stored with errors like any other unit.
    create("create or replace trigger emp_bi before insert on emp for each row\n"
           "begin\n  :new.sal := nvl(:new.sal, 0);\nend;");
    auto trigger = unit("EMP_BI", UnitType::Trigger);
    ASSERT_TRUE(trigger);
    EXPECT_TRUE(trigger->valid);
    create("create or replace type point as object (x number, y number);");
    EXPECT_TRUE(unit("POINT", UnitType::Type));
    EXPECT_TRUE(interpreter
                    .createUnit("create or replace trigger bad_trg after delete on emp\n"
                                "begin\n  if then null; end if;\nend;")
                    .compiledWithErrors);
}

TEST_F(PlsqlStoredCode, RecursionIsBounded)
{
    // forever calls itself with no end; the interpreter stops the recursion and raises error 6500.
    create("create procedure forever(n integer) is begin forever(n + 1); end;");
    const sql::OraError e = failure("begin forever(1); end;");
    EXPECT_EQ(e.code, 6500);
}

TEST_F(PlsqlStoredCode, ArgumentRowsForTheDictionary)
{
    // ping has no arguments, put is overloaded and ok returns boolean, covering each row shape the
    // dictionary needs.
    create("create package api is\n"
           "  procedure ping;\n"
           "  procedure put(a varchar2, b in out number, c out date, d boolean default null);\n"
           "  procedure put(a varchar2);\n"
           "  function ok(n integer) return boolean;\n"
           "end;");
    const auto rows = describeArguments(*unit("API", UnitType::Package));
    // Rows come in declaration order: ping gets one row at position 1 with no name or type, put's
    // overloads are numbered from 1, ok's return value is a row at position 0 with no name and
    // OUT, and integer and boolean show as NUMBER and PL/SQL BOOLEAN.
    struct Expected {
        const char *object;
        int overload; // 0 = none
        int position;
        const char *argument;
        const char *type;
        const char *inOut;
    } expected[] = {
        { "PING", 0, 1, "", "", "IN" },
        { "PUT", 1, 1, "A", "VARCHAR2", "IN" },
        { "PUT", 1, 2, "B", "NUMBER", "IN/OUT" },
        { "PUT", 1, 3, "C", "DATE", "OUT" },
        { "PUT", 1, 4, "D", "PL/SQL BOOLEAN", "IN" },
        { "PUT", 2, 1, "A", "VARCHAR2", "IN" },
        { "OK", 0, 0, "", "PL/SQL BOOLEAN", "OUT" },
        { "OK", 0, 1, "N", "NUMBER", "IN" },
    };
    ASSERT_EQ(rows.size(), std::size(expected));
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].packageName, "API");
        EXPECT_EQ(rows[i].objectName, expected[i].object);
        EXPECT_EQ(rows[i].overload.value_or(0), expected[i].overload);
        EXPECT_EQ(rows[i].position, expected[i].position);
        EXPECT_EQ(rows[i].argumentName, expected[i].argument);
        EXPECT_EQ(rows[i].dataType, expected[i].type);
        EXPECT_EQ(rows[i].inOut, expected[i].inOut);
    }
    // Row 4 is put's d, the only argument with a default.
    EXPECT_TRUE(rows[4].defaulted);

    create("create function twice(x number) return number is begin return 2 * x; end;");
    // A standalone function has an empty package name, and its return row, at position 0, comes
    // before its argument X.
    const auto fn = describeArguments(*unit("TWICE", UnitType::Function));
    ASSERT_EQ(fn.size(), 2u);
    EXPECT_EQ(fn[0].packageName, "");
    EXPECT_EQ(fn[0].position, 0);
    EXPECT_EQ(fn[1].argumentName, "X");
}

TEST_F(PlsqlStoredCode, TriggerPartsForTheDictionary)
{
    // The schema-qualified name, two events and a WHEN clause give every trigger column a value to
    // check.
    create("create or replace trigger scott.emp_biu\n"
           "  before insert or update on emp\n"
           "  for each row when (new.sal > 0)\n"
           "declare\n  x integer;\nbegin\n  null;\nend;");
    const auto t = describeTrigger(*unit("EMP_BIU", UnitType::Trigger));
    ASSERT_TRUE(t);
    // The WHEN clause has a column of its own and is no part of the description.
    EXPECT_EQ(t->description, "scott.emp_biu\n  before insert or update on emp\n  for each row\n");
    EXPECT_EQ(t->body, "declare\n  x integer;\nbegin\n  null;\nend;");
    // The timing and for each row become 'BEFORE EACH ROW', the events are upper-cased and joined
    // by ' OR ', the table is upper-cased, and the WHEN condition loses its parentheses.
    EXPECT_EQ(t->triggerType, "BEFORE EACH ROW");
    EXPECT_EQ(t->triggeringEvent, "INSERT OR UPDATE");
    EXPECT_EQ(t->tableName, "EMP");
    EXPECT_EQ(t->whenClause, "new.sal > 0");
}

} // namespace
} // namespace qdsi::plsql::test
