#pragma once

#include "IniText.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace qd {

class TStringList;

// An ini file with Windows ini semantics: "[Section]" headers and "key=value" lines, section and
// key names compared case-insensitively, blanks around names and values trimmed, values taken
// as they stand up to the line end (no quoting, no list splitting). Lines starting with ";",
// lines without "=", keys before the first section and malformed headers are ignored on read
// but kept on write. A section that appears twice is one section: the first occurrence of a key
// wins.
//
// As with the Windows calls, every Write/Erase/Delete goes straight to the file: the whole file
// is rewritten atomically (WriteFileAtomically), keeping every other line, comment and the order. A
// failed save raises Exception and leaves both the file and this object unchanged. The file is read
// on first use and read again whenever it changed on disk, so other writers are seen. CR LF and LF
// files are both read; a rewrite keeps the file's line-break style (CR LF for new files), and
// every line it did not change keeps its bytes, even ones that are not UTF-8.
//
// The program's settings live in such files, so damage is told, not hidden (ReportStateFileOnce):
// - a file larger than maxBytes, something that is not a regular file, or a file that cannot be
//   read is refused: it reads as empty (every read gives its default) and every write raises
//   Exception, so the file is left exactly as it is;
// - a file that reads but is not an ini file (bytes that are not text, lines that are neither a
//   section, a key, a comment nor blank) is reported, and copied aside ("<name>.damaged") before
//   it is first rewritten; so is an empty file where SetEmptyIsDamage says that the program
//   never leaves the file empty (a settings file, whose save writes every setting).
// A document the user chose (not the program's own state) turns the reports off and asks
// ReadFailure itself, to say what happened in its own words.
class StateFileLock;

class TIniFile {
public:
    static constexpr qint64 DefaultMaxBytes = 4 * 1024 * 1024;

    explicit TIniFile(QString fileName, qint64 maxBytes = DefaultMaxBytes);
    ~TIniFile();
    TIniFile(const TIniFile &) = delete;
    TIniFile &operator=(const TIniFile &) = delete;

    const QString &FileName() const { return m_fileName; }

    // Before the first read: whether an empty file counts as damaged (see above).
    void SetEmptyIsDamage(bool value) { m_emptyIsDamage = value; }
    // Before the first read: whether refusals and damage go to ReportStateFileOnce.
    void SetReportsToUser(bool value) { m_reportsToUser = value; }
    // Why the file as last read was refused ("Permission denied", "it is larger than ..."),
    // or an empty string when it was read or is not there.
    QString ReadFailure() const;

    QString ReadString(const QString &section, const QString &key, const QString &def) const;
    // Decimal, or hexadecimal with "0x" or "$"; the default for a missing key or garbage.
    int ReadInteger(const QString &section, const QString &key, int def) const;
    // An integer value: non-zero is true; the default for a missing key or garbage.
    bool ReadBool(const QString &section, const QString &key, bool def) const;
    // "." as the decimal point; the default for a missing key or garbage.
    double ReadFloat(const QString &section, const QString &key, double def) const;

    // Raises Exception for a section or key that could not be read back as written (empty,
    // containing a line break, "]" in a section, "=" in a key) and for a value with a line break.
    void WriteString(const QString &section, const QString &key, const QString &value);
    void WriteInteger(const QString &section, const QString &key, int value);
    // Writes "1" or "0".
    void WriteBool(const QString &section, const QString &key, bool value);

    // These clear the list and fill it: key names, section names, or key=value lines; each name
    // once, in order of first appearance.
    void ReadSection(const QString &section, TStringList &keys) const;
    void ReadSections(TStringList &sections) const;
    void ReadSectionValues(const QString &section, TStringList &values) const;
    // As ReadSectionValues, but each value exactly as written after the first "=", blanks
    // kept: for files whose values are text lines that may begin or end with blanks.
    void ReadSectionValuesAsWritten(const QString &section, TStringList &values) const;
    // The number of lines of the file as last read (blank lines and comments included).
    int LineCount() const;

    // True when the file has a header for the section, even one without keys.
    bool SectionExists(const QString &section) const;
    bool ValueExists(const QString &section, const QString &key) const;

    // Removes every occurrence of the section with all its lines.
    void EraseSection(const QString &section);
    // Removes the key from every occurrence of the section, so no later duplicate shows through.
    void DeleteKey(const QString &section, const QString &key);
    // Writes the current contents to the file (creating it when missing). Writes already save
    // at once, so this is needed only to create or rewrite the file on purpose.
    void UpdateFile();

    // Brackets a group of writes that must reach the file together: inside the outermost
    // bracket writes change only this object (reads see them), and endUpdate saves them in one
    // atomic rewrite. A failed save raises, leaves the file whole and drops the group's changes.
    // cancelUpdate ends a bracket and drops them without writing. Reads inside a bracket see the
    // file as the bracket first read it: a group of reads (loading every setting) gets one state
    // of the file even while another program saves it, and asks the file system once.
    void beginUpdate();
    void endUpdate();
    void cancelUpdate();

private:
    struct Stamp {
        bool exists = false;
        qint64 size = -1;
        qint64 inode = -1;
        // Nanoseconds; the status change time also moves when a file of the same size and time
        // takes the place of another.
        qint64 modified = -1;
        qint64 changed = -1;
        bool operator==(const Stamp &) const = default;
    };

    Stamp currentStamp() const;
    void refresh() const;
    // Applies an edit: inside an update bracket to the text alone, else to a copy that becomes
    // the text once the file is written.
    void change(const std::function<void(TIniText &)> &edit);
    void writeLines(const TIniText &text);
    // The value line of key in section (first occurrence), or -1.
    int findKey(QStringView section, QStringView key) const;

    QString m_fileName;
    QByteArray m_encodedName;
    // The lines as read or last written, parsed, with where each section and key is.
    mutable TIniText m_text;
    mutable Stamp m_stamp;
    mutable bool m_loaded = false;
    mutable bool m_crlf = true;
    mutable bool m_bom = false;
    // The file did not read as UTF-8: new lines are written as Latin-1 where they can be.
    mutable bool m_latin1 = false;
    // Why the file was not read; writes are refused while it is set.
    mutable QString m_refusal;
    mutable QString m_failure;
    mutable bool m_damaged = false;
    bool m_emptyIsDamage = false;
    bool m_reportsToUser = true;
    qint64 m_maxBytes;
    int m_updateDepth = 0;
    // Writes made inside a bracket and not yet saved; reads then keep m_text as it is.
    bool m_pending = false;
    // The file was read (or found unchanged) inside the current bracket: it is not asked again.
    mutable bool m_heldInBracket = false;
    // Held from a change's fresh read of the file to its write (the end of a bracket), so that
    // another copy of the program writing the same file meanwhile loses none of its keys.
    std::unique_ptr<StateFileLock> m_lock;
};

} // namespace qd
