/*
 * Parses each line of an ini text into a kind with trimmed name and value offsets, and keeps one
 * open-addressing table that maps section names, and keys within a section, to the line that
 * defines them. The constructor parses every line and builds the index. Replace patches one line
 * in place when its shape is unchanged, appends carry on indexing from where the last line left
 * off, and other edits rebuild the whole index. Every lookup goes through slotOf, which hashes the
 * case-folded name and probes linearly.
 */
#include "IniText.h"

#include <QChar>

#include <bit>

namespace qd {

namespace {

bool sameName(QStringView a, QStringView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// A hash of the name with each character case-folded as QString::compare folds it when it ignores
// case, so names that compare equal hash alike. Lone surrogates all count as one character; a
// probe compares the names themselves, so such names only share a hash.
size_t foldedHash(QStringView name, size_t seed)
{
    size_t h = seed ^ 0x9e3779b97f4a7c15u;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        char32_t folded;
        // A valid surrogate pair is folded as one code point, and both of its units are consumed.
        if (c.isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate()) {
            folded = QChar::toCaseFolded(QChar::surrogateToUcs4(c, name[i + 1]));
            ++i;
        } else if (c.isSurrogate()) {
            folded = QChar::ReplacementCharacter;
        } else {
            folded = c.toCaseFolded().unicode();
        }
        h = (h ^ folded) * 0x100000001b3u;
    }
    return h ^ (h >> 29);
}

bool isBlank(QChar c)
{
    // As QString::trimmed sees blanks.
    return c.isSpace();
}

} // namespace

TIniText::LineInfo TIniText::parse(QStringView line)
{
    LineInfo info;
    qsizetype from = 0, to = line.size();
    while (from < to && isBlank(line[from]))
        ++from;
    while (to > from && isBlank(line[to - 1]))
        --to;
    // An all-blank line stays Other and blank; every other line, comments included, counts as
    // filled.
    if (from == to)
        return info;
    info.blank = false;
    const auto trim = [&](qsizetype begin, qsizetype end, qint32 &start, qint32 &length) {
        while (begin < end && isBlank(line[begin]))
            ++begin;
        while (end > begin && isBlank(line[end - 1]))
            --end;
        start = qint32(begin);
        length = qint32(end - begin);
    };
    if (line[from] == u';')
        return info;
    // Example: "[ Main ] x" has its last "]" at 7, so the name is "Main" and the text after the
    // bracket is dropped. Position 0 always holds "[", so close > 0 just means a "]" exists.
    if (line[from] == u'[') {
        // The name runs to the last "]"; a header without one is ignored.
        const qsizetype close = line.sliced(from, to - from).lastIndexOf(u']');
        if (close > 0) {
            info.kind = SectionHeader;
            trim(from + 1, from + close, info.nameFrom, info.nameLength);
        }
        return info;
    }
    // The first "=" splits name from value. Example: "  Width = a=b " gives from 2, eq 6, name
    // "Width" and value "a=b"; eq 0 or -1 leaves the line Other.
    const qsizetype eq = line.sliced(from, to - from).indexOf(u'=');
    if (eq <= 0)
        return info;
    trim(from, from + eq, info.nameFrom, info.nameLength);
    if (info.nameLength == 0)
        return info;
    info.kind = KeyLine;
    trim(from + eq + 1, to, info.valueFrom, info.valueLength);
    return info;
}

TIniText::TIniText(QList<QString> lines)
    : m_lines(std::move(lines))
{
    m_info.reserve(size_t(m_lines.size()));
    for (const QString &line : std::as_const(m_lines))
        m_info.push_back(parse(line));
    buildIndex();
}

QStringView TIniText::NameOf(int line) const
{
    const LineInfo &info = m_info[size_t(line)];
    return QStringView(m_lines[line]).sliced(info.nameFrom, info.nameLength);
}

QStringView TIniText::ValueOf(int line) const
{
    const LineInfo &info = m_info[size_t(line)];
    return QStringView(m_lines[line]).sliced(info.valueFrom, info.valueLength);
}

size_t TIniText::slotOf(int section, QStringView name, Kind kind) const
{
    // The mask needs a power-of-two size, and buildIndex keeps the table above twice the named
    // lines, so an empty slot always ends the probe. The seed section + 1 gives section names
    // (seed 0) and each section's keys separate hashes.
    const size_t mask = m_slots.size() - 1;
    size_t slot = foldedHash(name, size_t(section + 1)) & mask;
    while (true) {
        const qint32 line = m_slots[slot];
        if (line < 0)
            return slot;
        const LineInfo &info = m_info[size_t(line)];
        // A hit needs the same kind and, for keys, the same section, so equal names of another
        // kind or section are passed over.
        if (info.kind == kind && (kind == SectionHeader || info.section == section)
            && sameName(NameOf(line), name))
            return slot;
        slot = (slot + 1) & mask;
    }
}

void TIniText::buildIndex()
{
    m_sections.clear();
    m_named = 0;
    for (const LineInfo &info : m_info)
        m_named += info.kind != Other;
    // Example: 5 headers and keys give bit_ceil(12) = 16 slots.
    m_slots.assign(std::bit_ceil(2 * m_named + 2), -1);
    m_tailSection = -1;
    m_tailInFirst = false;
    for (size_t i = 0; i < m_info.size(); ++i)
        indexLine(i);
}

void TIniText::indexLine(size_t i)
{
    LineInfo &info = m_info[i];
    info.nextKey = -1;
    if (info.kind == SectionHeader) {
        const size_t slot = slotOf(-1, NameOf(int(i)), SectionHeader);
        // A name with no slot yet opens a new section, numbered by first appearance. A repeated
        // header makes the lines after it continue the earlier section, but outside its first
        // occurrence.
        m_tailInFirst = m_slots[slot] < 0;
        if (m_tailInFirst) {
            m_slots[slot] = qint32(i);
            m_tailSection = int(m_sections.size());
            m_sections.push_back(SectionInfo { qint32(i), qint32(i) });
        } else {
            m_tailSection = m_info[size_t(m_slots[slot])].section;
        }
        info.section = m_tailSection;
        return;
    }
    info.section = m_tailSection;
    if (m_tailSection < 0)
        return; // before the first section: in none
    SectionInfo &section = m_sections[size_t(m_tailSection)];
    // Only non-blank lines of the first occurrence move lastFilled, so a new key lands in that
    // first block.
    if (m_tailInFirst && !info.blank)
        section.lastFilled = qint32(i);
    if (info.kind != KeyLine)
        return;
    const size_t slot = slotOf(m_tailSection, NameOf(int(i)), KeyLine);
    if (m_slots[slot] >= 0)
        return; // a later occurrence
    m_slots[slot] = qint32(i);
    if (section.lastKey >= 0)
        m_info[size_t(section.lastKey)].nextKey = qint32(i);
    else
        section.firstKey = qint32(i);
    section.lastKey = qint32(i);
}

int TIniText::FindSection(QStringView name) const
{
    // slotOf needs at least one slot, which a default-constructed text lacks.
    if (m_slots.empty())
        return -1;
    const qint32 line = m_slots[slotOf(-1, name, SectionHeader)];
    return line < 0 ? -1 : m_info[size_t(line)].section;
}

int TIniText::FindKey(int section, QStringView name) const
{
    if (m_slots.empty() || section < 0)
        return -1;
    return m_slots[slotOf(section, name, KeyLine)];
}

void TIniText::Replace(int index, const QString &line)
{
    LineInfo parsed = parse(line);
    LineInfo &old = m_info[size_t(index)];
    // A new value under the same name leaves every position as it was.
    const bool sameShape = parsed.kind == old.kind && parsed.blank == old.blank
        && NameOf(index) == QStringView(line).sliced(parsed.nameFrom, parsed.nameLength);
    m_lines[index] = line;
    if (sameShape) {
        parsed.section = old.section;
        parsed.nextKey = old.nextKey;
        old = parsed;
        return;
    }
    old = parsed;
    buildIndex();
}

void TIniText::Insert(int index, const QList<QString> &lines)
{
    // Only appending can avoid rebuilding the index.
    if (index == m_lines.size()) {
        append(lines);
        return;
    }
    m_lines.insert(index, lines.size(), QString());
    m_info.insert(m_info.begin() + index, size_t(lines.size()), LineInfo());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        m_lines[index + i] = lines[i];
        m_info[size_t(index + i)] = parse(lines[i]);
    }
    buildIndex();
}

void TIniText::append(const QList<QString> &lines)
{
    const size_t start = m_info.size();
    m_lines.append(lines);
    for (const QString &line : lines) {
        m_info.push_back(parse(line));
        m_named += m_info.back().kind != Other;
    }
    // The lines at the end are indexed as a read of the whole text would reach them, carrying on
    // from where it stopped; only when the slots fill up is everything indexed again, which the
    // doubling makes rare. So saving every setting into a new file costs its size, not its square.
    if (2 * m_named + 2 > m_slots.size()) {
        buildIndex();
        return;
    }
    for (size_t i = start; i < m_info.size(); ++i)
        indexLine(i);
}

void TIniText::Remove(const std::vector<bool> &drop)
{
    qsizetype kept = 0;
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        // A drop vector shorter than the text keeps the lines beyond its end.
        if (size_t(i) < drop.size() && drop[size_t(i)])
            continue;
        if (kept != i) {
            m_lines[kept] = std::move(m_lines[i]);
            m_info[size_t(kept)] = m_info[size_t(i)];
        }
        ++kept;
    }
    m_lines.resize(kept);
    m_info.resize(size_t(kept));
    buildIndex();
}

} // namespace qd
