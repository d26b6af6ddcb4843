#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <vector>

namespace qd {

// The lines of an ini file together with what each holds and where the sections and keys are.
// Every line is parsed once, when the file is read or the line is written, and the index is kept
// in step with every edit, so that a lookup costs a hash probe instead of a pass over the file: a
// reader that looks up every key of a large file would otherwise take the square of its size.
// The index takes a few blocks whatever the number of lines (no allocation per line or name).
//
// Names match as TIniFile promises: case-insensitively (QString::compare with
// Qt::CaseInsensitive), every occurrence of a section name counting as one section, the first
// occurrence of a key winning. A copy is cheap until either side is edited.
class TIniText {
public:
    enum Kind : quint8 { Other, SectionHeader, KeyLine };

    TIniText() = default;
    explicit TIniText(QList<QString> lines);

    const QList<QString> &Lines() const { return m_lines; }
    Kind KindOf(int line) const { return m_info[size_t(line)].kind; }
    bool IsBlank(int line) const { return m_info[size_t(line)].blank; }
    // The section or key name of a line, trimmed.
    QStringView NameOf(int line) const;
    // The value of a key line, trimmed.
    QStringView ValueOf(int line) const;

    // Sections are numbered 0, 1, ... in order of first appearance.
    int SectionCount() const { return int(m_sections.size()); }
    // The section of that name (as given: the callers trim it), or -1.
    int FindSection(QStringView name) const;
    // The first header of a section: its name as first spelt.
    int HeaderOf(int section) const { return m_sections[size_t(section)].header; }
    // The last line that is not blank in the section's first occurrence: a new key goes after it.
    int LastFilledOf(int section) const { return m_sections[size_t(section)].lastFilled; }
    // The line that defines a key of a section (its first occurrence), or -1.
    int FindKey(int section, QStringView name) const;
    // The defining lines of the section's keys in order of first appearance: FirstKeyOf, then
    // NextKeyAfter until -1.
    int FirstKeyOf(int section) const { return m_sections[size_t(section)].firstKey; }
    int NextKeyAfter(int line) const { return m_info[size_t(line)].nextKey; }
    // The section whose occurrence a line lies in (its header included), -1 before the first.
    int SectionOfLine(int line) const { return m_info[size_t(line)].section; }

    // Edits, the index following. Replacing a key's value keeps every position and costs the
    // line alone, and so do lines added at the end; the others index the text again.
    void Replace(int index, const QString &line);
    // Inserts lines before index (the size of Lines to append).
    void Insert(int index, const QList<QString> &lines);
    // Removes the lines for which drop is true (one flag a line).
    void Remove(const std::vector<bool> &drop);

private:
    struct LineInfo {
        Kind kind = Other;
        bool blank = true;
        // The name and value as offsets into the line.
        qint32 nameFrom = 0, nameLength = 0, valueFrom = 0, valueLength = 0;
        qint32 section = -1;
        // The next key of the same section, for lines that define one.
        qint32 nextKey = -1;
    };
    struct SectionInfo {
        qint32 header, lastFilled, firstKey = -1, lastKey = -1;
    };

    static LineInfo parse(QStringView line);
    void buildIndex();
    // Indexes one line, the lines before it being indexed: in order, as a read meets them.
    void indexLine(size_t line);
    void append(const QList<QString> &lines);
    // The slot for a name of a section (-1 for section names): where it is, or the empty one
    // where it goes.
    size_t slotOf(int section, QStringView name, Kind kind) const;

    QList<QString> m_lines;
    std::vector<LineInfo> m_info;
    std::vector<SectionInfo> m_sections;
    // Open addressing over folded names: each slot holds a line that defines a section or key,
    // or -1; the size is a power of two at least twice the number of entries.
    std::vector<qint32> m_slots;
    // Lines that define a name (an upper bound of the slots in use).
    size_t m_named = 0;
    // Where indexing stands after the last line: its section, and whether the line lies in that
    // section's first occurrence.
    int m_tailSection = -1;
    bool m_tailInFirst = false;
};

} // namespace qd
