/*
 * Fills a session's own schema with a fixed retail showcase: tables with generated rows, indexes,
 * sequences, views, a materialized view's table, an object type, two packages and two triggers.
 * ensureShowcaseSchema takes the statement list in order. For each text, withRowCounts puts the
 * alias's order count and the counts derived from it into the placeholders. The text then runs as
 * the server's SQL through a freshly prepared Statement, except the order-lines insert, which goes
 * to SQLite directly through Session::write. A process-wide mutex and a marker table keep a schema
 * from being filled twice. The marker is written only after every listed statement has run, and
 * the closing commit happens before the mutex is released.
 */
#include "engine/ShowcaseSchema.h"

#include "engine/Database.h"
#include "engine/OraErrors.h"
#include "engine/Session.h"
#include "engine/Statement.h"

#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace qdsi::engine {

namespace {

const char *const bulkLines = "WITH RECURSIVE N(V) AS (SELECT 1 UNION ALL SELECT V + 1 FROM N "
                              "WHERE V < {LINES}) INSERT INTO ORDER_LINES SELECT (V - 1) / 10 + "
                              "1, (V - 1) % 10 + 1, (V * 7919) % 10000 + 1, V % 9 + 1, "
                              "round(((V * 37) % 99900) / 100.0 + 1, 2) FROM N";

// The schema, statement by statement, in the server's own SQL and PL/SQL. Rows are made by the
// row generator from their number alone (no random values), so every database gets the same
// ones: a few dozen tables from 100 to 1,000,000 rows, for plans that differ by access path.
// The sales tables follow the alias's number of orders ({ORDERS}, 100,000 unless set): ten
// lines ({LINES}), a payment, half a shipment ({SHIPMENTS}) and a twentieth of a return
// ({RETURNS}) each; the order sequence goes on after the last ({NEXT_ORDER}).
const char *const statements[] = {
    // Places.
    "create table regions (region_id number(4) constraint pk_regions primary key, "
    "name varchar2(40) not null)",
    "insert into regions select level, 'Region ' || level from dual connect by level <= 100",
    "create table countries (country_id number(4) constraint pk_countries primary key, "
    "name varchar2(40) not null, region_id number(4) not null constraint fk_countries_region "
    "references regions)",
    "insert into countries select level, 'Country ' || level, mod(level - 1, 100) + 1 from dual "
    "connect by level <= 200",
    "create table cities (city_id number(6) constraint pk_cities primary key, "
    "name varchar2(40) not null, country_id number(4) not null constraint fk_cities_country "
    "references countries, population number(9))",
    "insert into cities select level, 'City ' || level, mod(level * 7, 200) + 1, "
    "mod(level * 7919, 2000000) + 5000 from dual connect by level <= 1000",
    "create index cities_country_ix on cities (country_id)",
    // Catalogue.
    "create table categories (category_id number(4) constraint pk_categories primary key, "
    "name varchar2(40) not null, parent_id number(4) constraint fk_categories_parent "
    "references categories)",
    "insert into categories select level, 'Category ' || level, case when level <= 10 then null "
    "else mod(level, 10) + 1 end from dual connect by level <= 100",
    "create table brands (brand_id number(4) constraint pk_brands primary key, "
    "name varchar2(40) not null constraint uk_brands_name unique)",
    "insert into brands select level, 'Brand ' || level from dual connect by level <= 200",
    "create table suppliers (supplier_id number(5) constraint pk_suppliers primary key, "
    "name varchar2(60) not null, city_id number(6) constraint fk_suppliers_city references "
    "cities, rating number(1) constraint ck_suppliers_rating check (rating between 1 and 5))",
    "insert into suppliers select level, 'Supplier ' || level, mod(level * 13, 1000) + 1, "
    "mod(level, 5) + 1 from dual connect by level <= 500",
    "create table products (product_id number(6) constraint pk_products primary key, "
    "sku varchar2(20) not null constraint uk_products_sku unique, name varchar2(80) not null, "
    "category_id number(4) not null constraint fk_products_category references categories, "
    "brand_id number(4) constraint fk_products_brand references brands, "
    "supplier_id number(5) constraint fk_products_supplier references suppliers, "
    "list_price number(10,2) not null, weight_kg number(7,3), introduced date)",
    "insert into products select level, 'SKU-' || lpad(level, 6, '0'), 'Product ' || level, "
    "mod(level * 3, 90) + 11, mod(level * 11, 200) + 1, mod(level * 17, 500) + 1, "
    "round(mod(level * 37, 99900) / 100 + 1, 2), round(mod(level * 53, 25000) / 1000, 3), "
    "date '2018-01-01' + mod(level * 29, 2000) from dual connect by level <= 10000",
    "create index products_category_ix on products (category_id)",
    "create table product_prices (product_id number(6) not null constraint "
    "fk_prices_product references products, valid_from date not null, price number(10,2) not null, "
    "constraint pk_product_prices primary key (product_id, valid_from))",
    "insert into product_prices select mod(level - 1, 10000) + 1, date '2020-01-01' + "
    "trunc((level - 1) / 10000) * 180, round(mod(level * 41, 99900) / 100 + 1, 2) from dual "
    "connect by level <= 20000",
    "create table promotions (promotion_id number(4) constraint pk_promotions primary key, "
    "name varchar2(60) not null, starts date not null, ends date not null, "
    "discount_pct number(4,1), constraint ck_promotions_dates check (starts <= ends))",
    "insert into promotions select level, 'Promotion ' || level, date '2021-01-01' + level * 7, "
    "date '2021-01-01' + level * 7 + 13, mod(level, 30) + 5 from dual connect by level <= 100",
    "create table promotion_products (promotion_id number(4) not null constraint "
    "fk_promo_products_promo references promotions, product_id number(6) not null constraint "
    "fk_promo_products_product references products, constraint pk_promotion_products "
    "primary key (promotion_id, product_id))",
    "insert into promotion_products select mod(level - 1, 100) + 1, mod(level * 97, 10000) + 1 "
    "from dual connect by level <= 2000",
    // Places of business and people.
    "create table warehouses (warehouse_id number(4) constraint pk_warehouses primary key, "
    "name varchar2(40) not null, city_id number(6) constraint fk_warehouses_city references "
    "cities)",
    "insert into warehouses select level, 'Warehouse ' || level, mod(level * 31, 1000) + 1 from "
    "dual connect by level <= 100",
    "create table inventory (warehouse_id number(4) not null constraint fk_inventory_warehouse "
    "references warehouses, product_id number(6) not null constraint fk_inventory_product "
    "references products, quantity number(7) not null, constraint pk_inventory primary key "
    "(warehouse_id, product_id))",
    "insert into inventory select mod(level - 1, 100) + 1, trunc((level - 1) / 100) + 1, "
    "mod(level * 71, 500) from dual connect by level <= 20000",
    "create table stores (store_id number(4) constraint pk_stores primary key, "
    "name varchar2(40) not null, city_id number(6) not null constraint fk_stores_city references "
    "cities, opened date)",
    "insert into stores select level, 'Store ' || level, mod(level * 19, 1000) + 1, "
    "date '2010-01-01' + level * 9 from dual connect by level <= 300",
    "create table departments (department_id number(4) constraint pk_departments primary key, "
    "name varchar2(40) not null)",
    "insert into departments select level, 'Department ' || level from dual connect by level <= "
    "100",
    "create table jobs (job_id varchar2(10) constraint pk_jobs primary key, "
    "title varchar2(40) not null, min_salary number(8,2), max_salary number(8,2), "
    "constraint ck_jobs_salary check (min_salary <= max_salary))",
    "insert into jobs select 'JOB' || lpad(level, 3, '0'), 'Job ' || level, 1000 + level * 20, "
    "2000 + level * 50 from dual connect by level <= 100",
    "create table employees (employee_id number(6) constraint pk_employees primary key, "
    "first_name varchar2(30), last_name varchar2(30) not null, email varchar2(60) not null "
    "constraint uk_employees_email unique, job_id varchar2(10) constraint fk_employees_job "
    "references jobs, manager_id number(6) constraint fk_employees_manager references employees, "
    "department_id number(4) constraint fk_employees_dept references departments, "
    "store_id number(4) constraint fk_employees_store references stores, "
    "salary number(8,2), hire_date date)",
    "insert into employees select level, 'First' || level, 'Last' || level, 'employee' || level "
    "|| '@retail.example', 'JOB' || lpad(mod(level, 100) + 1, 3, '0'), case when level <= 10 "
    "then null else trunc(level / 10) end, mod(level, 100) + 1, mod(level, 300) + 1, "
    "1500 + mod(level * 97, 6000), date '2012-01-01' + mod(level * 13, 4000) from dual connect by "
    "level <= 5000",
    "create index employees_manager_ix on employees (manager_id)",
    "create table customers (customer_id number(7) constraint pk_customers primary key, "
    "name varchar2(60) not null, email varchar2(80), city_id number(6) constraint "
    "fk_customers_city references cities, segment varchar2(10) not null constraint "
    "ck_customers_segment check (segment in ('RETAIL', 'BUSINESS', 'VIP')), "
    "preferences varchar2(400) constraint ck_customers_preferences check (preferences is json), "
    "created date)",
    "insert into customers select level, 'Customer ' || level, 'customer' || level || "
    "'@mail.example', mod(level * 7, 1000) + 1, case mod(level, 20) when 0 then 'VIP' when 1 "
    "then 'BUSINESS' when 2 then 'BUSINESS' else 'RETAIL' end, case when mod(level, 4) = 0 then "
    "'{\"newsletter\":' || case when mod(level, 8) = 0 then 'true' else 'false' end || "
    "',\"channel\":\"' || case mod(level, 3) when 0 then 'web' when 1 then 'store' else 'phone' "
    "end || '\"}' end, date '2015-01-01' + mod(level * 7, 3000) from dual connect by "
    "level <= 20000",
    "create index customers_city_ix on customers (city_id)",
    // Sales: the big tables.
    "create table orders (order_id number(8) constraint pk_orders primary key, "
    "customer_id number(7) not null constraint fk_orders_customer references customers, "
    "store_id number(4) constraint fk_orders_store references stores, "
    "employee_id number(6), order_date date not null, status varchar2(10) not null constraint "
    "ck_orders_status check (status in ('NEW', 'PAID', 'SHIPPED', 'CLOSED', 'CANCELLED')))",
    "insert into orders select level, mod(level * 7919, 20000) + 1, mod(level, 300) + 1, "
    "mod(level * 7, 5000) + 1, date '2019-01-01' + trunc((level - 1) / 40), case mod(level, 10) "
    "when 0 then 'NEW' when 1 then 'PAID' when 2 then 'SHIPPED' when 3 then 'CANCELLED' else "
    "'CLOSED' end from dual connect by level <= {ORDERS}",
    "create index orders_customer_ix on orders (customer_id)",
    "create table order_lines (order_id number(8) not null, line_no number(3) not null, "
    "product_id number(6) not null, quantity number(5) not null, unit_price number(10,2) not null)",
    // The lines (a million by default) are written by SQLite itself (see bulkLines): the same
    // values as "select trunc((level - 1) / 10) + 1, mod(level - 1, 10) + 1,
    // mod(level * 7919, 10000) + 1, mod(level, 9) + 1, round(mod(level * 37, 99900) / 100 + 1, 2)
    // from dual connect by level <= {LINES}", four times as fast as through the dialect's
    // functions.
    bulkLines,
    "create table payments (payment_id number(8) constraint pk_payments primary key, "
    "order_id number(8) not null constraint fk_payments_order references orders, "
    "method varchar2(10) not null, amount number(12,2) not null, paid_on date)",
    "insert into payments select level, level, case mod(level, 3) when 0 then 'CARD' when 1 then "
    "'CASH' else 'TRANSFER' end, round(mod(level * 131, 500000) / 100 + 5, 2), date '2019-01-01' "
    "+ trunc((level - 1) / 40) + 1 from dual connect by level <= {ORDERS}",
    "create table shipments (shipment_id number(8) constraint pk_shipments primary key, "
    "order_id number(8) not null constraint fk_shipments_order references orders, "
    "warehouse_id number(4) constraint fk_shipments_warehouse references warehouses, "
    "shipped_on date, carrier varchar2(20))",
    "insert into shipments select level, level * 2, mod(level, 100) + 1, date '2019-01-03' + "
    "trunc((level * 2 - 1) / 40), case mod(level, 4) when 0 then 'Northwind' when 1 then "
    "'Swift' when 2 then 'Parcelo' else 'Cargoline' end from dual connect by level <= {SHIPMENTS}",
    "create table returns (return_id number(6) constraint pk_returns primary key, "
    "order_id number(8) not null constraint fk_returns_order references orders, "
    "reason varchar2(100), returned_on date)",
    "insert into returns select level, level * 20, case mod(level, 3) when 0 then 'Damaged' "
    "when 1 then 'Wrong size' else 'Changed mind' end, date '2019-02-01' + trunc(level / 10) "
    "from dual connect by level <= {RETURNS}",
    "create table calendar (day date constraint pk_calendar primary key, year number(4), "
    "month number(2), weekday varchar2(9))",
    "insert into calendar select date '2019-01-01' + level - 1, to_number(to_char(date "
    "'2019-01-01' + level - 1, 'YYYY')), to_number(to_char(date '2019-01-01' + level - 1, 'MM')), "
    "trim(to_char(date '2019-01-01' + level - 1, 'DAY')) from dual connect by level <= 2557",
    "create table audit_log (log_id number(10) constraint pk_audit_log primary key, "
    "table_name varchar2(30), action varchar2(10), logged_at date, detail varchar2(200))",
    "insert into audit_log select level, 'ORDERS', 'INSERT', date '2019-01-01' + trunc(level / 5), "
    "'order ' || level from dual connect by level <= 1000",
    "create sequence orders_seq start with {NEXT_ORDER}",
    "create sequence audit_log_seq start with 1001",
    "create sequence customers_seq start with 20001",
    // Views and a materialized view's table.
    "create view order_totals as select o.order_id, o.customer_id, o.order_date, "
    "sum(l.quantity * l.unit_price) as total from orders o join order_lines l on l.order_id = "
    "o.order_id group by o.order_id, o.customer_id, o.order_date",
    "create view product_catalogue as select p.product_id, p.sku, p.name, c.name as category, "
    "b.name as brand, p.list_price from products p join categories c on c.category_id = "
    "p.category_id left join brands b on b.brand_id = p.brand_id",
    "create view employee_directory as select e.employee_id, e.first_name || ' ' || e.last_name "
    "as full_name, e.email, j.title, d.name as department from employees e left join jobs j on "
    "j.job_id = e.job_id left join departments d on d.department_id = e.department_id",
    "create table monthly_sales as select to_char(order_date, 'YYYY-MM') as month, count(*) as "
    "orders from orders group by to_char(order_date, 'YYYY-MM')",
    // An object type and stored code.
    "create or replace type address_t as object (street varchar2(60), city varchar2(40), "
    "postcode varchar2(10))",
    "create or replace package retail_api as\n"
    "  function order_total(p_order_id number) return number;\n"
    "  procedure place_order(p_customer_id number, p_product_id number, p_quantity number);\n"
    "  function customer_count(p_segment varchar2) return number;\n"
    "end retail_api;",
    "create or replace package body retail_api as\n"
    "  function order_total(p_order_id number) return number is\n"
    "    v_total number;\n"
    "  begin\n"
    "    select sum(quantity * unit_price) into v_total from order_lines\n"
    "     where order_id = p_order_id;\n"
    "    return v_total;\n"
    "  end order_total;\n"
    "\n"
    "  procedure place_order(p_customer_id number, p_product_id number, p_quantity number) is\n"
    "    v_order_id number;\n"
    "    v_price number;\n"
    "  begin\n"
    "    select orders_seq.nextval into v_order_id from dual;\n"
    "    select list_price into v_price from products where product_id = p_product_id;\n"
    "    insert into orders (order_id, customer_id, order_date, status)\n"
    "      values (v_order_id, p_customer_id, sysdate, 'NEW');\n"
    "    insert into order_lines (order_id, line_no, product_id, quantity, unit_price)\n"
    "      values (v_order_id, 1, p_product_id, p_quantity, v_price);\n"
    "  end place_order;\n"
    "\n"
    "  function customer_count(p_segment varchar2) return number is\n"
    "    n number;\n"
    "  begin\n"
    "    select count(*) into n from customers where segment = p_segment;\n"
    "    return n;\n"
    "  end customer_count;\n"
    "end retail_api;",
    "create or replace package stock_api as\n"
    "  function on_hand(p_product_id number) return number;\n"
    "  procedure restock(p_warehouse_id number, p_product_id number, p_quantity number);\n"
    "end stock_api;",
    "create or replace package body stock_api as\n"
    "  function on_hand(p_product_id number) return number is\n"
    "    n number;\n"
    "  begin\n"
    "    select nvl(sum(quantity), 0) into n from inventory where product_id = p_product_id;\n"
    "    return n;\n"
    "  end on_hand;\n"
    "\n"
    "  procedure restock(p_warehouse_id number, p_product_id number, p_quantity number) is\n"
    "  begin\n"
    "    update inventory set quantity = quantity + p_quantity\n"
    "     where warehouse_id = p_warehouse_id and product_id = p_product_id;\n"
    "    if sql%rowcount = 0 then\n"
    "      insert into inventory values (p_warehouse_id, p_product_id, p_quantity);\n"
    "    end if;\n"
    "  end restock;\n"
    "end stock_api;",
    "create or replace trigger orders_audit after insert or update on orders for each row\n"
    "begin\n"
    "  insert into audit_log values (audit_log_seq.nextval, 'ORDERS',\n"
    "    case when inserting then 'INSERT' else 'UPDATE' end, sysdate, 'order ' || "
    ":new.order_id);\n"
    "end;",
    "create or replace trigger customers_email_biu before insert or update on customers\n"
    "for each row\n"
    "begin\n"
    "  :new.email := lower(:new.email);\n"
    "end;",
    "commit",
};

// The statement with the sales tables' numbers of rows for orders orders put in.
std::string withRowCounts(const char *text, int orders)
{
    // long long keeps the derived counts out of int overflow, since {LINES} is ten times the
    // orders and {NEXT_ORDER} one more than them. With the default 100,000 orders there are
    // 1,000,000 lines. Shipments number 50,000, for orders 2, 4, up to 100,000, and returns number
    // 5,000, for orders 20, 40, up to 100,000. The order sequence starts at 100,001. Because the
    // halving and the twentieth are integer divisions, level * 2 and level * 20 never pass the
    // last order id, so the shipment and return foreign keys hold. For example, 7 orders give
    // {SHIPMENTS} 3 and {RETURNS} 0.
    const std::pair<const char *, long long> counts[]
        = { { "{ORDERS}", orders }, { "{LINES}", 10LL * orders }, { "{SHIPMENTS}", orders / 2 },
              { "{RETURNS}", orders / 20 }, { "{NEXT_ORDER}", orders + 1LL } };
    // Works on a copy, so the list's texts stay untouched and serve every later fill with whatever
    // order count that alias has.
    std::string result = text;
    // Replaces every occurrence of each placeholder, since a text may hold one more than once. The
    // search resumes where the replacement starts. The inserted digits contain no brace, so they
    // never match again and the loop cannot spin on its own output.
    for (const auto &[name, count] : counts)
        for (size_t at = result.find(name); at != std::string::npos; at = result.find(name, at))
            result.replace(at, std::strlen(name), std::to_string(count));
    return result;
}

} // namespace

