/*
 * Converts between calendar dates and text, and does the date arithmetic built on them. All
 * arithmetic goes through a signed day count from 1970-01-01 (daysFromCivil and civilFromDays),
 * with the time of day as a fraction of a day. A format model is first cut into Elements by
 * splitModel. formatDateTime then renders each element from a DateTime. parseDateTime instead
 * feeds the elements in turn to a DateTextReader, which consumes the text and settles the deferred
 * fields (12-hour clock, Julian day, day of year) in finish. Bad models or text raise oraError
 * with a code.
 */
#include "sql/DateFormat.h"

#include "sql/Dialect.h"
#include "sql/Lexer.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

namespace qdsi::sql {

namespace {

// Indexed by month - 1 and by dayOfWeek (0 = Sunday); MON and DY use the first three letters, and
// the reader matches these upper-case spellings.
constexpr const char *kMonths[] = { "JANUARY", "FEBRUARY", "MARCH", "APRIL", "MAY", "JUNE", "JULY",
    "AUGUST", "SEPTEMBER", "OCTOBER", "NOVEMBER", "DECEMBER" };
constexpr const char *kDays[]
    = { "SUNDAY", "MONDAY", "TUESDAY", "WEDNESDAY", "THURSDAY", "FRIDAY", "SATURDAY" };

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d)
{
    // Years are counted from March so February's leap day falls last; January and February count
    // in the year before, e.g. 2024-02-10 is handled as the twelfth month of 2023.
    y -= m <= 2;
    // An era is a 400-year cycle of 146097 days; the subtraction makes the division round down for
    // negative years.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Day of the year from March 1; (153 * mp + 2) / 5 sums the month lengths before it, e.g. May
    // (mp = 2) gives (306 + 2) / 5 = 61, March's 31 plus April's 30.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // The constant shifts the count so that 1970-01-01 is day 0.
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// Inverse of daysFromCivil: civilFromDays(0) yields 1970-01-01.
void civilFromDays(int64_t z, int &year, int &month, int &day)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Year within the era, with the leap-day terms removed so the last day of a leap cycle does
    // not spill into the next year.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // Months 1 and 2 belong to the calendar year after the March-based one.
    year = static_cast<int>(y + (month <= 2));
}

int64_t dayNumber(const DateTime &d)
{
    return daysFromCivil(d.year, d.month, d.day);
}

// A format model split into elements; `raw` keeps the element as written (for its case).
struct Element {
    std::string code; // upper-case element name, or empty for literal text
    std::string raw;
};

// Throws on an unterminated quote, on a character that is neither a letter, punctuation nor blank,
// and on letters that start no known code.
std::vector<Element> splitModel(std::string_view model)
{
    // The first code that prefixes the text wins, so each longer code precedes its prefixes: MONTH
    // before MON, HH24 before HH, FF3 before FF.
    static constexpr std::string_view codes[] = { "SYYYY", "YYYY", "YYY", "YY", "Y", "RRRR", "RR",
        "MONTH", "MON", "MM", "MI", "DDD", "DD", "DAY", "DY", "D", "HH24", "HH12", "HH", "SSSSS",
        "SS", "A.M.", "P.M.", "AM", "PM", "Q", "J", "FM", "FX", "FF1", "FF2", "FF3", "FF4", "FF5",
        "FF6", "FF7", "FF8", "FF9", "FF", "X", "IYYY", "IW", "WW", "W", "TH" };
    std::vector<Element> out;
    size_t i = 0;
    while (i < model.size()) {
        const char c = model[i];
        if (c == '"') {
            const size_t close = model.find('"', i + 1);
            if (close == std::string_view::npos)
                throw oraError(1821);
            out.push_back({ "", std::string(model.substr(i + 1, close - i - 1)) });
            i = close + 1;
            continue;
        }
        if (!std::isalpha(static_cast<unsigned char>(c))) {
            if (!std::ispunct(static_cast<unsigned char>(c)) && c != ' ')
                throw oraError(1821);
            out.push_back({ "", std::string(1, c) });
            ++i;
            continue;
        }
        // Five characters is the longest code (SYYYY, SSSSS, MONTH); upper-casing makes codes
        // case-insensitive, while raw keeps the written case.
        const std::string rest = upperCase(model.substr(i, 5));
        bool found = false;
        for (std::string_view code : codes) {
            if (rest.compare(0, code.size(), code) == 0) {
                out.push_back({ std::string(code), std::string(model.substr(i, code.size())) });
                i += code.size();
                found = true;
                break;
            }
        }
        if (!found)
            throw oraError(1821);
        // TH follows a number; the radix character X comes once (XX is no element).
        const Element &last = out.back();
        // TH must follow a coded element other than FM or X, so "DDTH" is accepted and "TH" alone
        // or "'x'TH" is not.
        if (last.code == "TH"
            && (out.size() < 2 || out[out.size() - 2].code.empty()
                || out[out.size() - 2].code == "FM" || out[out.size() - 2].code == "X"))
            throw oraError(1821);
        // A second X right after one is refused.
        if (last.code == "X" && i < model.size() && (model[i] == 'X' || model[i] == 'x'))
            throw oraError(1821);
    }
    return out;
}

// English ordinal suffix of a number: 1st, 2nd, 3rd, 4th, 11th, 12th, 13th, 21st.
std::string ordinalSuffix(int64_t n)
{
    // The sign is ignored.
    n = n < 0 ? -n : n;
    // 11, 12, 13, 111 and the like take "th" despite their last digit.
    if (n % 100 >= 11 && n % 100 <= 13)
        return "th";
    switch (n % 10) {
    case 1:
        return "st";
    case 2:
        return "nd";
    case 3:
        return "rd";
    default:
        return "th";
    }
}

// Month and day names follow the case of the element: MON → JAN, Mon → Jan, mon → jan.
std::string cased(std::string_view name, std::string_view raw)
{
    std::string out(name);
    const bool firstUpper = !raw.empty() && std::isupper(static_cast<unsigned char>(raw[0]));
    const bool secondUpper = raw.size() > 1 && std::isupper(static_cast<unsigned char>(raw[1]));
    for (size_t i = 0; i < out.size(); ++i) {
        // The first letter follows raw[0]; the rest are upper only when raw's first two letters
        // both are, so "mON" gives "jan".
        const bool up = i == 0 ? firstUpper : (firstUpper && secondUpper);
        out[i] = static_cast<char>(up ? std::toupper(static_cast<unsigned char>(out[i]))
                                      : std::tolower(static_cast<unsigned char>(out[i])));
    }
    return out;
}

// fill is the FM state: number(7, 2, false) gives "07" and number(7, 2, true) gives "7". The width
// is a minimum, so a five-digit year prints in full under YYYY.
std::string number(int64_t value, int width, bool fill)
{
    char buf[32];
    if (fill)
        std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(value));
    else
        std::snprintf(buf, sizeof buf, "%0*lld", width, static_cast<long long>(value));
    return buf;
}

