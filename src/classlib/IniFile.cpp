#include "IniFile.h"

#include "Exception.h"
#include "IniText.h"
#include "StateFile.h"
#include "StateFileReport.h"
#include "StringList.h"
#include "TextFile.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace qd {

namespace {

bool hasLineBreak(const QString &s)
{
    return s.contains(u'\r') || s.contains(u'\n');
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
QString damageIn(const QByteArray &bytes, const TIniText &text)
{
    for (const char c : bytes) {
        if (!isTextByte(c))
            return QStringLiteral("it holds bytes that are not text");
    }
    for (int i = 0; i < text.Lines().size(); ++i) {
        if (text.IsBlank(i) || text.KindOf(i) != TIniText::Other)
            continue;
        const QStringView trimmed = QStringView(text.Lines()[i]).trimmed();
        if (!trimmed.startsWith(u';') && !trimmed.startsWith(u'#'))
            return QStringLiteral("line %1 is neither a section, a key nor a comment").arg(i + 1);
    }
    return QString();
}

// "name=value".
QString keyValueLine(QStringView name, QStringView value)
{
    QString line;
    line.reserve(name.size() + 1 + value.size());
    return line.append(name).append(u'=').append(value);
}

// Reads the whole file, or says why it was not read.
QByteArray readBounded(const QString &fileName, qint64 maxBytes, QString &refusal)
{
    StateFileContents contents = ReadStateFile(fileName, maxBytes);
    refusal = contents.refusal;
    if (!contents.exists && refusal.isEmpty())
        refusal = QStringLiteral("it is not a regular file");
    return std::move(contents.bytes);
}

} // namespace

TIniFile::TIniFile(QString fileName, qint64 maxBytes)
    : m_fileName(std::move(fileName))
    , m_encodedName(QFile::encodeName(m_fileName))
    , m_maxBytes(maxBytes)
{
}

TIniFile::Stamp TIniFile::currentStamp() const
{
    // Asked before every read: one system call, without the conversions QFileInfo makes.
    struct stat status { };
    if (::stat(m_encodedName.constData(), &status) != 0)
        return Stamp();
    return Stamp { true, qint64(status.st_size), qint64(status.st_ino),
        qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec,
        qint64(status.st_ctim.tv_sec) * 1000000000 + status.st_ctim.tv_nsec };
}

void TIniFile::refresh() const
{
    if (m_pending || m_heldInBracket)
        return;
    const Stamp stamp = currentStamp();
    if (m_loaded && stamp == m_stamp) {
        m_heldInBracket = m_updateDepth > 0;
        return;
    }
    QList<QString> lines;
    TIniText parsed;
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
            parsed = TIniText(std::move(lines));
            const QString damage = m_emptyIsDamage && body.trimmed().isEmpty()
                ? QStringLiteral("it is empty")
                : damageIn(bytes, parsed);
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
    m_text = std::move(parsed);
    m_crlf = crlf;
    m_bom = bom;
    m_latin1 = latin1;
    m_refusal = refusal;
    m_failure = failure;
    m_damaged = damaged;
    m_stamp = stamp;
    m_loaded = true;
    m_heldInBracket = m_updateDepth > 0;
}

TIniFile::~TIniFile() = default;

void TIniFile::change(const std::function<void(TIniText &)> &edit)
{
    if (!m_lock) {
        // Another copy of the program may have written the file since it was read here: the
        // edit goes into the file as it is now, which stays locked until it is written.
        m_lock = std::make_unique<StateFileLock>(m_fileName, false);
        if (!m_pending) {
            m_heldInBracket = false;
            refresh();
        }
    }
    // Outside a bracket the lock goes with this change; inside, at the bracket's end.
    std::unique_ptr<StateFileLock> held;
    if (m_updateDepth == 0)
        held = std::move(m_lock);
    if (!m_refusal.isEmpty()) {
        if (m_reportsToUser)
            throw EStateFileRefused(m_refusal);
        throw Exception(m_refusal);
    }
    if (m_updateDepth > 0) {
        // A failed save at the end of the bracket reads the file again (endUpdate), so the
        // group's changes go straight into the text: a copy for every write of the group would
        // make saving many keys cost their number times the file's size.
        edit(m_text);
        m_pending = true;
        return;
    }
    TIniText text = m_text;
    edit(text);
    writeLines(text);
}

void TIniFile::writeLines(const TIniText &text)
{
    const QList<QString> &lines = text.Lines();
    const QByteArray eol(m_crlf ? "\r\n" : "\n");
    const QByteArray bom(m_bom ? "\xef\xbb\xbf" : "");
    // A Latin-1 file stays Latin-1 as long as it reads back as the lines it was given: not when
    // a line holds a character Latin-1 has not.
    bool latin1 = m_latin1;
    for (qsizetype l = 0; latin1 && l < lines.size(); ++l) {
        for (const QChar c : lines[l])
            latin1 = latin1 && c.unicode() < 0x100;
    }
    // Every line the file had keeps its bytes so: Latin-1 and UTF-8 both give back the bytes
    // they were decoded from.
    const auto encode = [&] {
        QByteArray bytes = bom;
        for (const QString &line : lines) {
            bytes += latin1 ? line.toLatin1() : line.toUtf8();
            bytes += eol;
        }
        return bytes;
    };
    QByteArray bytes = encode();
    const bool encodedLatin1 = latin1;
    // Nor when its bytes have become UTF-8 (the last line that was not has gone): they would be
    // read back as UTF-8, changing every accented character of the lines kept. In both cases
    // it is written as UTF-8 throughout.
    if (latin1 && !isAscii(bytes) && isUtf8(bytes.mid(bom.size())))
        latin1 = false;
    if (encodedLatin1 && !latin1)
        bytes = encode();
    if (m_damaged && QFileInfo::exists(m_fileName))
        CopyDamagedFileAside(m_fileName);
    WriteFileAtomically(m_fileName, bytes);
    m_text = text;
    m_latin1 = latin1;
    m_stamp = currentStamp();
}

int TIniFile::findKey(QStringView section, QStringView key) const
{
    return m_text.FindKey(m_text.FindSection(section.trimmed()), key.trimmed());
}

QString TIniFile::ReadString(const QString &section, const QString &key, const QString &def) const
{
    refresh();
    const int index = findKey(section, key);
    return index < 0 ? def : m_text.ValueOf(index).toString();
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
    const int index = findKey(sectionName, keyName);
    if (index >= 0) {
        // Keep the key as the file spells it.
        const QString line = keyValueLine(m_text.NameOf(index), value);
        change([&](TIniText &text) { text.Replace(index, line); });
        return;
    }
    const QString newLine = keyName + u'=' + value;
    if (const int found = m_text.FindSection(sectionName); found >= 0) {
        // After the last non-blank line of the section's first occurrence.
        const int at = m_text.LastFilledOf(found) + 1;
        change([&](TIniText &text) { text.Insert(at, { newLine }); });
        return;
    }
    const QList<QString> &lines = m_text.Lines();
    QList<QString> added;
    if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
        added.append(QString());
    added.append(u'[' + sectionName + u']');
    added.append(newLine);
    const int at = int(lines.size());
    change([&](TIniText &text) { text.Insert(at, added); });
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
    const int found = m_text.FindSection(QStringView(section).trimmed());
    for (int line = found < 0 ? -1 : m_text.FirstKeyOf(found); line >= 0;
         line = m_text.NextKeyAfter(line))
        keys.Add(m_text.NameOf(line).toString());
}

void TIniFile::ReadSections(TStringList &sections) const
{
    refresh();
    sections.Clear();
    for (int i = 0; i < m_text.SectionCount(); ++i)
        sections.Add(m_text.NameOf(m_text.HeaderOf(i)).toString());
}

void TIniFile::ReadSectionValues(const QString &section, TStringList &values) const
{
    refresh();
    values.Clear();
    const int found = m_text.FindSection(QStringView(section).trimmed());
    for (int line = found < 0 ? -1 : m_text.FirstKeyOf(found); line >= 0;
         line = m_text.NextKeyAfter(line))
        values.Add(keyValueLine(m_text.NameOf(line), m_text.ValueOf(line)));
}

void TIniFile::ReadSectionValuesAsWritten(const QString &section, TStringList &values) const
{
    refresh();
    values.Clear();
    const int found = m_text.FindSection(QStringView(section).trimmed());
    for (int line = found < 0 ? -1 : m_text.FirstKeyOf(found); line >= 0;
         line = m_text.NextKeyAfter(line)) {
        // A key line always has its "=": the parse found one.
        const QString &text = m_text.Lines()[line];
        values.Add(
            keyValueLine(m_text.NameOf(line), QStringView(text).sliced(text.indexOf(u'=') + 1)));
    }
}

QString TIniFile::ReadFailure() const
{
    refresh();
    return m_failure;
}

int TIniFile::LineCount() const
{
    refresh();
    return int(m_text.Lines().size());
}

bool TIniFile::SectionExists(const QString &section) const
{
    refresh();
    return m_text.FindSection(QStringView(section).trimmed()) >= 0;
}

bool TIniFile::ValueExists(const QString &section, const QString &key) const
{
    refresh();
    return findKey(section, key) >= 0;
}

void TIniFile::EraseSection(const QString &section)
{
    refresh();
    const int found = m_text.FindSection(QStringView(section).trimmed());
    if (found < 0)
        return;
    // Every line of every occurrence, its header included.
    std::vector<bool> drop(size_t(m_text.Lines().size()), false);
    for (int i = 0; i < m_text.Lines().size(); ++i)
        drop[size_t(i)] = m_text.SectionOfLine(i) == found;
    change([&](TIniText &text) { text.Remove(drop); });
}

void TIniFile::DeleteKey(const QString &section, const QString &key)
{
    refresh();
    const int found = m_text.FindSection(QStringView(section).trimmed());
    const QStringView name = QStringView(key).trimmed();
    if (m_text.FindKey(found, name) < 0)
        return;
    // The key in every occurrence of the section.
    std::vector<bool> drop(size_t(m_text.Lines().size()), false);
    for (int i = 0; i < m_text.Lines().size(); ++i)
        drop[size_t(i)] = m_text.SectionOfLine(i) == found && m_text.KindOf(i) == TIniText::KeyLine
            && m_text.NameOf(i).compare(name, Qt::CaseInsensitive) == 0;
    change([&](TIniText &text) { text.Remove(drop); });
}

void TIniFile::UpdateFile()
{
    refresh();
    change([](TIniText &) {});
}

void TIniFile::beginUpdate()
{
    ++m_updateDepth;
}

void TIniFile::endUpdate()
{
    if (m_updateDepth == 0 || --m_updateDepth > 0)
        return;
    m_heldInBracket = false;
    const std::unique_ptr<StateFileLock> held = std::move(m_lock);
    if (!m_pending)
        return;
    m_pending = false;
    try {
        writeLines(m_text);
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
    m_lock.reset();
    m_heldInBracket = false;
    if (m_pending) {
        m_pending = false;
        m_loaded = false;
    }
}

} // namespace qd
