/*
 * Finds "&name" and "&&name" occurrences in a statement's lines and writes values over them. Scan
 * copies the lines into Source and Output and records each occurrence, ordered by line and then
 * column. Substitute then edits Output in place and shifts the recorded columns of the later
 * occurrences on that line, so the other records still point at the right text.
 */
#include "QDSubVar.h"

#include "classlib/Exception.h"

namespace qd {

bool TQDSubVar::isDelimiter(QChar c)
{
    // The quote characters are delimiters as well, so in '&a' the name is only "a".
    switch (c.unicode()) {
    case ' ':
    case '\t':
    case '(':
    case ')':
    case ',':
    case '+':
    case '-':
    case '*':
    case '/':
    case '=':
    case '\'':
    case '"':
    case '.':
    case ';':
    case ':':
    case '%':
    case '|':
    // "&" ends a name too, so "&a&b" is two variables and "&a&&b" never gives two
    // occurrences over the same characters.
    case '&':
        return true;
    default:
        return false;
    }
}

void TQDSubVar::Scan(const TStringList &lines)
{
    m_occurrences.clear();
    m_source.Clear();
    m_output.Clear();
    m_source.AddStrings(lines);
    m_output.AddStrings(lines);
    for (int i = 0; i < m_source.Count(); ++i)
        scanLine(i, m_source[i]);
}

void TQDSubVar::scanLine(int line, const QString &text)
{
    const qsizetype length = text.size();
    qsizetype pos = text.indexOf(u'&');
    while (pos >= 0) {
        const bool isDouble = pos + 1 < length && text[pos + 1] == u'&';
        // For "&&" the name starts two characters on; "a && b" gives an empty name and is skipped
        // below.
        const qsizetype nameStart = pos + (isDouble ? 2 : 1);
        qsizetype nameEnd = nameStart;
        while (nameEnd < length && !isDelimiter(text[nameEnd]))
            ++nameEnd;
        if (nameEnd == nameStart) {
            // Nothing but the marker: search on behind it.
            pos = text.indexOf(u'&', nameStart);
            continue;
        }
        // A "." right behind the name belongs to the occurrence ("&x.y" joins value and "y").
        const bool hasDot = nameEnd < length && text[nameEnd] == u'.';
        // Worked example: in "x &a. y", pos is 2 and nameEnd is 4, so end is 5, Column is 3,
        // EndColumn is 5 and Text is "&a.".
        const qsizetype end = hasDot ? nameEnd + 1 : nameEnd;
        TQDSubVarRec rec;
        rec.Kind = isDouble ? svkDouble : svkSingle;
        rec.Name = text.mid(nameStart, nameEnd - nameStart).toUpper();
        rec.Line = line;
        rec.Column = static_cast<int>(pos) + 1;
        rec.EndColumn = static_cast<int>(end);
        rec.Text = text.mid(pos, end - pos);
        m_occurrences.append(rec);
        // The search goes on behind the whole occurrence, so the "." is never read again.
        pos = text.indexOf(u'&', end);
    }
}

void TQDSubVar::checkIndex(int index) const
{
    if (index < 1 || index > Count())
        throw Exception(QStringLiteral("Substitution variable index %1 out of range.").arg(index));
}

TQDSubVarRec TQDSubVar::GetOccurrence(int index) const
{
    checkIndex(index);
    return m_occurrences.at(index - 1);
}

void TQDSubVar::Substitute(int index, const QString &value)
{
    checkIndex(index);
    TQDSubVarRec &rec = m_occurrences[index - 1];
    // With Text "&a." and value "42", delta is 1, so every later occurrence on this line moves one
    // column left. This depends on the records being sorted, because those occurrences follow
    // index directly.
    const int delta = static_cast<int>(rec.Text.size() - value.size());
    for (int i = index; i < Count() && m_occurrences.at(i).Line == rec.Line; ++i) {
        m_occurrences[i].Column -= delta;
        m_occurrences[i].EndColumn -= delta;
    }
    QString text = m_output[rec.Line];
    // The length replaced is Text's current size, so a second Substitute overwrites the first
    // value. An empty value leaves EndColumn one below Column, and a later value is then inserted
    // at that point.
    text.replace(rec.Column - 1, rec.EndColumn - rec.Column + 1, value);
    m_output.SetStrings(rec.Line, text);
    rec.Text = value;
    rec.EndColumn -= delta;
}

} // namespace qd