// Month and day names are blank-padded to nine characters unless FM is on: "MAY" becomes "MAY"
// plus six blanks.
std::string padded(std::string s, bool fill)
{
    if (!fill)
        s.resize(std::max<size_t>(s.size(), 9), ' ');
    return s;
}

int dayOfWeek(const DateTime &d) // 0 = Sunday
{
    const int64_t n = dayNumber(d);
    // Day 0 (1970-01-01) gives 4, a Thursday; the added 7 keeps the remainder non-negative for
    // days before 1970.
    return static_cast<int>(((n + 4) % 7 + 7) % 7);
}

// The ISO year and week (weeks start on Monday; week 1 holds the year's first Thursday).
void isoWeek(int64_t day, int &year, int &week)
{
    // Day 0 gives 3, a Thursday counted from Monday = 0.
    const int weekday = static_cast<int>(((day + 3) % 7 + 7) % 7); // 0 = Monday
    // The Thursday of the same week decides the ISO year. For 2021-01-01 (a Friday) that Thursday
    // is 2020-12-31, so year 2020 and week 365 / 7 + 1 = 53.
    const int64_t thursday = day - weekday + 3;
    int m = 0, d = 0;
    civilFromDays(thursday, year, m, d);
    week = static_cast<int>((thursday - daysFromCivil(year, 1, 1)) / 7 + 1);
}

// Two-digit year window around the current year: in 2024, 30 gives 2030 and 75 gives 1975; in
// 2060, 30 gives 2130 and 75 gives 2075.
int currentRrCentury(int yy)
{
    const int year = currentDateTime().year;
    const int century = year / 100 * 100;
    const int last = year % 100;
    if (last < 50)
        return yy < 50 ? century + yy : century - 100 + yy;
    return yy < 50 ? century + 100 + yy : century + yy;
}

} // namespace

