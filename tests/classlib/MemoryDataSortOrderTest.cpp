// TMemoryData: the order of a sort over enough records that its first key leaves groups of many
// records, checked against the order worked out here with the locale's collator, on the plain
// dataset and on a descendant that sorts through CompareRecords; and text in the order of the
// locale in force.
#include "MemoryDataFixture.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>
#include <numeric>
#include <optional>
#include <thread>
#include <vector>

namespace qd::test {
namespace {

// One record: QTY (a few values, or none), NAME (repeated, none, empty, differing in case or
// accent only), AMOUNT (repeated, or none) and BIG (a large integer, which no 64-bit image of
// the first key can hold with its "no value").
struct Row {
    std::optional<int> qty;
    std::optional<QString> name;
    std::optional<double> amount;
    qint64 big;
};

std::vector<Row> makeRows(int count)
{
    const QStringList pool = { QStringLiteral("pear"), QStringLiteral("Pear"),
        QStringLiteral("apple"), QStringLiteral("Äpple"), QStringLiteral("äpple"),
        QStringLiteral("éclair"), QStringLiteral("eclair"), QStringLiteral("zebra"),
        QStringLiteral("b"), QStringLiteral("B"), QString() /* empty: no value */ };
    quint32 seed = 7;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    std::vector<Row> rows;
    for (int i = 0; i < count; ++i) {
        Row row;
        const quint32 q = next() % 8;
        if (q != 7)
            row.qty = static_cast<int>(q) - 2; // -2 .. 4, and none
        const quint32 n = next() % static_cast<quint32>(pool.size() + 1);
        if (n < static_cast<quint32>(pool.size())) {
            row.name = pool[static_cast<qsizetype>(n)];
            if (!row.name->isEmpty() && next() % 2)
                *row.name += QString::number(next() % 300); // many values, some repeated
        }
        const quint32 a = next() % 6;
        if (a != 5)
            row.amount = a * 0.5 - 1;
        row.big = (qint64(next() % 3) - 1) * (qint64(1) << 40);
        rows.push_back(row);
    }
    return rows;
}

// Fills ds with the rows; TAG is the creation order.
void fill(TMemoryData &ds, const std::vector<Row> &rows)
{
    ds.FieldDefs().Add(QStringLiteral("QTY"), ftInteger);
    ds.FieldDefs().Add(QStringLiteral("NAME"), ftString, 12);
    ds.FieldDefs().Add(QStringLiteral("AMOUNT"), ftFloat);
    ds.FieldDefs().Add(QStringLiteral("BIG"), ftLargeint);
    ds.FieldDefs().Add(QStringLiteral("TAG"), ftInteger);
    ds.Open();
    for (size_t i = 0; i < rows.size(); ++i) {
        ds.Append();
        if (rows[i].qty)
            ds.FieldByName(QStringLiteral("QTY"))->SetAsInteger(*rows[i].qty);
        if (rows[i].name)
            ds.FieldByName(QStringLiteral("NAME"))->SetAsString(*rows[i].name);
        if (rows[i].amount)
            ds.FieldByName(QStringLiteral("AMOUNT"))->SetAsFloat(*rows[i].amount);
        ds.FieldByName(QStringLiteral("BIG"))->SetAsVariant(Variant(rows[i].big));
        ds.FieldByName(QStringLiteral("TAG"))->SetAsInteger(static_cast<int>(i));
        ds.Post();
    }
}

// -1, 0 or 1; no value (an empty text included) before every value.
template <typename T> int compareOptional(const std::optional<T> &a, const std::optional<T> &b)
{
    if (!a || !b)
        return int(bool(a)) - int(bool(b));
    return *a < *b ? -1 : *b < *a ? 1 : 0;
}

// The TAGs in the order that the keys (Q, N, A, B for QTY, NAME, AMOUNT, BIG) define: each key
// in turn, text in the locale's order, then the creation order; descending turns it all round.
QStringList expectedOrder(
    const std::vector<Row> &rows, const char *keys, bool caseInsensitive, bool descending)
{
    QCollator collator { QLocale() };
    collator.setCaseSensitivity(caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
    auto compareNames = [&](const Row &a, const Row &b) {
        const bool hasA = a.name && !a.name->isEmpty();
        const bool hasB = b.name && !b.name->isEmpty();
        if (!hasA || !hasB)
            return int(hasA) - int(hasB);
        const int c = caseInsensitive
            ? collator.compare(a.name->toCaseFolded(), b.name->toCaseFolded())
            : collator.compare(*a.name, *b.name);
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    };
    std::vector<int> order(rows.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int ia, int ib) {
        const Row &a = rows[size_t(ia)];
        const Row &b = rows[size_t(ib)];
        int c = 0;
        for (const char *k = keys; *k && c == 0; ++k) {
            switch (*k) {
            case 'Q':
                c = compareOptional(a.qty, b.qty);
                break;
            case 'N':
                c = compareNames(a, b);
                break;
            case 'A':
                c = compareOptional(a.amount, b.amount);
                break;
            case 'B':
                c = a.big < b.big ? -1 : a.big > b.big ? 1 : 0;
                break;
            }
        }
        if (c == 0)
            c = ia < ib ? -1 : 1;
        return descending ? c > 0 : c < 0;
    });
    QStringList tags;
    for (const int i : order)
        tags.append(QString::number(i));
    return tags;
}

QString fieldList(const char *keys)
{
    QStringList names;
    for (const char *k = keys; *k; ++k)
        names.append(*k == 'Q' ? QStringLiteral("QTY")
                : *k == 'N'    ? QStringLiteral("NAME")
                : *k == 'A'    ? QStringLiteral("AMOUNT")
                               : QStringLiteral("BIG"));
    return names.join(QLatin1Char(';'));
}

class ThroughCompareRecords : public TMemoryData {
public:
    int CompareRecords(const TMemoryRecord &a, const TMemoryRecord &b) override
    {
        return TMemoryData::CompareRecords(a, b);
    }
};

// Enough records that a text first key is sorted in ranges of its values. Each sort starts from
// the order the one before left, so the records move in long cycles; the current record stays
// current.
TEST(MemoryDataSortOrder, ManyRecordsInTheOrderTheKeysDefine)
{
    const std::vector<Row> rows = makeRows(5000);
    struct Case {
        const char *keys;
        bool caseInsensitive;
        bool descending;
    };
    const Case cases[] = { { "QN", false, false }, { "QN", false, true }, { "QN", true, false },
        { "QNA", false, true }, { "AQ", false, false }, { "Q", false, true },
        { "NQ", false, false }, { "NA", true, true }, { "N", false, true }, { "N", true, false },
        { "BN", false, false }, { "BQ", false, true }, { "QBA", false, false } };
    TMemoryData plain;
    ThroughCompareRecords redefined;
    fill(plain, rows);
    fill(redefined, rows);
    for (TMemoryData *ds : { &plain, static_cast<TMemoryData *>(&redefined) }) {
        const char *which = ds == &plain ? "plain" : "through CompareRecords";
        for (const Case &c : cases) {
            ds->First();
            ds->MoveBy(611);
            const QString current = ds->FieldByName(QStringLiteral("TAG"))->AsString();
            ds->SortByFields(fieldList(c.keys), c.caseInsensitive, c.descending);
            EXPECT_EQ(ds->FieldByName(QStringLiteral("TAG"))->AsString(), current)
                << which << " " << c.keys;
            EXPECT_EQ(column(*ds, QStringLiteral("TAG")),
                expectedOrder(rows, c.keys, c.caseInsensitive, c.descending))
                << which << " " << c.keys << (c.caseInsensitive ? " case-insensitive" : "")
                << (c.descending ? " descending" : "");
        }
        // No key: the creation order.
        ds->SortByFields(QString());
        EXPECT_EQ(column(*ds, QStringLiteral("TAG")), expectedOrder(rows, "", false, false))
            << which;
    }
}

// Text sorts in the order of the locale in force where the sort runs: "ä" after "z" in Swedish,
// beside "a" in German, whether the text is the first key or follows a number key.
TEST(MemoryDataSortOrder, TextInTheLocalesOrder)
{
    struct Case {
        QLocale locale;
        QStringList expected;
    };
    const Case cases[] = {
        { QLocale(QLocale::Swedish, QLocale::Sweden), { "a", "b", "o", "z", "ä", "ö" } },
        { QLocale(QLocale::German, QLocale::Germany), { "a", "ä", "b", "o", "ö", "z" } },
    };
    const QLocale saved;
    for (const Case &c : cases) {
        QLocale::setDefault(c.locale);
        // A thread of its own: the collators a thread has made keep the locale they were made in.
        std::thread([&c] {
            for (const char *keys : { "NAME", "QTY;NAME" }) {
                auto ds = makeItems();
                for (const char *name : { "ö", "z", "a", "ä", "o", "b" })
                    appendItem(*ds, QString::fromUtf8(name), 1);
                ds->SortByFields(QString::fromLatin1(keys));
                EXPECT_EQ(column(*ds, QStringLiteral("NAME")), c.expected)
                    << c.locale.name().toStdString() << " " << keys;
            }
        }).join();
    }
    QLocale::setDefault(saved);
}

} // namespace
} // namespace qd::test
