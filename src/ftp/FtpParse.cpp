#include "ftp/FtpParse.h"

#include "ftp/FtpUtils.h"

#include <QDate>

namespace qd {

namespace {

// The first fields of a line as GetListingField reads them, cut once: field i is the text
// before the i-th run of spaces, so a field without a space after it (the last) reads as empty.
class ListingFields {
public:
    static constexpr int Max = 10; // the rules read up to field 7

    explicit ListingFields(QStringView line)
    {
        qsizetype pos = 0;
        while (m_count < Max) {
            const qsizetype space = line.indexOf(QLatin1Char(' '), pos);
            if (space < 0)
                break;
            m_fields[m_count++] = line.mid(pos, space - pos);
            pos = space;
            while (pos < line.size() && line[pos] == QLatin1Char(' '))
                ++pos;
        }
    }

    QStringView operator[](int index) const
    {
        return index >= 0 && index < m_count ? m_fields[index] : QStringView();
    }

private:
    QStringView m_fields[Max];
    int m_count = 0;
};

bool isBlankOrControl(QChar c)
{
    return c.unicode() <= ' ' || c.unicode() == 0x7f;
}

// Blanks and controls before a name are the listing's, blanks after it too; a control
// character at its end (a CR of a name "a\r") is the name's own and stays, so that such a name
// is left out as unusable instead of passing for another file's.
QStringView trimBlanksAndControls(QStringView text)
{
    while (!text.isEmpty() && isBlankOrControl(text.front()))
        text = text.mid(1);
    while (!text.isEmpty() && (text.back() == QLatin1Char(' ') || text.back() == QLatin1Char('\t')))
        text.chop(1);
    return text;
}

// The text after the first space that follows skipCount fields (each field with the run of spaces
// after it), trimmed; empty when the fields run out.
QStringView nameAfterFields(QStringView line, int skipCount)
{
    qsizetype pos = 0;
    for (int i = 0; i < skipCount; ++i) {
        const qsizetype space = line.indexOf(QLatin1Char(' '), pos);
        if (space < 0)
            return {};
        pos = space;
        while (pos < line.size() && line[pos] == QLatin1Char(' '))
            ++pos;
    }
    const qsizetype space = line.indexOf(QLatin1Char(' '), pos);
    if (space < 0)
        return {};
    return trimBlanksAndControls(line.mid(space));
}

bool allDigits(QStringView text);
bool isClockTime(QStringView text, int &hour, int &minute);

QString joinedDate(QStringView a, QStringView b, QStringView c = {}, bool three = false)
{
    QString text;
    text.reserve(a.size() + b.size() + c.size() + 2);
    text.append(a).append(QLatin1Char(' ')).append(b);
    if (three)
        text.append(QLatin1Char(' ')).append(c);
    return ListingDate(text);
}

// A VMS date "29-JAN-1996" with its time "03:33:12" (seconds and hundredths optional; a line
// may end after the date); empty for anything else, and for a day, month or time that no
// calendar or clock has.
QString vmsDate(QStringView date, QStringView time)
{
    static const char *const months[]
        = { "JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC" };
    const qsizetype firstDash = date.indexOf(QLatin1Char('-'));
    if (firstDash < 1 || firstDash > 2 || date.size() != firstDash + 9
        || date[firstDash + 4] != QLatin1Char('-'))
        return {};
    const QStringView monthName = date.mid(firstDash + 1, 3);
    int month = 0;
    for (int i = 0; i < 12 && !month; ++i)
        if (monthName.compare(QLatin1String(months[i]), Qt::CaseInsensitive) == 0)
            month = i + 1;
    const QStringView dayText = date.left(firstDash), yearText = date.mid(firstDash + 5);
    if (!month || !allDigits(dayText) || !allDigits(yearText)
        || !QDate(yearText.toInt(), month, dayText.toInt()).isValid())
        return {};
    int hour = 0, minute = 0;
    if (time.contains(QLatin1Char(':'))) {
        // "hh:mm", then ":ss" and ".cc" as the server has them; a line without a time (the
        // owner follows the date) is dated at midnight.
        const qsizetype secondColon = time.indexOf(QLatin1Char(':'), 3);
        const QStringView clock = secondColon > 0 ? time.left(secondColon) : time;
        if (!isClockTime(clock, hour, minute))
            return {};
    }
    return ListingDateText(
        QString::number(month), QString::number(dayText.toInt()), yearText, hour, minute);
}

// Where the link part of a line starts: " -> " as listings print it, so that a name holding "->"
// stays whole, else the first "->".
qsizetype linkArrow(QStringView line)
{
    const qsizetype spaced = line.indexOf(QLatin1String(" -> "));
    return spaced >= 0 ? spaced + 1 : line.indexOf(QLatin1String("->"));
}

// Sets the link part and, for a link, whether it leads to a folder.
void applyLink(QStringView line, qsizetype arrow, FtpListingEntry &entry)
{
    entry.SymbolLink = arrow >= 0 ? line.mid(arrow).toString() : QString();
    if (!entry.SymbolLink.isEmpty())
        entry.IsDir = LinkTargetIsFolder(entry.SymbolLink);
}

bool holdsLineBreakOrNul(const QString &text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == '\r' || u == '\n' || u == 0)
            return true;
    }
    return false;
}