// Accepts exactly "YYYY-MM-DD" or "YYYY-MM-DD HH:MI:SS" with all digits present; out is written
// only on success, and impossible values such as 2024-02-30 or hour 24 are refused.
bool parseIsoDate(std::string_view t, DateTime &out)
{
    auto digits = [&](size_t at, size_t count, int &value) {
        value = 0;
        for (size_t i = at; i < at + count; ++i) {
            if (i >= t.size() || !std::isdigit(static_cast<unsigned char>(t[i])))
                return false;
            value = value * 10 + (t[i] - '0');
        }
        return true;
    };
    if (t.size() != 19 && t.size() != 10)
        return false;
    DateTime d;
    if (!digits(0, 4, d.year) || t[4] != '-' || !digits(5, 2, d.month) || t[7] != '-'
        || !digits(8, 2, d.day))
        return false;
    if (t.size() == 19
        && (t[10] != ' ' || !digits(11, 2, d.hour) || t[13] != ':' || !digits(14, 2, d.minute)
            || t[16] != ':' || !digits(17, 2, d.second)))
        return false;
    if (d.month < 1 || d.month > 12 || d.day < 1 || d.day > daysInMonth(d.year, d.month)
        || d.hour > 23 || d.minute > 59 || d.second > 59)
        return false;
    out = d;
    return true;
}

bool parseIsoTimestamp(std::string_view t, DateTime &out, bool *fraction)
{
    if (fraction)
        *fraction = false;
    // Texts without a '.' at index 19, and a bare trailing '.', go to parseIsoDate, which accepts
    // only the 10- and 19-character forms.
    if (t.size() <= 20 || t[19] != '.')
        return parseIsoDate(t, out);
    if (t.size() > 29 || !parseIsoDate(t.substr(0, 19), out))
        return false;
    int nanos = 0;
    // One to nine fraction digits are right-padded with zeros, so ".5" gives 500000000
    // nanoseconds; more than nine digits were refused above.
    for (size_t i = 20; i < 29; ++i) {
        const bool digit = i < t.size();
        if (digit && !std::isdigit(static_cast<unsigned char>(t[i])))
            return false;
        nanos = nanos * 10 + (digit ? t[i] - '0' : 0);
    }
    out.nanosecond = nanos;
    if (fraction)
        *fraction = true;
    return true;
}

// Always nine fraction digits, the form parseIsoTimestamp reads back.
std::string timestampText(const DateTime &d)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%09d", d.year, d.month, d.day,
        d.hour, d.minute, d.second, d.nanosecond);
    return buf;
}

// The 19-character form parseIsoDate accepts.
std::string isoText(const DateTime &d)
{
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", d.year, d.month, d.day, d.hour,
        d.minute, d.second);
    return buf;
}

// Local time in whole seconds.
DateTime currentDateTime()
{
    const std::time_t now = std::time(nullptr);
    std::tm tm {};
    localtime_r(&now, &tm);
    return { tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec };
}

int daysInMonth(int year, int month)
{
    static constexpr int days[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    // Gregorian leap rule: 1900 has a 28-day February, 2000 and 2024 a 29-day one.
    if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0))
        return 29;
    return days[(month - 1) % 12];
}

double dateToDays(const DateTime &d)
{
    // Days since 1970-01-01 plus the time as a fraction of a day: 1970-01-02 06:00:00 gives 1.25.
    return static_cast<double>(dayNumber(d)) + (d.hour * 3600 + d.minute * 60 + d.second) / 86400.0;
}

DateTime daysToDate(double days)
{
    const double limit = 4.0e6; // beyond year 9999 either way: clamp instead of overflowing
    days = std::isnan(days) ? 0 : std::fmax(-limit, std::fmin(limit, days));
    // Rounds to the nearest second, then divides rounding down so rest stays within 0 to 86399:
    // -0.25 gives -21600 seconds, whole -1 and rest 64800, i.e. 1969-12-31 18:00:00.
    int64_t seconds = std::llround(days * 86400.0);
    int64_t whole = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
    int64_t rest = seconds - whole * 86400;
    DateTime d;
    civilFromDays(whole, d.year, d.month, d.day);
    d.hour = static_cast<int>(rest / 3600);
    d.minute = static_cast<int>(rest / 60 % 60);
    d.second = static_cast<int>(rest % 60);
    return d;
}

