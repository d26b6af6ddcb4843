// The demo's larger schema RETAIL: made at its user's first logon, the same every time, with
// tables from a hundred rows to a million and the objects a navigator shows. The tests make it
// with a thousand orders (the sales tables follow them); a server left as it is makes it with
// a hundred thousand.
#include "StandinClient.h"

#include "engine/Config.h"

#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace qd::test::standin;

using Rows = TextRows;

TEST(ShowcaseSchema, TheSalesTablesFollowTheAliassNumberOfOrders)
{
    const auto config = qdsi::engine::Config::builtIn();
    ASSERT_NE(config->findAlias("DEMO"), nullptr);
    EXPECT_EQ(config->findAlias("DEMO")->showcaseOrders, 100000);
    const auto set = qdsi::engine::Config::parse("[alias SHOP]\nshowcase_orders = 20\n", ".");
    EXPECT_EQ(set->findAlias("SHOP")->showcaseOrders, 20);
    for (const char *bad : { "", "19", "-1000", "1e5", "ten", "1234567890" })
        EXPECT_THROW(qdsi::engine::Config::parse(
                         std::string("[alias SHOP]\nshowcase_orders = ") + bad + "\n", "."),
            std::runtime_error)
            << bad;
}

TEST(ShowcaseSchema, FirstLogonMakesTheSchemaWithItsObjectsAndRows)
{
    // An alias of its own: its RETAIL logs on for the first time here.
    const std::string path = qd::test::programDirectory().toStdString() + "/showcase.conf";
    std::ofstream(path) << "[alias SHOP]\ndemo = yes\nshowcase_orders = 1000\n"
                           "[user RETAIL@SHOP]\npassword = RETAIL\n";
    setenv("QD_STANDIN_CONFIG", path.c_str(), 1);
    struct Restore {
        ~Restore() { unsetenv("QD_STANDIN_CONFIG"); }
    } restore;

    Connection retail;
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(retail.logon("RETAIL", "RETAIL", "SHOP"), SUCCESS) << retail.errorText();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started)
                        .count();
    std::printf("RETAIL made at first logon in %lld ms\n", static_cast<long long>(ms));

    // Row counts follow from the generator: a hundred rows at least; the sales tables from the
    // thousand orders.
    struct Count {
        const char *table;
        const char *rows;
    };
    const Count counts[]
        = { { "regions", "100" }, { "products", "10000" }, { "customers", "20000" },
              { "orders", "1000" }, { "order_lines", "10000" }, { "payments", "1000" },
              { "shipments", "500" }, { "returns", "50" }, { "calendar", "2557" } };
    for (const Count &c : counts) {
        SCOPED_TRACE(c.table);
        EXPECT_EQ(fetchRows(retail, std::string("select count(*) from ") + c.table),
            (Rows { { c.rows } }));
    }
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

    // The packages and triggers work on the rows; the next order follows the last one made.
    EXPECT_EQ(retail.run("begin retail_api.place_order(5, 42, 3); end;"), SUCCESS)
        << retail.errorText();
    const int total = 3 * cents;
    EXPECT_EQ(
        fetchRows(retail,
            "select o.status, sum(l.quantity * l.unit_price) from orders o join order_lines l "
            "on l.order_id = o.order_id where o.order_id = 1001 group by o.status"),
        (Rows { { "NEW", std::to_string(total / 100) + "." + std::to_string(total % 100) } }));
    EXPECT_EQ(fetchRows(retail, "select count(*) from audit_log"), (Rows { { "1001" } }));
    retail.rollback();

    // A second logon finds the schema made and makes nothing again.
    Connection again;
    ASSERT_EQ(again.logon("RETAIL", "RETAIL", "SHOP"), SUCCESS) << again.errorText();
    EXPECT_EQ(fetchRows(again, "select count(*) from regions"), (Rows { { "100" } }));
}
