// The demo's larger schema RETAIL: made at its user's first logon, the same every time, with
// tables from a hundred rows to a million and the objects a navigator shows.
#include "StandinClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

using namespace qd::test::standin;

using Rows = TextRows;

TEST(ShowcaseSchema, FirstLogonMakesTheSchemaWithItsObjectsAndRows)
{
    Connection retail;
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(retail.logon("RETAIL", "RETAIL", "DEMO"), SUCCESS) << retail.errorText();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started)
                        .count();
    std::printf("RETAIL made at first logon in %lld ms\n", static_cast<long long>(ms));

    // Row counts follow from the generator: a hundred rows at least, a million at most.
    struct Count {
        const char *table;
        const char *rows;
    };
    const Count counts[]
        = { { "regions", "100" }, { "products", "10000" }, { "customers", "20000" },
              { "orders", "100000" }, { "order_lines", "1000000" }, { "calendar", "2557" } };
    for (const Count &c : counts) {
        SCOPED_TRACE(c.table);
        EXPECT_EQ(fetchRows(retail, std::string("select count(*) from ") + c.table),
            (Rows { { c.rows } }));
    }
    const Rows tables = fetchRows(retail, "select count(*) from user_tables");
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_GE(std::stoi(tables[0][0]), 24);
    EXPECT_EQ(fetchRows(retail,
                  "select object_type, count(*) from user_objects where object_type in "
                  "('VIEW', 'SEQUENCE', 'PACKAGE', 'PACKAGE BODY', 'TRIGGER', 'TYPE') "
                  "group by object_type order by 1"),
        (Rows { { "PACKAGE", "2" }, { "PACKAGE BODY", "2" }, { "SEQUENCE", "3" },
            { "TRIGGER", "2" }, { "TYPE", "1" }, { "VIEW", "3" } }));
    EXPECT_EQ(fetchRows(retail, "select name from user_snapshots"), (Rows { { "MONTHLY_SALES" } }));

    // The same rows every time: values follow from the row number.
    // Product n lists at (n * 37 mod 99900) / 100 + 1; line k of all lines (order k / 10 + 1)
    // holds k mod 9 + 1 pieces.
    const int cents = 42 * 37 % 99900 + 100;
    const std::string price = std::to_string(cents / 100) + "." + std::to_string(cents % 100);
    EXPECT_EQ(fetchRows(retail, "select sku, list_price from products where product_id = 42"),
        (Rows { { "SKU-000042", price } }));
    int pieces = 0;
    for (int level = 61; level <= 70; ++level)
        pieces += level % 9 + 1;
    EXPECT_EQ(fetchRows(retail, "select sum(quantity) from order_lines where order_id = 7"),
        (Rows { { std::to_string(pieces) } }));

    // The packages and triggers work on the rows.
    EXPECT_EQ(retail.run("begin retail_api.place_order(5, 42, 3); end;"), SUCCESS)
        << retail.errorText();
    const int total = 3 * cents;
    EXPECT_EQ(
        fetchRows(retail,
            "select o.status, sum(l.quantity * l.unit_price) from orders o join order_lines l "
            "on l.order_id = o.order_id where o.order_id = 100001 group by o.status"),
        (Rows { { "NEW", std::to_string(total / 100) + "." + std::to_string(total % 100) } }));
    EXPECT_EQ(fetchRows(retail, "select count(*) from audit_log"), (Rows { { "1001" } }));
    retail.rollback();

    // A second logon finds the schema made and makes nothing again.
    Connection again;
    ASSERT_EQ(again.logon("RETAIL", "RETAIL", "DEMO"), SUCCESS) << again.errorText();
    EXPECT_EQ(fetchRows(again, "select count(*) from regions"), (Rows { { "100" } }));
}
