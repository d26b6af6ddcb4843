// The text the stand-in keeps TIMESTAMP values in, read back on every fetch: what reads, to what
// value, and what is refused.
#include "oci/DateTimeDescriptor.h"
#include "sql/DateFormat.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <regex>
#include <string>

using namespace qdsi::oci;

namespace {

struct Parts {
    int year, month, day, hour, minute, second;
    ub4 nanoseconds;
    int zoneMinutes;
    bool operator==(const Parts &) const = default;
};

std::optional<Parts> read(const std::string &text)
{
    DateTimeDescriptor value(OCI_DTYPE_TIMESTAMP_TZ);
    if (!fromStoredText(text, value))
        return std::nullopt;
    EXPECT_TRUE(value.set) << text;
    return Parts { value.year, value.month, value.day, value.hour, value.minute, value.second,
        value.nanoseconds, value.zoneMinutes };
}

// The stored forms written as a pattern: a reference for which texts read and to what parts.
std::optional<Parts> readByPattern(const std::string &text)
{
    static const std::regex form(R"(\s*(-?\d{1,4})-(\d{1,2})-(\d{1,2}))"
                                 R"((?:[ T](\d{1,2}):(\d{1,2}):(\d{1,2})(?:[.,](\d{1,9}))?)?)"
                                 R"(\s*(?:([+-])(\d{1,2}):(\d{2}))?\s*)");
    std::smatch m;
    if (!std::regex_match(text, m, form))
        return std::nullopt;
    Parts p { std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]), 0, 0, 0, 0, 0 };
    if (m[4].matched)
        p.hour = std::stoi(m[4]), p.minute = std::stoi(m[5]), p.second = std::stoi(m[6]);
    if (m[7].matched) {
        std::string digits = m[7];
        digits.resize(9, '0');
        p.nanoseconds = ub4(std::stoul(digits));
    }
    if (m[8].matched)
        p.zoneMinutes = (std::stoi(m[9]) * 60 + std::stoi(m[10])) * (m[8] == "-" ? -1 : 1);
    if (p.month < 1 || p.month > 12 || p.day < 1 || p.day > qdsi::sql::daysInMonth(p.year, p.month)
        || p.hour > 23 || p.minute > 59 || p.second > 59)
        return std::nullopt;
    return p;
}

} // namespace

TEST(TimestampText, StoredTextReadsToItsPartsOrIsRefused)
{
    struct Case {
        const char *text;
        std::optional<Parts> parts;
    };
    const Case cases[] = {
        { "2024-02-29 13:05:59.123456789 +05:30",
            Parts { 2024, 2, 29, 13, 5, 59, 123456789, 330 } },
        { "2024-02-29T13:05:59,5", Parts { 2024, 2, 29, 13, 5, 59, 500000000, 0 } },
        { " \t1999-1-2 3:4:5 -9:00 \r\n", Parts { 1999, 1, 2, 3, 4, 5, 0, -540 } },
        { "-4712-01-01", Parts { -4712, 1, 1, 0, 0, 0, 0, 0 } },
        { "2024-01-01 +01:00", Parts { 2024, 1, 1, 0, 0, 0, 0, 60 } },
        { "2024-01-01+01:00", Parts { 2024, 1, 1, 0, 0, 0, 0, 60 } },
        { "2024-01-01 10:00:00.", std::nullopt }, // a radix with no digits
        { "2024-01-01 10:00:00.1234567890", std::nullopt }, // ten digits of fraction
        { "2024-01-01 10:00", std::nullopt },
        { "2024-01-01 100:00:00", std::nullopt },
        { "2024-01-01T", std::nullopt },
        { "2024-01-01 +1:000", std::nullopt },
        { "2024-01-01 +01:0", std::nullopt },
        { "12024-01-01", std::nullopt },
        { "--2024-01-01", std::nullopt },
        { "2023-02-29", std::nullopt },
        { "2024-01-01 24:00:00", std::nullopt },
        { "2024-01-01 x", std::nullopt },
        { "", std::nullopt },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(read(c.text), c.parts);
        EXPECT_EQ(readByPattern(c.text), c.parts); // the table describes the forms rightly
    }
    // A NUL inside the text is not white space and does not end it.
    EXPECT_FALSE(read(std::string("2024-01-01\0", 11)));
}

// Texts made of the forms' own characters, at random: the reader reads exactly those the
// pattern matches, to the same parts.
TEST(TimestampText, ReadsWhatTheStoredFormsDescribeAndNothingElse)
{
    std::mt19937 random(20261214);
    const std::string pieces[] = { "0", "1", "2", "9", "12", "2024", "-", "+", ":", " ", "T", ".",
        ",", "\t", "05", "31", "x" };
    int read_ = 0;
    for (int i = 0; i < 200000; ++i) {
        std::string text;
        // Most texts start from a whole stored value, so that both outcomes are common.
        if (random() % 2)
            text = "2024-02-29 13:05:59.5 +01:00";
        const int edits = 1 + int(random() % 4);
        for (int e = 0; e < edits; ++e) {
            const std::string &piece = pieces[random() % std::size(pieces)];
            const size_t at = text.empty() ? 0 : random() % (text.size() + 1);
            if (random() % 3 == 0 && !text.empty())
                text.erase(at == text.size() ? at - 1 : at, 1);
            else
                text.insert(at, piece);
        }
        const std::optional<Parts> expected = readByPattern(text);
        ASSERT_EQ(read(text), expected) << '"' << text << '"';
        read_ += expected.has_value();
    }
    EXPECT_GT(read_, 1000); // the texts were not all refused
}