// Keeps the time of day.
DateTime addMonths(const DateTime &date, int64_t months)
{
    // The clamp bounds the month count.
    months = std::max<int64_t>(-200000, std::min<int64_t>(200000, months));
    // Months since year 0 as one index; the division below rounds down so negative indexes still
    // give months 1 to 12.
    int64_t index = static_cast<int64_t>(date.year) * 12 + (date.month - 1) + months;
    DateTime d = date;
    d.year = static_cast<int>(index >= 0 ? index / 12 : -((-index + 11) / 12));
    d.month = static_cast<int>(index - static_cast<int64_t>(d.year) * 12) + 1;
    // The last day of a month maps to the last day of the target month: 2024-01-31 plus one gives
    // 2024-02-29, and 2024-02-29 plus one gives 2024-03-31.
    const bool lastDay = date.day == daysInMonth(date.year, date.month);
    const int dim = daysInMonth(d.year, d.month);
    d.day = lastDay ? dim : std::min(date.day, dim);
    return d;
}

// Whole months when the days match or both are month ends; otherwise the day and time difference
// is counted over a 31-day month, e.g. 2024-03-15 against 2024-01-31 gives 2 + (15 - 31) / 31,
// about 1.484.
double monthsBetween(const DateTime &a, const DateTime &b)
{
    const double months = (a.year - b.year) * 12.0 + (a.month - b.month);
    const bool aLast = a.day == daysInMonth(a.year, a.month);
    const bool bLast = b.day == daysInMonth(b.year, b.month);
    if (a.day == b.day || (aLast && bLast))
        return months;
    const double secondsA = a.hour * 3600 + a.minute * 60 + a.second;
    const double secondsB = b.hour * 3600 + b.minute * 60 + b.second;
    return months + ((a.day - b.day) + (secondsA - secondsB) / 86400.0) / 31.0;
}

// The time is cleared first; each unit then keeps the fields above it. An empty unit truncates to
// the day, and an unknown unit throws.
DateTime truncDate(const DateTime &date, std::string_view unitText)
{
    const std::string unit = upperCase(unitText);
    DateTime d = date;
    d.hour = d.minute = d.second = 0;
    if (unit.empty() || unit == "DD" || unit == "DDD" || unit == "J")
        return d;
    if (unit == "MM" || unit == "MON" || unit == "MONTH" || unit == "RM") {
        d.day = 1;
        return d;
    }
    if (unit == "YYYY" || unit == "YYY" || unit == "YY" || unit == "Y" || unit == "YEAR"
        || unit == "SYYYY" || unit == "SYEAR" || unit == "RR" || unit == "RRRR") {
        d.day = 1, d.month = 1;
        return d;
    }
    if (unit == "Q") {
        // The first month of the quarter: August (8) gives July (7).
        d.day = 1, d.month = (d.month - 1) / 3 * 3 + 1;
        return d;
    }
    if (unit == "HH" || unit == "HH12" || unit == "HH24") {
        d.hour = date.hour;
        return d;
    }
    if (unit == "MI") {
        d.hour = date.hour, d.minute = date.minute;
        return d;
    }
    // Back to the Sunday on or before the date.
    if (unit == "D" || unit == "DY" || unit == "DAY")
        return daysToDate(dateToDays(d) - dayOfWeek(d));
    if (unit == "IW") // the Monday of the ISO week
        return daysToDate(dateToDays(d) - (dayOfWeek(d) + 6) % 7);
    if (unit == "WW") // the weekday of January 1st that starts each week of the year
        return daysToDate(dateToDays(d) - (dayNumber(d) - daysFromCivil(d.year, 1, 1)) % 7);
    // Weeks of the month start on days 1, 8, 15, 22 and 29.
    if (unit == "W")
        return daysToDate(dateToDays(d) - (d.day - 1) % 7);
    if (unit == "IYYY") {
        int year = 0, week = 0;
        isoWeek(dayNumber(d), year, week);
        // The Monday on or before January 4 of the ISO year is the first day of ISO week 1.
        const int64_t jan4 = daysFromCivil(year, 1, 4);
        const int weekday = static_cast<int>(((jan4 + 3) % 7 + 7) % 7);
        return daysToDate(static_cast<double>(jan4 - weekday));
    }
    throw oraError(1821);
}

