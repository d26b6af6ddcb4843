#include "IniFile.h"

#include "Exception.h"
#include "StateFileReport.h"
#include "StringList.h"
#include "TextFile.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <cmath>

namespace qd {

namespace {

struct Line {
    enum Kind { Other, Section, Key } kind = Other;
    QString name;
    QString value;
};

Line parseLine(const QString &raw)
{
    Line line;
    const QString text = raw.trimmed();
    if (text.isEmpty() || text.startsWith(u';'))
        return line;
    if (text.startsWith(u'[')) {
        // The name runs to the last "]"; a header without one is ignored.
        const qsizetype close = text.lastIndexOf(u']');
        if (close > 0) {
            line.kind = Line::Section;
            line.name = text.mid(1, close - 1).trimmed();
        }
        return line;
    }
    const qsizetype eq = text.indexOf(u'=');
    if (eq <= 0)
        return line;
    line.name = text.left(eq).trimmed();
    if (line.name.isEmpty())
        return line;
    line.kind = Line::Key;
    line.value = text.mid(eq + 1).trimmed();
    return line;
}

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool hasLineBreak(const QString &s)
{
    return s.contains(u'\r') || s.contains(u'\n');
}

// Calls visit(index, line, inSection) for every line, inSection telling whether the line lies in
// an occurrence of the section.
template <typename Visit>
void scan(const QList<QString> &lines, const QString &section, Visit visit)
{
    bool inSection = false;
    for (int i = 0; i < lines.size(); ++i) {
        const Line line = parseLine(lines[i]);
        if (line.kind == Line::Section)
            inSection = sameName(line.name, section);
        if (!visit(i, line, inSection))
            return;
    }
}

bool parseIniInteger(const QString &raw, int &result)
{
    QString text = raw;
    int base = 10;
    if (text.size() > 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X')) {
        text = text.mid(2);
        base = 16;
    } else if (text.size() > 1 && text[0] == u'$') {
        text = text.mid(1);
        base = 16;
    }
    if (text.isEmpty() || text[0].isSpace() || (base == 16 && (text[0] == u'-' || text[0] == u'+')))
        return false;
    bool ok = false;
    const int value = text.toInt(&ok, base);
    if (ok)
        result = value;
    return ok;
}

bool isUtf8(const QByteArray &bytes)
{
    // Stateless, so that a sequence cut off at the end is an error.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    [[maybe_unused]] const QString text = utf8.decode(bytes);
    return !utf8.hasError();
}

bool isAscii(const QByteArray &bytes)
{
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

// Control characters other than tab and line breaks do not occur in a text file.
bool isTextByte(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x20 ? byte != 0x7F : c == '\t' || c == '\n' || c == '\r';
}

// Why bytes do not read as an ini file, or an empty string when they do.
QString damageIn(const QByteArray &bytes, const QList<QString> &lines)
{
    for (const char c : bytes) {
        if (!isTextByte(c))
            return QStringLiteral("it holds bytes that are not text");
    }
    for (int i = 0; i < lines.size(); ++i) {
        const QString text = lines[i].trimmed();
        if (text.isEmpty() || text.startsWith(u';') || text.startsWith(u'#'))
            continue;
        if (parseLine(lines[i]).kind == Line::Other)
            return QStringLiteral("line %1 is neither a section, a key nor a comment").arg(i + 1);
    }
    return QString();
}

// Reads the whole file, or says why it was not read.
QByteArray readBounded(const QString &fileName, qint64 maxBytes, QString &refusal)
{
    const QFileInfo info(fileName);
    if (!info.isFile()) {
        refusal = QStringLiteral("it is not a regular file");
        return {};
    }
    const QString tooLarge = QStringLiteral("it is larger than %1 bytes").arg(maxBytes);
    if (info.size() > maxBytes) {
        refusal = tooLarge;
        return {};
    }
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        refusal = file.errorString();
        return {};
    }
    // As much as the file holds and one byte more: asking for the limit itself would set aside
    // that much memory for every read of a small file. A file that has grown since its size
    // was seen is read on, to one byte past the limit.
    QByteArray bytes = file.read(std::min(info.size(), maxBytes) + 1);
    if (bytes.size() > info.size() && bytes.size() <= maxBytes)
        bytes += file.read(maxBytes + 1 - bytes.size());
    if (file.error() != QFileDevice::NoError)
        refusal = file.errorString();
    else if (bytes.size() > maxBytes)
        refusal = tooLarge;
    return refusal.isEmpty() ? bytes : QByteArray();
}

} // namespace

TIniFile::TIniFile(QString fileName, qint64 maxBytes)
    : m_fileName(std::move(fileName))
    , m_maxBytes(maxBytes)
{
}

TIniFile::Stamp TIniFile::currentStamp() const
{
    const QFileInfo info(m_fileName);
    if (!info.exists())
        return Stamp();
    return Stamp { true, info.size(), info.lastModified() };
}

void TIniFile::refresh() const
{
    if (m_pending)
        return;
    const Stamp stamp = currentStamp();
    if (m_loaded && stamp == m_stamp)
        return;
    QList<QString> lines;
    QHash<QString, QByteArray> rawLines;
    bool crlf = true, bom = false, latin1 = false, damaged = false;
    QString refusal, failure;
    if (stamp.exists) {
        const QByteArray bytes = readBounded(m_fileName, m_maxBytes, failure);
        if (!failure.isEmpty()) {
            refusal = QStringLiteral("The file \"%1\" was not read: %2. It is left as it is, and "
                                     "the settings it holds take their defaults.")
                          .arg(m_fileName, failure);
            if (m_reportsToUser)
                ReportStateFileOnce(m_fileName, refusal);
        } else {
            bom = bytes.startsWith("\xef\xbb\xbf");
            const qsizetype lf = bytes.indexOf('\n');
            crlf = lf < 0 || (lf > 0 && bytes[lf - 1] == '\r');
            // The mark is written back on its own, so it is no part of the first line, whatever
            // the encoding of the rest: read as Latin-1 it would otherwise be three characters
            // in front of the first line, written again after the mark on every save.
            const QByteArray body = bom ? bytes.mid(3) : bytes;
            latin1 = !isUtf8(body);
            const QString text = latin1 ? QString::fromLatin1(body) : QString::fromUtf8(body);
            TStringList split;
            split.SetText(text);
            lines.reserve(split.Count());
            for (int i = 0; i < split.Count(); ++i)
                lines.append(split[i]);
            // Pair each line with its bytes where the two splits agree; a line that cannot be
            // paired is written in its decoded form.
            QList<QByteArray> raw = body.split('\n');
            for (int i = 0; i < lines.size() && i < raw.size(); ++i) {
                QByteArray line = raw[i];
                if (line.endsWith('\r'))
                    line.chop(1);
                const QString decoded
                    = latin1 ? QString::fromLatin1(line) : QString::fromUtf8(line);
                if (decoded == lines[i])
                    rawLines.insert(lines[i], line);
            }
            const QString damage = m_emptyIsDamage && body.trimmed().isEmpty()
                ? QStringLiteral("it is empty")
                : damageIn(bytes, lines);
            if (!damage.isEmpty()) {
                damaged = true;
                if (m_reportsToUser)
                    ReportStateFileOnce(m_fileName,
                        QStringLiteral("The file \"%1\" is damaged: %2. Settings it does not hold "
                                       "take their defaults, and it is copied to \"%1.damaged\" "
                                       "before it is written again.")
                            .arg(m_fileName, damage));
            }
        }
    }
    m_lines = std::move(lines);
    m_rawLines = std::move(rawLines);
    m_crlf = crlf;
    m_bom = bom;
    m_latin1 = latin1;
    m_refusal = refusal;
    m_failure = failure;
    m_damaged = damaged;
    m_stamp = stamp;
    m_loaded = true;
}

void TIniFile::save(const QList<QString> &lines)
{
    if (!m_refusal.isEmpty())
        throw Exception(m_refusal);
    if (m_updateDepth > 0) {
        m_lines = lines;
        m_pending = true;
        return;
    }
    writeLines(lines);
}

void TIniFile::writeLines(const QList<QString> &lines)
{
    const QByteArray eol(m_crlf ? "\r\n" : "\n");
    const QByteArray bom(m_bom ? "\xef\xbb\xbf" : "");
    // A Latin-1 file stays Latin-1 as long as it reads back as the lines it was given: not when
    // a line holds a character Latin-1 has not.
    bool latin1 = m_latin1;
    for (qsizetype l = 0; latin1 && l < lines.size(); ++l) {
        for (const QChar c : lines[l])
            latin1 = latin1 && c.unicode() < 0x100;
    }
    const auto encode = [&](QHash<QString, QByteArray> &rawLines) {
        QByteArray bytes = bom;
        for (const QString &line : lines) {
            QByteArray raw = m_rawLines.value(line);
            if (raw.isNull() || !latin1)
                raw = latin1 ? line.toLatin1() : line.toUtf8();
            if (raw.isNull())
                raw = QByteArray("");
            bytes += raw;
            bytes += eol;
            rawLines.insert(line, raw);
        }
        return bytes;
    };
    QHash<QString, QByteArray> rawLines;
    QByteArray bytes = encode(rawLines);
    const bool encodedLatin1 = latin1;
    // Nor when its bytes have become UTF-8 (the last line that was not has gone): they would be
    // read back as UTF-8, changing every accented character of the lines kept. In both cases
    // it is written as UTF-8 throughout.
    if (latin1 && !isAscii(bytes) && isUtf8(bytes.mid(bom.size())))
        latin1 = false;
    if (encodedLatin1 && !latin1) {
        rawLines.clear();
        bytes = encode(rawLines);
    }
    if (m_damaged && QFileInfo::exists(m_fileName))
        CopyDamagedFileAside(m_fileName);
    WriteFileAtomically(m_fileName, bytes);
    m_lines = lines;
    m_rawLines = std::move(rawLines);
    m_latin1 = latin1;
    m_stamp = currentStamp();
}

int TIniFile::findKey(const QList<QString> &lines, const QString &section, const QString &key) const
{
    int found = -1;
    const QString name = key.trimmed();
    scan(lines, section.trimmed(), [&](int i, const Line &line, bool inSection) {
        if (inSection && line.kind == Line::Key && sameName(line.name, name)) {
            found = i;
            return false;
        }
        return true;
    });
    return found;
}

QString TIniFile::ReadString(const QString &section, const QString &key, const QString &def) const
{
    refresh();
    const int index = findKey(m_lines, section, key);
    return index < 0 ? def : parseLine(m_lines[index]).value;
}

int TIniFile::ReadInteger(const QString &section, const QString &key, int def) const
{
    int result = def;
    return parseIniInteger(ReadString(section, key, QString()), result) ? result : def;
}

bool TIniFile::ReadBool(const QString &section, const QString &key, bool def) const
{
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

double TIniFile::ReadFloat(const QString &section, const QString &key, double def) const
{
    bool ok = false;
    const double value = ReadString(section, key, QString()).toDouble(&ok);
    return ok && std::isfinite(value) ? value : def;
}

void TIniFile::WriteString(const QString &section, const QString &key, const QString &value)
{
    const QString sectionName = section.trimmed();
    const QString keyName = key.trimmed();
    if (sectionName.isEmpty() || hasLineBreak(sectionName) || sectionName.contains(u']'))
        throw Exception(QStringLiteral("Invalid ini file section name \"%1\"").arg(section));
    if (keyName.isEmpty() || hasLineBreak(keyName) || keyName.contains(u'=')
        || keyName.startsWith(u'[') || keyName.startsWith(u';'))
        throw Exception(QStringLiteral("Invalid ini file key name \"%1\"").arg(key));
    if (hasLineBreak(value))
        throw Exception(
            QStringLiteral("Invalid ini file value for \"%1\": it contains a line break").arg(key));

    refresh();
    QList<QString> lines = m_lines;
    const int index = findKey(lines, sectionName, keyName);
    if (index >= 0) {
        // Keep the key as the file spells it.
        lines[index] = parseLine(lines[index]).name + u'=' + value;
    } else {
        // After the last non-blank line of the section's first occurrence.
        int header = -1;
        for (int i = 0; i < lines.size() && header < 0; ++i) {
            const Line line = parseLine(lines[i]);
            if (line.kind == Line::Section && sameName(line.name, sectionName))
                header = i;
        }
        int last = header;
        for (int i = header + 1; header >= 0 && i < lines.size(); ++i) {
            if (parseLine(lines[i]).kind == Line::Section)
                break;
            if (!lines[i].trimmed().isEmpty())
                last = i;
        }
        const QString newLine = keyName + u'=' + value;
        if (header >= 0) {
            lines.insert(last + 1, newLine);
        } else {
            if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
                lines.append(QString());
            lines.append(u'[' + sectionName + u']');
            lines.append(newLine);
        }
    }
    save(lines);
}

void TIniFile::WriteInteger(const QString &section, const QString &key, int value)
{
    WriteString(section, key, QString::number(value));
}

void TIniFile::WriteBool(const QString &section, const QString &key, bool value)
{
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TIniFile::ReadSection(const QString &section, TStringList &keys) const
{
    refresh();
    keys.Clear();
    TStringList seen;
    seen.SetSorted(true);
    scan(m_lines, section.trimmed(), [&](int, const Line &line, bool inSection) {
        if (inSection && line.kind == Line::Key && seen.IndexOf(line.name) < 0) {
            seen.Add(line.name);
            keys.Add(line.name);
        }
        return true;
    });
}

void TIniFile::ReadSections(TStringList &sections) const
{
    refresh();
    sections.Clear();
    TStringList seen;
    seen.SetSorted(true);
    for (const QString &raw : m_lines) {
        const Line line = parseLine(raw);
        if (line.kind == Line::Section && seen.IndexOf(line.name) < 0) {
            seen.Add(line.name);
            sections.Add(line.name);
        }
    }
}

void TIniFile::ReadSectionValues(const QString &section, TStringList &values) const
{
    refresh();
    values.Clear();
    TStringList seen;
    seen.SetSorted(true);
    scan(m_lines, section.trimmed(), [&](int, const Line &line, bool inSection) {
        if (inSection && line.kind == Line::Key && seen.IndexOf(line.name) < 0) {
            seen.Add(line.name);
            values.Add(line.name + u'=' + line.value);
        }
        return true;
    });
}

void TIniFile::ReadSectionValuesAsWritten(const QString &section, TStringList &values) const
{
    refresh();
    values.Clear();
    TStringList seen;
    seen.SetSorted(true);
    scan(m_lines, section.trimmed(), [&](int i, const Line &line, bool inSection) {
        if (inSection && line.kind == Line::Key && seen.IndexOf(line.name) < 0) {
            seen.Add(line.name);
            // A key line always has its "=": parseLine found one.
            values.Add(line.name + u'=' + m_lines[i].mid(m_lines[i].indexOf(u'=') + 1));
        }
        return true;
    });
}

QString TIniFile::ReadFailure() const
{
    refresh();
    return m_failure;
}

int TIniFile::LineCount() const
{
    refresh();
    return int(m_lines.size());
}

bool TIniFile::SectionExists(const QString &section) const
{
    refresh();
    const QString name = section.trimmed();
    for (const QString &raw : m_lines) {
        const Line line = parseLine(raw);
        if (line.kind == Line::Section && sameName(line.name, name))
            return true;
    }
    return false;
}

bool TIniFile::ValueExists(const QString &section, const QString &key) const
{
    refresh();
    return findKey(m_lines, section, key) >= 0;
}

void TIniFile::EraseSection(const QString &section)
{
    refresh();
    QList<QString> kept;
    bool any = false;
    scan(m_lines, section.trimmed(), [&](int i, const Line &, bool inSection) {
        if (inSection)
            any = true;
        else
            kept.append(m_lines[i]);
        return true;
    });
    if (any)
        save(kept);
}

void TIniFile::DeleteKey(const QString &section, const QString &key)
{
    refresh();
    const QString name = key.trimmed();
    QList<QString> kept;
    bool any = false;
    scan(m_lines, section.trimmed(), [&](int i, const Line &line, bool inSection) {
        if (inSection && line.kind == Line::Key && sameName(line.name, name))
            any = true;
        else
            kept.append(m_lines[i]);
        return true;
    });
    if (any)
        save(kept);
}

void TIniFile::UpdateFile()
{
    refresh();
    save(m_lines);
}

void TIniFile::beginUpdate()
{
    ++m_updateDepth;
}

void TIniFile::endUpdate()
{
    if (m_updateDepth == 0 || --m_updateDepth > 0 || !m_pending)
        return;
    m_pending = false;
    try {
        writeLines(m_lines);
    } catch (...) {
        // Read the file again on next use, so the unsaved group is gone.
        m_loaded = false;
        throw;
    }
}

void TIniFile::cancelUpdate()
{
    if (m_updateDepth == 0 || --m_updateDepth > 0)
        return;
    if (m_pending) {
        m_pending = false;
        m_loaded = false;
    }
}

} // namespace qd