// An entry fit to show, cache and turn into a local file name.
bool acceptable(const FtpListingEntry &entry)
{
    const QString &name = entry.Name;
    if (name.isEmpty() || name.size() > FtpListingParser::MaxNameLength)
        return false;
    if (!entry.IsDir && (name == QLatin1String(".") || name == QLatin1String("..")))
        return false;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7f || u == '/')
            return false;
    }
    for (const QString *text : { &entry.Size, &entry.DateTime, &entry.SymbolLink, &entry.Attrib,
             &entry.Owner, &entry.Group }) {
        if (holdsLineBreakOrNul(*text))
            return false;
    }
    return true;
}

// An attribute text of 11 characters ending in "+" (an ACL) or "." (a security label) is the
// usual ten plus a mark.
qsizetype attributeLength(QStringView attrib)
{
    if (attrib.size() == 11
        && (attrib.back() == QLatin1Char('+') || attrib.back() == QLatin1Char('.')))
        return 10;
    return attrib.size();
}

// The next blank-separated token from pos on; pos ends after it.
QStringView nextToken(QStringView line, qsizetype &pos)
{
    while (pos < line.size() && line[pos] == QLatin1Char(' '))
        ++pos;
    const qsizetype start = pos;
    while (pos < line.size() && line[pos] != QLatin1Char(' '))
        ++pos;
    return line.mid(start, pos - start);
}