// low is the truncated date and high the start of the next unit; the date rounds up once it
// reaches the middle of the unit.
DateTime roundDate(const DateTime &date, std::string_view unitText)
{
    const std::string unit = upperCase(unitText);
    const DateTime low = truncDate(date, unit);
    DateTime high = low;
    bool up = false;
    if (unit.empty() || unit == "DD" || unit == "DDD" || unit == "J") {
        high = daysToDate(dateToDays(low) + 1);
        // Noon and later round to the next day.
        up = date.hour >= 12;
    } else if (unit == "MM" || unit == "MON" || unit == "MONTH" || unit == "RM") {
        high = addMonths(low, 1);
        // From the 16th on: 2024-02-16 rounds to 2024-03-01.
        up = date.day >= 16;
    } else if (unit == "Q") {
        high = addMonths(low, 3);
        // The third month of a quarter, or its second from the 16th, rounds up: 2024-05-16 rounds
        // to 2024-07-01.
        up = date.month - low.month > 1 || (date.month - low.month == 1 && date.day >= 16);
    } else if (unit == "HH" || unit == "HH12" || unit == "HH24") {
        high = daysToDate(dateToDays(low) + 1.0 / 24);
        up = date.minute >= 30;
    } else if (unit == "MI") {
        high = daysToDate(dateToDays(low) + 1.0 / 1440);
        up = date.second >= 30;
    } else if (unit == "D" || unit == "DY" || unit == "DAY" || unit == "IW" || unit == "WW"
        || unit == "W") {
        high = daysToDate(dateToDays(low) + 7);
        // Half a week, 3.5 days after the truncated start.
        up = dateToDays(date) - dateToDays(low) >= 3.5;
    } else { // years
        high = addMonths(low, 12);
        // July onward rounds to the next January 1.
        up = date.month >= 7;
    }
    return up ? high : low;
}

std::string formatDateTime(const DateTime &d, std::string_view model, bool fractions)
{
    std::string out;
    bool fill = false; // FM: no padding, no leading zeros
    // 0 and 12 both print as 12.
    const int hour12 = d.hour % 12 == 0 ? 12 : d.hour % 12;
    int isoYear = 0, isoWeekNumber = 0;
    // Computed once, for IW and IYYY elements anywhere in the model.
    isoWeek(dayNumber(d), isoYear, isoWeekNumber);
    int64_t lastNumber = 0; // the value of the last numeric element, for TH
    for (const Element &e : splitModel(model)) {
        const std::string &c = e.code;
        // The suffix takes the case of TH's first letter: day 22 with "DDTH" gives "22ND", with
        // "DDth" gives "22nd".
        if (c == "TH") {
            const std::string suffix = ordinalSuffix(lastNumber);
            const bool upper = std::isupper(static_cast<unsigned char>(e.raw[0]));
            out += upper ? upperCase(suffix) : suffix;
            continue;
        }
        // Coded elements with no number, and literals, keep the previous value, so TH after MON
        // repeats the suffix of the number before it; the WW and W outputs below print the value
        // set here.
        lastNumber = c == "YYYY" || c == "RRRR" || c == "SYYYY" ? d.year
            : c == "YYY"                                        ? d.year % 1000
            : c == "YY" || c == "RR"                            ? d.year % 100
            : c == "Y"                                          ? d.year % 10
            : c == "MM"                                         ? d.month
            : c == "DD"                                         ? d.day
            : c == "DDD"               ? dayNumber(d) - daysFromCivil(d.year, 1, 1) + 1
            : c == "D"                 ? dayOfWeek(d) + 1
            : c == "HH" || c == "HH12" ? hour12
            : c == "HH24"              ? d.hour
            : c == "MI"                ? d.minute
            : c == "SS"                ? d.second
            : c == "Q"                 ? (d.month - 1) / 3 + 1
            : c == "J"                 ? dayNumber(d) + 2440588
            : c == "IW"                ? isoWeekNumber
            : c == "IYYY"              ? isoYear
            : c == "WW"                ? (dayNumber(d) - daysFromCivil(d.year, 1, 1)) / 7 + 1
            : c == "W"                 ? (d.day - 1) / 7 + 1
                                       : lastNumber;
        if (c.empty())
            out += e.raw;
        else if (c == "FM")
            fill = !fill;
        else if (c == "FX")
            continue;
        else if (c == "YYYY" || c == "RRRR" || c == "SYYYY")
            out += number(d.year, 4, fill);
        else if (c == "YYY")
            out += number(d.year % 1000, 3, fill);
        else if (c == "YY" || c == "RR")
            out += number(d.year % 100, 2, fill);
        else if (c == "Y")
            out += number(d.year % 10, 1, fill);
        else if (c == "MM")
            out += number(d.month, 2, fill);
        else if (c == "MON")
            out += cased(std::string_view(kMonths[d.month - 1]).substr(0, 3), e.raw);
        else if (c == "MONTH")
            out += padded(cased(kMonths[d.month - 1], e.raw), fill);
        else if (c == "DD")
            out += number(d.day, 2, fill);
        else if (c == "DDD")
            out += number(dayNumber(d) - daysFromCivil(d.year, 1, 1) + 1, 3, fill);
        else if (c == "D")
            out += number(dayOfWeek(d) + 1, 1, fill);
        else if (c == "DY")
            out += cased(std::string_view(kDays[dayOfWeek(d)]).substr(0, 3), e.raw);
        else if (c == "DAY")
            out += padded(cased(kDays[dayOfWeek(d)], e.raw), fill);
        else if (c == "HH" || c == "HH12")
            out += number(hour12, 2, fill);
        else if (c == "HH24")
            out += number(d.hour, 2, fill);
        else if (c == "MI")
            out += number(d.minute, 2, fill);
        else if (c == "SS")
            out += number(d.second, 2, fill);
        else if (c == "SSSSS")
            out += number(d.hour * 3600 + d.minute * 60 + d.second, 5, fill);
        else if (c == "AM" || c == "PM")
            out += cased(d.hour < 12 ? "AM" : "PM", e.raw);
        else if (c == "A.M." || c == "P.M.")
            out += cased(d.hour < 12 ? "A.M." : "P.M.", e.raw);
        else if (c == "Q")
            out += number((d.month - 1) / 3 + 1, 1, fill);
        else if (c == "J")
            out += number(dayNumber(d) + 2440588, 7, fill);
        else if (c == "X")
            out += '.';
        else if (c == "IW")
            out += number(isoWeekNumber, 2, fill);
        else if (c == "IYYY")
            out += number(isoYear, 4, fill);
        else if (c == "WW")
            out += number(lastNumber, 2, fill);
        else if (c == "W")
            out += number(lastNumber, 1, fill);
        else if (c.rfind("FF", 0) == 0) {
            // Fraction elements are allowed only when the caller asks for timestamps.
            if (!fractions)
                throw oraError(1821);
            const std::string digits = number(d.nanosecond, 9, false);
            // FFn keeps the first n of nine digits: 123456789 nanoseconds under FF3 gives "123";
            // plain FF gives all nine.
            out += digits.substr(0, c.size() == 3 ? static_cast<size_t>(c[2] - '0') : 9);
        }
    }
    return out;
}

