#include "ftp/FtpParse.h"

#include "ftp/FtpUtils.h"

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

QStringView trimBlanksAndControls(QStringView text)
{
    while (!text.isEmpty() && isBlankOrControl(text.front()))
        text = text.mid(1);
    while (!text.isEmpty() && isBlankOrControl(text.back()))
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

QString joinedDate(QStringView a, QStringView b, QStringView c = {}, bool three = false)
{
    QString text;
    text.reserve(a.size() + b.size() + c.size() + 2);
    text.append(a).append(QLatin1Char(' ')).append(b);
    if (three)
        text.append(QLatin1Char(' ')).append(c);
    return ListingDate(text);
}

// A VMS date "29-JAN-1996" with its time "03:33:12" (seconds and hundredths optional); other
// texts go to the general date reader.
QString vmsDate(QStringView date, QStringView time)
{
    static const char *const months[]
        = { "JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC" };
    const qsizetype firstDash = date.indexOf(QLatin1Char('-'));
    if (firstDash < 1 || firstDash > 2 || date.size() != firstDash + 9
        || date[firstDash + 4] != QLatin1Char('-') || time.size() < 5
        || time[2] != QLatin1Char(':'))
        return joinedDate(date, time);
    const QStringView monthName = date.mid(firstDash + 1, 3);
    int month = 0;
    for (int i = 0; i < 12 && !month; ++i)
        if (monthName.compare(QLatin1String(months[i]), Qt::CaseInsensitive) == 0)
            month = i + 1;
    bool dayOk = false, yearOk = false, hourOk = false, minuteOk = false;
    const int day = date.left(firstDash).toInt(&dayOk);
    const int year = date.mid(firstDash + 5).toInt(&yearOk);
    const int hour = time.left(2).toInt(&hourOk);
    const int minute = time.mid(3, 2).toInt(&minuteOk);
    if (!month || !dayOk || day < 1 || day > 31 || !yearOk || year < 1 || !hourOk || hour > 23
        || !minuteOk || minute > 59)
        return joinedDate(date, time);
    return ListingDateText(
        QString::number(month), QString::number(day), date.mid(firstDash + 5), hour, minute);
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
    entry.Attrib = fields[0].toString();
    entry.Owner = fields[2].toString();
    entry.Group = fields[3].toString();
    entry.Size = fields[sizeField].toString();
    entry.DateTime
        = joinedDate(fields[sizeField + 1], fields[sizeField + 2], fields[sizeField + 3], true);
    entry.Name = nameAfterFields(entryPart, sizeField + 3).toString();
    applyLink(line, arrow, entry);
    return true;
}

bool parseDos(QStringView line, FtpListingEntry &entry)
{
    const ListingFields fields(line);
    const QStringView size = fields[2];
    entry.IsDir = size == QLatin1String("<DIR>");
    entry.Size = entry.IsDir ? QStringLiteral("0") : size.toString();
    entry.DateTime = DosDate(fields[0], fields[1]);
    // The name column starts at character 40.
    entry.Name = line.mid(39).toString();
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
    entry.Size = fields[1].toString();
    entry.DateTime = vmsDate(fields[2], fields[3]);
    applyLink(line, line.indexOf(QLatin1String("->")), entry);
    return true;
}

bool FtpListingParser::ParseListingLineOther(
    TMFtpServerType serverType, QStringView line, FtpListingEntry &entry)
{
    // A line handed over with its line end still on it reads as without.
    while (
        !line.isEmpty() && (line.back() == QLatin1Char('\n') || line.back() == QLatin1Char('\r')))
        line.chop(1);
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
        if (first == 'd' || first == 'l' || first == '-' || first == 'f')
            found = parseUnix(serverType, line, parsed);
        else if (first >= '0' && first <= '9')
            found = parseDos(line, parsed);
    }
    if (!found || !acceptable(parsed))
        return false;
    entry = std::move(parsed);
    return true;
}

} // namespace qd