// A schema that already has the marker table is left alone. Otherwise the whole list runs in the
// session's current schema and everything is committed at the end. An exception from any statement
// leaves the function before the marker is written, so a later call does not take that schema for
// filled.
void ensureShowcaseSchema(Session &session)
{
    // Static, so one mutex is shared by every session of the process. Without it, two sessions on
    // the same schema file could both find no marker and both start filling. The guard lives until
    // the function returns, after the final commit. A session waiting on it therefore checks the
    // marker only once the first fill is committed and visible to its own connection.
    static std::mutex filling; // one filler per process; others wait for it
    std::lock_guard lock(filling);
    // The marker table is created only after every listed statement has run, so its presence means
    // a finished fill. The lookup is in main, which is the file of the session's current schema.
    if (hasTable(session.db(), "main", "QDSI_SHOWCASE"))
        return;
    // The alias's number of orders drives every placeholder count that withRowCounts derives.
    const int orders = session.alias().showcaseOrders;
    // Runs in list order, because each table is created and filled before the tables, views,
    // packages and triggers that refer to it. The list's own "commit" entry runs here as one more
    // statement.
    for (const char *text : statements) {
        // The counted text is built for every entry, including those that hold no placeholder,
        // which come back unchanged.
        const std::string counted = withRowCounts(text, orders);
        // Compares pointers, not text. The list holds the very pointer bulkLines, and only that
        // entry is SQLite SQL rather than the server's dialect.
        if (text == bulkLines) {
            // Passes counted rather than text, so {LINES} has already become a number when SQLite
            // sees the recursive query.
            session.write(counted.c_str());
        } else {
            // A fresh Statement for each text, so no translation or cursor state carries from one
            // listed statement to the next.
            Statement statement;
            // Translates the server's SQL or PL/SQL with this session as context, so names resolve
            // in its current schema and the sequences and tables made by earlier entries are
            // found.
            statement.prepare(counted, &session);
            // Runs the prepared text once on this session, which performs the DDL, inserts or the
            // list's commit it holds.
            statement.execute(session, {}, {}, 1, 0, false, false);
        }
    }
    // The mark that the schema is complete (also kept out of the dictionary by its name).
    session.write("CREATE TABLE main.QDSI_SHOWCASE (FILLED TEXT)");
    // The materialized view over the table the statements made.
    session.write("CREATE TABLE IF NOT EXISTS main.QDSI_MVIEWS (NAME TEXT PRIMARY KEY, "
                  "TABLE_NAME TEXT, QUERY TEXT)");
    // INSERT OR REPLACE on the NAME primary key keeps a single row for MONTHLY_SALES, even if the
    // table already held one. The doubled single quotes are SQL's escape for the quotes inside the
    // stored query. That query repeats the one the monthly_sales table was created from.
    session.write("INSERT OR REPLACE INTO main.QDSI_MVIEWS VALUES ('MONTHLY_SALES', "
                  "'MONTHLY_SALES', 'select to_char(order_date, ''YYYY-MM'') as month, "
                  "count(*) as orders from orders group by to_char(order_date, ''YYYY-MM'')')");
    // Commits what was written after the list's own commit, the marker and the materialized view's
    // entry. This happens while the mutex is still held, so no waiting session can see the list's
    // tables without the marker.
    session.commit();
}

} // namespace qdsi::engine