bool allDigits(QStringView text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

bool isClockTime(QStringView text, int &hour, int &minute)
{
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    if (colon < 1 || colon > 2 || text.size() != colon + 3 || !allDigits(text.left(colon))
        || !allDigits(text.mid(colon + 1)))
        return false;
    hour = text.left(colon).toInt();
    minute = text.mid(colon + 1).toInt();
    return hour <= 23 && minute <= 59;
}

// The month number of "Jan" to "Dec" (any case); 0 for anything else.
int monthNumber(QStringView text)
{
    static const char *const months[]
        = { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
    if (text.size() != 3)
        return 0;
    for (int i = 0; i < 12; ++i)
        if (text.compare(QLatin1String(months[i]), Qt::CaseInsensitive) == 0)
            return i + 1;
    return 0;
}

bool isMonthName(QStringView text)
{
    return monthNumber(text) != 0;
}

// "Jul  4 2019" or "Jul  4 10:59": a month name, a day that month has (29 February with a year
// only in a leap year; without one, in any) and a four-digit year or a time of day.
bool plausibleMonthDate(QStringView month, QStringView day, QStringView yearOrTime)
{
    const int number = monthNumber(month);
    if (!number || !allDigits(day) || day.size() > 2)
        return false;
    int hour = 0, minute = 0;
    const bool year = yearOrTime.size() == 4 && allDigits(yearOrTime);
    if (!year && !isClockTime(yearOrTime, hour, minute))
        return false;
    return QDate(year ? yearOrTime.toInt() : 2000, number, day.toInt()).isValid();
}

// "10:59": one or two digits, a colon, two digits (whatever their values).
bool clockShape(QStringView text)
{
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    return colon >= 1 && colon <= 2 && text.size() == colon + 3 && allDigits(text.left(colon))
        && allDigits(text.mid(colon + 1));
}

// "Jul  4 2019", "Jul  4 10:59" (the month, its day, a year or a time) or "2019-07-04 11:20" at
// token i; the date's text and the last token it takes. A date of that shape that no calendar
// has (day 32, month 13, hour 25, year "209") still marks where the name starts, but its text is
// empty: it is not shown as a date.
bool dateAt(const QList<QStringView> &tokens, qsizetype i, QString &date, qsizetype &last)
{
    int hour = 0, minute = 0;
    if (isMonthName(tokens[i]) && i + 2 < tokens.size()) {
        const QStringView day = tokens[i + 1], yearOrTime = tokens[i + 2];
        if (!allDigits(day) || day.size() > 2
            || !((allDigits(yearOrTime) && yearOrTime.size() <= 4) || clockShape(yearOrTime)))
            return false;
        date = plausibleMonthDate(tokens[i], day, yearOrTime)
            ? joinedDate(tokens[i], day, yearOrTime, true)
            : QString();
        last = i + 2;
        return true;
    }
    const QStringView iso = tokens[i];
    if (iso.size() == 10 && iso[4] == QLatin1Char('-') && iso[7] == QLatin1Char('-')
        && allDigits(iso.left(4)) && allDigits(iso.mid(5, 2)) && allDigits(iso.mid(8, 2))
        && i + 1 < tokens.size() && clockShape(tokens[i + 1])) {
        const int month = iso.mid(5, 2).toInt(), day = iso.mid(8, 2).toInt();
        date = QDate(iso.left(4).toInt(), month, day).isValid()
                && isClockTime(tokens[i + 1], hour, minute)
            ? ListingDateText(
                QString::number(month), QString::number(day), iso.left(4), hour, minute)
            : QString();
        last = i + 1;
        return true;
    }
    return false;
}

// A UNIX-style line read from its date: the size is the number before it and the name what
// follows it after one run of blanks, whatever the columns before hold (an owner or group with
// blanks, a missing group, the major and minor numbers of a device).
bool parseUnixByDate(QStringView entryPart, FtpListingEntry &entry)
{
    QList<QStringView> tokens;
    QList<qsizetype> ends;
    qsizetype pos = 0;
    // Room for a group of many words (cygwin's "group with spaces in it ...") before the date.
    while (tokens.size() < 64) {
        const QStringView token = nextToken(entryPart, pos);
        if (token.isEmpty())
            break;
        tokens << token;
        ends << pos;
    }
    for (qsizetype i = 2; i + 1 < tokens.size(); ++i) {
        QString date;
        qsizetype last = 0;
        if (!dateAt(tokens, i, date, last) || !allDigits(tokens[i - 1]))
            continue;
        const QStringView name = trimBlanksAndControls(entryPart.mid(ends[last]));
        if (name.isEmpty())
            continue;
        entry.Attrib = tokens[0].toString();
        entry.Size = tokens[i - 1].toString();
        entry.Owner = i - 1 > 2 ? tokens[2].toString() : QString();
        QStringList group;
        for (qsizetype g = 3; g < i - 1; ++g) {
            // A device's "major," before its minor number is no part of the group.
            if (!(tokens[g].endsWith(QLatin1Char(',')) && allDigits(tokens[g].chopped(1))))
                group << tokens[g].toString();
        }
        entry.Group = group.join(QLatin1Char(' '));
        entry.DateTime = date;
        entry.Name = name.toString();
        return true;
    }
    return false;
}

bool parseUnix(TMFtpServerType style, QStringView line, FtpListingEntry &entry)
{
    const QChar kind = line.front();
    entry.IsDir = kind == QLatin1Char('d') || kind == QLatin1Char('l');
    // "->" separates a link from its target only in a link's line; elsewhere it is part of a name.
    const bool isLink = kind == QLatin1Char('l');
    const qsizetype arrow = isLink ? linkArrow(line) : -1;
    const QStringView entryPart = arrow >= 0 ? line.left(arrow) : line;

    const ListingFields fields(entryPart);
    int sizeField = 4;
    switch (style) {
    case ftpstNetTerm:
        sizeField = 2;
        break;
    case ftpstNetware:
        sizeField = 3;
        break;
    case ftpstNetPresenz:
        sizeField = entry.IsDir ? 2 : 3;
        break;
    default:
        if (fields[1].isEmpty())
            return false;
        if (fields[1].startsWith(QLatin1Char('[')) || attributeLength(fields[0]) > 10
            || (!fields[4].isEmpty() && fields[4].front() > QLatin1Char('9')))
            sizeField = 3;
        break;
    }
    const bool fixedStyle
        = style == ftpstNetTerm || style == ftpstNetware || style == ftpstNetPresenz;
    // Where the columns do not put a month before the name, the date anchors the line instead.
    if (!fixedStyle && !isMonthName(fields[sizeField + 1]) && parseUnixByDate(entryPart, entry)) {
        applyLink(line, arrow, entry);
        return true;
    }
    entry.Attrib = fields[0].toString();
    entry.Owner = fields[2].toString();
    entry.Group = fields[3].toString();
    entry.Size = fields[sizeField].toString();
    // A date no calendar has (day 32, hour 25, year "209") is not shown as a date.
    entry.DateTime
        = plausibleMonthDate(fields[sizeField + 1], fields[sizeField + 2], fields[sizeField + 3])
        ? joinedDate(fields[sizeField + 1], fields[sizeField + 2], fields[sizeField + 3], true)
        : QString();
    entry.Name = nameAfterFields(entryPart, sizeField + 3).toString();
    applyLink(line, arrow, entry);
    return true;
}

// "mm-dd-yy", "mm-dd-yyyy" (or with slashes) and "hh:mm" with an optional AM/PM; false for a
// date or time no calendar or clock has.
bool plausibleDosDateTime(QStringView date, QStringView time, QStringView meridiem)
{
    const QChar separator = date.size() > 2 ? date[2] : QChar();
    if (separator != QLatin1Char('-') && separator != QLatin1Char('/'))
        return false;
    const QList<QStringView> parts = date.split(separator);
    if (parts.size() != 3 || parts[0].size() != 2 || parts[1].size() != 2
        || (parts[2].size() != 2 && parts[2].size() != 4))
        return false;
    for (const QStringView part : parts)
        if (!allDigits(part))
            return false;
    const int month = parts[0].toInt(), day = parts[1].toInt();
    if (month < 1 || month > 12 || day < 1 || day > 31)
        return false;
    const qsizetype colon = time.indexOf(QLatin1Char(':'));
    if (colon < 1 || !allDigits(time.left(colon)) || !allDigits(time.mid(colon + 1))
        || time.size() - colon - 1 != 2)
        return false;
    const int hour = time.left(colon).toInt(), minute = time.mid(colon + 1).toInt();
    if (minute > 59)
        return false;
    if (meridiem.isEmpty())
        return hour <= 23;
    return hour >= 1 && hour <= 12;
}

// Windows (IIS) and other DOS-style lines: date, time, "<DIR>" or the size, then the name after
// one run of blanks. Anchored on those fields rather than on a column, so a four-digit year, a
// 24-hour time or a size of ten digits and more leaves the name whole.
bool parseDos(QStringView line, FtpListingEntry &entry)
{
    qsizetype pos = 0;
    const QStringView date = nextToken(line, pos);
    QStringView time = nextToken(line, pos);
    QStringView meridiem;
    if (time.size() > 2
        && (time.endsWith(QLatin1String("AM"), Qt::CaseInsensitive)
            || time.endsWith(QLatin1String("PM"), Qt::CaseInsensitive))) {
        meridiem = time.right(2);
        time.chop(2);
    }
    QStringView size = nextToken(line, pos);
    if (meridiem.isEmpty()
        && (size.compare(QLatin1String("AM"), Qt::CaseInsensitive) == 0
            || size.compare(QLatin1String("PM"), Qt::CaseInsensitive) == 0)) {
        meridiem = size;
        size = nextToken(line, pos);
    }
    entry.IsDir = size.compare(QLatin1String("<DIR>"), Qt::CaseInsensitive) == 0;
    QString sizeText = size.toString();
    if (!entry.IsDir) {
        sizeText.remove(QLatin1Char(',')); // "1,234,567" as some servers group it
        if (!allDigits(sizeText))
            return false;
    }
    // Exactly one run of blanks separates the size from the name.
    while (pos < line.size() && line[pos] == QLatin1Char(' '))
        ++pos;
    entry.Name = line.mid(pos).toString();
    if (entry.Name.isEmpty())
        return false;
    entry.Size = entry.IsDir ? QStringLiteral("0") : sizeText;
    // A date no calendar has is not shown as a date.
    const QString clock = (time.indexOf(QLatin1Char(':')) == 1 ? QStringLiteral("0") : QString())
        + time.toString() + meridiem.toString().toUpper();
    entry.DateTime = plausibleDosDateTime(date, time, meridiem) ? DosDate(date, clock) : QString();
    return true;
}

bool parseVm(QStringView line, FtpListingEntry &entry)
{
    const ListingFields fields(line);
    entry.Name = fields[0].toString() + QLatin1Char('.') + fields[1].toString();
    entry.Size = fields[3].toString();
    entry.DateTime = joinedDate(fields[6], fields[7]);
    entry.IsDir = false;
    applyLink(line, line.indexOf(QLatin1String("->")), entry);
    return true;
}

bool parseVmVps(QStringView line, FtpListingEntry &entry)
{
    for (const QLatin1String summary : { QLatin1String("="), QLatin1String("totals:"),
             QLatin1String(" rf trks"), QLatin1String("track limit") }) {
        if (line.contains(summary))
            return false;
    }
    const ListingFields fields(line);
    entry.Name = QLatin1Char('.') + fields[1].toString();
    entry.Size = fields[2].toString();
    entry.DateTime = joinedDate(fields[7], fields[6]);
    entry.IsDir = false;
    applyLink(line, line.indexOf(QLatin1String("->")), entry);
    return true;
}

} // namespace

QString GetListingField(QStringView line, int index)
{
    if (index < 0)
        return {};
    qsizetype pos = 0;
    for (int i = 0;; ++i) {
        const qsizetype space = line.indexOf(QLatin1Char(' '), pos);
        if (space < 0)
            return {};
        if (i == index)
            return line.mid(pos, space - pos).toString();
        pos = space;
        while (pos < line.size() && line[pos] == QLatin1Char(' '))
            ++pos;
    }
}

QString GetListingDate(QStringView line, int index, bool twoFields)
{
    return joinedDate(GetListingField(line, index), GetListingField(line, index + 1),
        twoFields ? QString() : GetListingField(line, index + 2), !twoFields);
}

QString GetListingName(QStringView line, int skipCount, bool cutLink)
{
    if (cutLink) {
        const qsizetype arrow = line.indexOf(QLatin1String("->"));
        if (arrow >= 0)
            line = line.left(arrow);
    }
    return nameAfterFields(line, skipCount).left(FtpListingParser::MaxNameLength).toString();
}

QString GetLinkTarget(QStringView line)
{
    const qsizetype arrow = line.indexOf(QLatin1String("->"));
    return arrow >= 0 ? line.mid(arrow).toString() : QString();
}

bool LinkTargetIsFolder(QStringView target)
{
    for (const QLatin1String fileMark :
        { QLatin1String(".gz"), QLatin1String(".exe"), QLatin1String(".txt"), QLatin1String(".tar"),
            QLatin1String("copying"), QLatin1String("readme"), QLatin1String(".diff") }) {
        if (target.contains(fileMark, Qt::CaseInsensitive))
            return false;
    }
    return true;
}

bool ParseEplfLine(QStringView line, FtpListingEntry &entry)
{
    FtpListingEntry parsed = entry;
    QStringView rest = line.startsWith(QLatin1Char('+')) ? line.mid(1) : line;
    parsed.Size = QStringLiteral("0");
    parsed.DateTime = UnknownListingDate.toString();

    // The facts end at the tab before the name, so a name may hold commas; a line without the
    // tab ends its facts at the last comma.
    const qsizetype tab = rest.indexOf(QLatin1Char('\t'));
    const qsizetype factsEnd = tab >= 0 ? tab : rest.lastIndexOf(QLatin1Char(','));
    QStringView facts = factsEnd >= 0 ? rest.left(factsEnd) : QStringView();
    const QStringView name = tab >= 0 ? rest.mid(tab + 1) : rest.mid(factsEnd + 1);
    while (!facts.isEmpty()) {
        const qsizetype comma = facts.indexOf(QLatin1Char(','));
        const QStringView fact = comma >= 0 ? facts.left(comma) : facts;
        facts = comma >= 0 ? facts.mid(comma + 1) : QStringView();
        if (fact.isEmpty())
            continue;
        const QStringView value = fact.mid(1, FtpListingParser::MaxNameLength);
        switch (fact.front().unicode()) {
        case 'r':
            parsed.IsDir = false;
            break;
        case '/':
            parsed.IsDir = true;
            break;
        case 's':
            parsed.Size = value.toString();
            break;
        case 'm':
            parsed.DateTime = EplfTime(value);
            break;
        case 'i':
            parsed.SymbolLink = value.toString();
            break;
        default:
            break;
        }
    }
    parsed.Name = trimBlanksAndControls(name).toString();
    if (parsed.Name.isEmpty())
        return false;
    entry = parsed;
    return true;
}

bool FtpListingParser::parseVms(QStringView line, FtpListingEntry &entry)
{
    QString joined;
    if (!m_heldVms.isEmpty()) {
        joined = m_heldVms;
        joined.append(line);
        m_heldVms.clear();
        line = joined;
    }
    if (!line.contains(QLatin1Char(';')))
        return false;
    const ListingFields fields(line);
    QStringView name = fields[0];
    if (name.isEmpty()) {
        // A long name alone on its line: the rest of the entry comes with the next line.
        if (line.size() <= MaxHeldText)
            m_heldVms = line.toString();
        return false;
    }
    name = name.left(name.indexOf(QLatin1Char(';')));
    const qsizetype dir = name.indexOf(QLatin1String(".DIR"));
    entry.IsDir = dir >= 0;
    if (entry.IsDir)
        name = name.left(dir);
    entry.Name = name.toString();
    // Size, date and time as blank-separated tokens: the time is often the last thing on the
    // line.
    qsizetype pos = 0;
    nextToken(line, pos);
    const QStringView size = nextToken(line, pos);
    const QStringView date = nextToken(line, pos);
    const QStringView time = nextToken(line, pos);
    entry.Size = size.toString();
    entry.DateTime = vmsDate(date, time);
    applyLink(line, line.indexOf(QLatin1String("->")), entry);
    return true;
}

bool FtpListingParser::ParseListingLineOther(
    TMFtpServerType serverType, QStringView line, FtpListingEntry &entry)
{
    // A line handed over with its line end still on it reads as without; one line end only: a
    // CR before it may end the name.
    if (line.endsWith(QLatin1Char('\n'))) {
        line.chop(1);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
    m_lastUnsafe = false;
    if (line.isEmpty())
        return false;

    FtpListingEntry parsed;
    bool found = false;
    if (line.front() == QLatin1Char('+')) {
        found = ParseEplfLine(line, parsed);
    } else if (serverType == ftpstVmsMultinet || serverType == ftpstVmsUcx) {
        found = parseVms(line, parsed);
    } else if (serverType == ftpstVM) {
        found = parseVm(line, parsed);
    } else if (serverType == ftpstVMVPS) {
        found = parseVmVps(line, parsed);
    } else {
        const char16_t first = line.front().unicode();
        // Also character and block devices, which list as files.
        if (first == 'd' || first == 'l' || first == '-' || first == 'f' || first == 'c'
            || first == 'b')
            found = parseUnix(serverType, line, parsed);
        else if (first >= '0' && first <= '9')
            found = parseDos(line, parsed);
    }
    m_lastUnsafe = found && !acceptable(parsed);
    if (!found || m_lastUnsafe)
        return false;
    entry = std::move(parsed);
    return true;
}

} // namespace qd