namespace {

// Reads a date text element by element of its format model. Elements set the fields they name;
// the hour of a 12-hour clock, the meridian, a Julian day and a day of the year are kept aside
// and resolved once the whole text is read.
class DateTextReader {
public:
    // Fields the text never names take the current year and month and day 1.
    DateTextReader(std::string_view text, bool fractions)
        : m_text(text)
        , m_fractions(fractions)
        , m_now(currentDateTime())
    {
        m_date.year = m_now.year, m_date.month = m_now.month, m_date.day = 1;
    }

    // False once the text is used up: the elements it stops short of keep their defaults.
    bool read(const Element &e)
    {
        // Once the text runs out, read returns false and parseDateTime stops feeding elements.
        if (atEnd())
            return false;
        const std::string &c = e.code;
        if (c.empty())
            readLiteral(e.raw);
        else if (!readYear(c) && !readMonthOrDay(c) && !readTime(c))
            readOther(c);
        return true;
    }

    DateTime finish();

private:
    bool atEnd() const { return m_pos >= m_text.size(); }

    void skipSpaces()
    {
        while (!atEnd() && std::isspace(static_cast<unsigned char>(m_text[m_pos])))
            ++m_pos;
    }

    // Up to maxDigits digits after blanks; `count` receives how many there were.
    int64_t readNumber(size_t maxDigits, size_t *count = nullptr)
    {
        // Leading blanks are skipped. Reaching the end here, or finding no digit, throws.
        skipSpaces();
        if (atEnd())
            throw oraError(1840);
        size_t n = 0;
        int64_t value = 0;
        // Stopping at maxDigits lets fields run together: "20240515" under YYYYMMDD reads 2024, 05
        // and 15.
        while (
            n < maxDigits && !atEnd() && std::isdigit(static_cast<unsigned char>(m_text[m_pos]))) {
            value = value * 10 + (m_text[m_pos] - '0');
            ++m_pos, ++n;
        }
        if (n == 0)
            throw oraError(1858);
        if (count)
            *count = n;
        return value;
    }

    // A number of up to maxDigits digits between low and high, else ORA-`error`.
    int readRanged(size_t maxDigits, int64_t low, int64_t high, int error)
    {
        const int64_t v = readNumber(maxDigits);
        if (v < low || v > high)
            throw oraError(error);
        return static_cast<int>(v);
    }

    bool matchWord(std::string_view word)
    {
        // Case-insensitive; near the end of the text the substring is shorter than word, so the
        // match fails.
        const std::string have = upperCase(m_text.substr(m_pos, word.size()));
        if (have != word)
            return false;
        m_pos += word.size();
        return true;
    }

    void readLiteral(const std::string &raw)
    {
        // Quoted text and multi-character literals must appear as written, ignoring case.
        const bool punctuation = raw.size() == 1
            && (std::ispunct(static_cast<unsigned char>(raw[0])) || raw[0] == ' ');
        if (!punctuation) {
            if (!matchWord(upperCase(raw)))
                throw oraError(1861);
            return;
        }
        // Any run of punctuation and blanks in the text matches model punctuation.
        while (!atEnd()
            && (std::ispunct(static_cast<unsigned char>(m_text[m_pos]))
                || std::isspace(static_cast<unsigned char>(m_text[m_pos]))))
            ++m_pos;
    }

    // Each reader returns false for codes it does not handle, so read tries the next one.
    bool readYear(const std::string &c)
    {
        if (c == "YYYY" || c == "SYYYY") {
            m_date.year = static_cast<int>(readNumber(4));
        } else if (c == "RRRR" || c == "RR") {
            size_t n = 0;
            const int v = static_cast<int>(readNumber(4, &n));
            // One or two digits go through the RR window; three or four are taken as the year
            // itself.
            m_date.year = n <= 2 ? currentRrCentury(v) : v;
        } else if (c == "YYY") {
            m_date.year = m_now.year / 1000 * 1000 + static_cast<int>(readNumber(3));
        } else if (c == "YY") {
            // Unlike RR, YY keeps the current century: in 2024, "99" gives 2099.
            m_date.year = m_now.year / 100 * 100 + static_cast<int>(readNumber(2));
        } else if (c == "Y") {
            m_date.year = m_now.year / 10 * 10 + static_cast<int>(readNumber(1));
        } else {
            return false;
        }
        return true;
    }

    bool readMonthOrDay(const std::string &c)
    {
        if (c == "MM") {
            m_date.month = readRanged(2, 1, 12, 1843);
        } else if (c == "MON" || c == "MONTH") {
            m_date.month = readMonthName();
        } else if (c == "DD") {
            m_date.day = readRanged(2, 1, 31, 1847);
        } else if (c == "DDD") {
            // A day of the year, kept negative until the year is known.
            m_date.month = 1, m_date.day = -readRanged(3, 1, 366, 1847);
        } else if (c == "D") {
            // The weekday number is range-checked and discarded; it does not move the date.
            readRanged(1, 1, 7, 1846);
        } else if (c == "DY" || c == "DAY") {
            skipSpaces();
            bool found = false;
            // Full names and three-letter forms are tried day by day; the name is checked, not
            // used.
            for (int k = 0; k < 7 && !found; ++k)
                found = matchWord(kDays[k]) || matchWord(std::string_view(kDays[k]).substr(0, 3));
            if (!found)
                throw oraError(1846);
        } else {
            return false;
        }
        return true;
    }

    // A month's full name, else its first three letters; 1 to 12.
    int readMonthName()
    {
        skipSpaces();
        // Full names are tried before abbreviations so "MARCH" is consumed whole rather than as
        // "MAR" leaving "CH".
        for (int m = 0; m < 12; ++m)
            if (matchWord(kMonths[m]))
                return m + 1;
        for (int m = 0; m < 12; ++m)
            if (matchWord(std::string_view(kMonths[m]).substr(0, 3)))
                return m + 1;
        throw oraError(1843);
    }

    bool readTime(const std::string &c)
    {
        if (c == "HH" || c == "HH12") {
            // Kept apart until finish knows the meridian.
            m_hour12 = readRanged(2, 1, 12, 1849);
        } else if (c == "HH24") {
            m_date.hour = readRanged(2, 0, 23, 1850);
        } else if (c == "MI") {
            m_date.minute = readRanged(2, 0, 59, 1851);
        } else if (c == "SS") {
            m_date.second = readRanged(2, 0, 59, 1852);
        } else if (c == "SSSSS") {
            const int v = readRanged(5, 0, 86399, 1852);
            // Seconds past midnight: 3661 gives 01:01:01.
            m_date.hour = v / 3600, m_date.minute = v / 60 % 60, m_date.second = v % 60;
        } else if (c == "AM" || c == "PM" || c == "A.M." || c == "P.M.") {
            skipSpaces();
            // The dotted forms are tried first so "A.M." is not partly read as something else.
            if (matchWord("A.M.") || matchWord("AM"))
                m_meridian = 0;
            else if (matchWord("P.M.") || matchWord("PM"))
                m_meridian = 1;
            else
                throw oraError(1855);
        } else if (c.rfind("FF", 0) == 0) {
            if (!m_fractions)
                throw oraError(1821);
            size_t n = 0;
            // FFn reads at most n digits, plain FF at most nine.
            const size_t most = c.size() == 3 ? static_cast<size_t>(c[2] - '0') : 9;
            int64_t v = readNumber(most, &n);
            // Scales to nanoseconds: "5" gives 500000000.
            for (; n < 9; ++n)
                v *= 10;
            m_date.nanosecond = static_cast<int>(v);
        } else {
            return false;
        }
        return true;
    }

    void readOther(const std::string &c)
    {
        if (c == "Q") {
            // A quarter digit is read and ignored.
            readNumber(1);
        } else if (c == "J") {
            m_julian = readNumber(7);
        } else if (c == "X") {
            // The radix element accepts either '.' or ','.
            if (m_text[m_pos] != '.' && m_text[m_pos] != ',')
                throw oraError(1861);
            ++m_pos;
        }
        // FM and FX change nothing in reading.
    }

    std::string_view m_text;
    bool m_fractions;
    DateTime m_now;
    DateTime m_date;
    size_t m_pos = 0;
    // -1 means not given, as for the two fields below.
    int m_hour12 = -1;
    int m_meridian = -1; // 0 AM, 1 PM
    int64_t m_julian = -1;
};

// Runs after the last element, or after the text ran out.
DateTime DateTextReader::finish()
{
    skipSpaces();
    // Anything but blanks left over is an error.
    if (!atEnd())
        throw oraError(1830);
    DateTime &d = m_date;
    if (d.year < 1 || d.year > 9999)
        throw oraError(1841);
    if (m_hour12 >= 0)
        d.hour = m_hour12 % 12 + (m_meridian == 1 ? 12 : 0);
    if (m_julian >= 0) {
        // A Julian day replaces year, month and day, shifted by the same 2440588 that
        // formatDateTime adds.
        const DateTime j = daysToDate(static_cast<double>(m_julian - 2440588));
        d.year = j.year, d.month = j.month, d.day = j.day;
    } else if (d.day < 0) {
        // A DDD value beyond 365 is refused outside leap years.
        const int yearDays = daysInMonth(d.year, 2) == 29 ? 366 : 365;
        if (-d.day > yearDays)
            throw oraError(1847);
        // Day d of the year is January 1 plus d - 1 days: 60 in 2024 gives February 29.
        const DateTime j = daysToDate(static_cast<double>(daysFromCivil(d.year, 1, 1) - d.day - 1));
        d.month = j.month, d.day = j.day;
    }
    if (d.day > daysInMonth(d.year, d.month))
        throw oraError(1839); // date not valid for month specified (31-FEB)
    return d;
}

} // namespace

// Elements after the end of the text are skipped, so "2024-05" under "YYYY-MM-DD" gives 2024-05-01
// with the time left at its defaults.
DateTime parseDateTime(std::string_view text, std::string_view model, bool fractions)
{
    DateTextReader reader(text, fractions);
    for (const Element &e : splitModel(model))
        if (!reader.read(e))
            break;
    return reader.finish();
}

// Renders a date given as ISO text in a format model; text that is not ISO date form throws.
std::string formatDate(std::string_view isoDate, std::string_view formatModel)
{
    DateTime d;
    if (!parseIsoDate(isoDate, d))
        throw oraError(1861);
    return formatDateTime(d, formatModel);
}

// Reads text under a format model and returns it as 19-character ISO text.
std::string parseDate(std::string_view text, std::string_view formatModel)
{
    return isoText(parseDateTime(text, formatModel));
}

} // namespace qdsi::sql
