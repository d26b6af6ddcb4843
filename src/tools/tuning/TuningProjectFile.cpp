#include "TuningProjectFile.h"

#include "classlib/TextFile.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace qd {

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kTerminator = QStringLiteral("//");
const QString kContent = QStringLiteral("/ ");

// The lines of a multi-line value; an empty value has none (so it is written as the
// terminator alone).
QStringList valueLines(const QString &value)
{
    if (value.isEmpty())
        return {};
    QString text = value;
    text.replace(kCrLf, QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text.split(QLatin1Char('\n'));
}

// Names and hint fields are one line each; a line break in one would shift every later line.
QString singleLine(QString value)
{
    value.replace(kCrLf, QStringLiteral(" "));
    value.replace(QLatin1Char('\r'), QLatin1Char(' '));
    value.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return value;
}

void appendBlock(QStringList &out, const QString &value)
{
    for (const QString &line : valueLines(value))
        out << kContent + line;
    out << kTerminator;
}

// Whether the bytes are UTF-8 as the text decoder judges them (a sequence cut off at the end is
// an error). Decoded a piece at a time into one small buffer that is then dropped: the text is
// never held whole beside the values made from it.
bool isUtf8(QByteArrayView bytes)
{
    // Plain ASCII needs no decoding; it is passed over eight bytes at a time.
    qsizetype from = 0;
    for (quint64 word = 0; from + qsizetype(sizeof word) <= bytes.size(); from += sizeof word) {
        std::memcpy(&word, bytes.data() + from, sizeof word);
        if (word & 0x8080808080808080u)
            break;
    }
    while (from < bytes.size() && uchar(bytes[from]) < 0x80)
        ++from;
    constexpr qsizetype pieceSize = 64 * 1024;
    QString buffer(std::min(pieceSize, bytes.size() - from), Qt::Uninitialized);
    while (from < bytes.size()) {
        qsizetype end = std::min(from + pieceSize, bytes.size());
        // Cut before a byte that starts a character (at most three continue one), so that each
        // piece reads as it does within the whole.
        for (int back = 0; end < bytes.size() && back < 3 && (uchar(bytes[end]) & 0xC0) == 0x80;
             ++back)
            --end;
        QStringDecoder utf8(QStringDecoder::Utf8,
            QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
        utf8.appendToBuffer(buffer.data(), bytes.sliced(from, end - from));
        if (utf8.hasError())
            return false;
        from = end;
    }
    return true;
}

} // namespace

qsizetype TuningValueBytes(QStringView value)
{
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char16_t unit = value[i].unicode();
        if (unit < 0x80)
            bytes += 1;
        else if (unit < 0x800)
            bytes += 2;
        else if (QChar::isHighSurrogate(unit) && i + 1 < value.size()
            && QChar::isLowSurrogate(value[i + 1].unicode())) {
            bytes += 4;
            ++i;
        } else if (QChar::isSurrogate(unit))
            bytes += 1; // a lone half is written as one '?'
        else
            bytes += 3;
    }
    return bytes;
}

namespace {

class ProjectReader {
public:
    // The lines are read one at a time from the file's bytes, as views, and each value is
    // decoded from them into its own text: a file costs its bytes once, and each value it
    // holds once more. The bytes are UTF-8 (a byte order mark skipped) or else Latin-1.
    ProjectReader(const QByteArray &bytes, const TTuningReadProgress &progress)
        : m_bytes(bytes)
        , m_utf8(isUtf8(bytes))
        , m_progress(progress)
    {
        if (m_utf8) {
            // The decoder skips one mark and the text reader one more.
            for (int i = 0; i < 2 && QByteArrayView(m_bytes).sliced(m_pos).startsWith(kBom); ++i)
                m_pos += kBom.size();
        }
    }

    TTuningProject Read()
    {
        TTuningProject project;
        next([] { return QStringLiteral("the format version"); });
        project.userName = text(next([] { return QStringLiteral("the user name"); }));
        project.database = text(next([] { return QStringLiteral("the database name"); }));
        // Room for the statements the file seems to hold, taken once: grown one by one, the
        // list would be copied at every doubling and once more to give the spare room back.
        project.statements.reserve(std::size_t(estimatedStatements()));
        while (!restIsBlank()) {
            if (project.statements.size() >= std::size_t(MaxTuningStatements))
                fail(QStringLiteral("It holds more than %1 statements, the most a project may "
                                    "hold.")
                         .arg(MaxTuningStatements));
            project.statements.push_back(readStatement(project.statements.size() + 1));
        }
        // What the project holds is all it keeps (a statement named like a terminator makes
        // the estimate too high).
        project.statements.shrink_to_fit();
        return project;
    }

private:
    static constexpr QByteArrayView kBom = "\xEF\xBB\xBF";

    // A statement ends three blocks (its text, its plan and its hints), each with a line that
    // starts with the terminator, which no content line does.
    int estimatedStatements() const
    {
        qsizetype terminators = 0;
        const char *const end = m_bytes.constData() + m_bytes.size();
        for (const char *at = m_bytes.constData() + m_pos; at < end;) {
            if (end - at >= 2 && at[0] == '/' && at[1] == '/')
                ++terminators;
            const void *lf = std::memchr(at, '\n', size_t(end - at));
            if (!lf)
                break;
            at = static_cast<const char *>(lf) + 1;
        }
        return int(std::min<qsizetype>(terminators / 3, MaxTuningStatements));
    }

    [[noreturn]] void fail(const QString &reason) const
    {
        throw ETuningProjectError(reason, reason);
    }

    // Past the last line; a line break at the very end ends the last line rather than
    // starting an empty one.
    bool atEnd() const { return m_pos >= m_bytes.size(); }

    // The line at pos without its line break; end is where the next line starts.
    QByteArrayView lineAt(qsizetype pos, qsizetype &end) const
    {
        const qsizetype lf = m_bytes.indexOf('\n', pos);
        QByteArrayView line
            = QByteArrayView(m_bytes).sliced(pos, (lf < 0 ? m_bytes.size() : lf) - pos);
        if (lf >= 0 && line.endsWith('\r'))
            line.chop(1);
        end = lf < 0 ? m_bytes.size() : lf + 1;
        return line;
    }

    // The characters of the bytes, in the file's encoding.
    QString text(QByteArrayView bytes) const
    {
        QString value(bytes.size(), Qt::Uninitialized);
        value.truncate(append(value.data(), bytes) - value.data());
        return value;
    }

    // Decodes the bytes to out (room for as many characters as bytes); the end of what it wrote.
    QChar *append(QChar *out, QByteArrayView bytes) const
    {
        if (!m_utf8) {
            for (const char byte : bytes)
                *out++ = QChar(uchar(byte));
            return out;
        }
        // A mark at the start of a value is a character of it.
        QStringDecoder utf8(QStringDecoder::Utf8,
            QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
        return utf8.appendToBuffer(out, bytes);
    }

    // The number of characters (UTF-16 units) the bytes decode to.
    qsizetype length(QByteArrayView bytes) const
    {
        if (!m_utf8)
            return bytes.size();
        qsizetype units = 0;
        for (const char byte : bytes) {
            const uchar b = uchar(byte);
            // One unit for each byte that starts a character, two for one beyond 16 bits.
            units += ((b & 0xC0) != 0x80) + (b >= 0xF0);
        }
        return units;
    }

    bool restIsBlank() const
    {
        for (qsizetype i = m_pos; i < m_bytes.size(); ++i) {
            const uchar b = uchar(m_bytes[i]);
            if (b >= 0x80) {
                // Beyond ASCII the characters say, as the text reader judges blanks.
                const QString rest = text(QByteArrayView(m_bytes).sliced(i));
                return std::all_of(rest.begin(), rest.end(), [](QChar c) { return c.isSpace(); });
            }
            if (b != ' ' && (b < '\t' || b > '\r'))
                return false;
        }
        return true;
    }

    // The next line; `what` names what was expected there, put into words only when the file
    // ends before it, so that reading a line makes no text of its own.
    template <typename Describe> QByteArrayView next(const Describe &what)
    {
        if (atEnd())
            fail(QStringLiteral("The file ends before %1.").arg(what()));
        if (m_progress && m_lineNo % 4096 == 0)
            m_progress(m_pos, m_bytes.size());
        qsizetype end = 0;
        const QByteArrayView line = lineAt(m_pos, end);
        m_pos = end;
        ++m_lineNo;
        return line;
    }

    static bool isTerminator(QByteArrayView line) { return line.startsWith("//"); }

    // The line without its first two characters (the "/ " of a content line) as bytes; false
    // when those are not two single bytes, which a damaged file can have.
    static bool contentBytes(QByteArrayView line, QByteArrayView &content)
    {
        if (line.size() >= 2 && (uchar(line[0]) >= 0x80 || uchar(line[1]) >= 0x80))
            return false;
        content = line.size() <= 2 ? QByteArrayView() : line.sliced(2);
        return true;
    }

    QString content(QByteArrayView line) const
    {
        QByteArrayView bytes;
        return contentBytes(line, bytes) ? text(bytes) : text(line).mid(2);
    }

    // `what` names the block ("the text of ..."), for the messages only.
    // The block's lines are found first and its text made in one piece, of the size it takes.
    template <typename Describe> QString readBlock(const Describe &what)
    {
        const qsizetype start = m_pos;
        qsizetype size = 0;
        int lines = 0;
        for (;; ++lines) {
            const QByteArrayView line
                = next([&] { return QStringLiteral("the end of %1").arg(what()); });
            if (isTerminator(line))
                break;
            QByteArrayView bytes;
            size += (lines > 0 ? kCrLf.size() : 0)
                + (contentBytes(line, bytes) ? length(bytes) : content(line).size());
            if (size > MaxTuningTextLength) {
                const QString named = what();
                fail(QStringLiteral("%1 is longer than %2 characters, the most a statement "
                                    "may hold.")
                         .arg(named.front().toUpper() + named.mid(1))
                         .arg(MaxTuningTextLength));
            }
        }
        QString block(size, Qt::Uninitialized);
        QChar *out = block.data();
        qsizetype pos = start;
        for (int i = 0; i < lines; ++i) {
            if (i > 0) {
                *out++ = u'\r';
                *out++ = u'\n';
            }
            const QByteArrayView line = lineAt(pos, pos);
            QByteArrayView bytes;
            if (contentBytes(line, bytes)) {
                out = append(out, bytes);
            } else {
                const QString rest = content(line);
                out = std::copy(rest.begin(), rest.end(), out);
            }
        }
        block.truncate(out - block.data());
        return block;
    }

    // The numbers between the blanks of a line, without a list of them; false when there are
    // not exactly ten whole numbers.
    template <typename Line, typename Blank>
    static bool splitNumbers(Line line, Blank blank, std::array<int, tnCount> &numbers)
    {
        bool ok = true;
        int count = 0;
        for (qsizetype from = 0; ok && from < line.size();) {
            qsizetype end = line.indexOf(blank, from);
            if (end < 0)
                end = line.size();
            if (end > from) {
                ok = count < tnCount;
                if (ok)
                    numbers[std::size_t(count)] = line.sliced(from, end - from).toInt(&ok);
                ++count;
            }
            from = end + 1;
        }
        return ok && count == tnCount;
    }

    template <typename Describe> std::array<int, tnCount> readNumbers(const Describe &timings)
    {
        const QByteArrayView bytes = next(timings);
        std::array<int, tnCount> numbers {};
        // A line of ASCII reads as its bytes (the timing lines a project holds); one beyond
        // reads as its characters, as the text reader would.
        if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; })
                ? splitNumbers(bytes, ' ', numbers)
                : splitNumbers(QStringView(text(bytes)), u' ', numbers))
            return numbers;
        fail(QStringLiteral("Line %1 should hold ten whole numbers: \"%2\"")
                 .arg(m_lineNo)
                 .arg(QStringView(text(bytes)).left(200)));
    }

    // A value longer than the room the window keeps for it is refused: cut, it would be saved
    // back cut.
    void checkFits(const QString &value, int limit, const char *kind, std::size_t statementNo,
        std::size_t hintNo = 0) const
    {
        if (TuningValueBytes(value) <= limit)
            return;
        fail(QStringLiteral("The %1 of statement %2%3 is longer than %4 bytes: the project "
                            "cannot be opened without cutting it.")
                 .arg(QLatin1String(kind))
                 .arg(statementNo)
                 .arg(hintNo ? QStringLiteral(" (hint %1)").arg(hintNo) : QString())
                 .arg(limit));
    }

    TTuningStatement readStatement(std::size_t statementNo)
    {
        TTuningStatement statement;
        statement.name = text(next([] { return QStringLiteral("a statement name"); }));
        checkFits(statement.name, MaxTuningNameBytes, "statement name", statementNo);
        // A part of this statement in the messages, which show only the start of its name
        // (names are one line each).
        const auto partOf = [&statement](const char *part) {
            return [part, &statement] {
                return QStringLiteral("the %1 of \"%2\"")
                    .arg(QLatin1String(part), QStringView(statement.name).left(200));
            };
        };
        statement.text = readBlock(partOf("text"));
        statement.plan = readBlock(partOf("plan"));
        statement.numbers = readNumbers(partOf("timings"));
        const auto hintsOf = partOf("hints");
        for (;;) {
            const QByteArrayView line
                = next([&] { return QStringLiteral("the end of %1").arg(hintsOf()); });
            if (isTerminator(line))
                break;
            TTuningHint hint;
            hint.hint = content(line);
            hint.parameters
                = content(next([] { return QStringLiteral("the parameters of a hint"); }));
            hint.hintText = content(next([] { return QStringLiteral("the text of a hint"); }));
            const std::size_t hintNo = statement.hints.size() + 1;
            checkFits(hint.hint, MaxTuningHintBytes, "hint name", statementNo, hintNo);
            checkFits(hint.parameters, MaxTuningParametersBytes, "hint parameter text", statementNo,
                hintNo);
            checkFits(hint.hintText, MaxTuningHintTextBytes, "hint text", statementNo, hintNo);
            statement.hints.push_back(std::move(hint));
        }
        return statement;
    }

    const QByteArray &m_bytes;
    const bool m_utf8;
    const TTuningReadProgress &m_progress;
    qsizetype m_pos = 0;
    qsizetype m_lineNo = 0;
};

} // namespace

QByteArray TuningProjectBytes(const TTuningProject &project)
{
    QStringList out;
    out << QStringLiteral("V1") << singleLine(project.userName) << singleLine(project.database);
    for (const TTuningStatement &statement : project.statements) {
        out << singleLine(statement.name);
        appendBlock(out, statement.text);
        appendBlock(out, statement.plan);
        QStringList numbers;
        for (int value : statement.numbers)
            numbers << QString::number(value);
        out << numbers.join(QLatin1Char(' '));
        for (const TTuningHint &hint : statement.hints)
            out << kContent + singleLine(hint.hint) << kContent + singleLine(hint.parameters)
                << kContent + singleLine(hint.hintText);
        out << kTerminator;
    }
    QString text;
    for (const QString &line : out)
        text += line + kCrLf;
    return text.toUtf8();
}

void WriteTuningProject(const QString &fileName, const TTuningProject &project)
{
    WriteFileAtomically(fileName, TuningProjectBytes(project));
}

TTuningProject ParseTuningProject(const QByteArray &bytes, const TTuningReadProgress &progress)
{
    return ProjectReader(bytes, progress).Read();
}

TTuningProject ReadTuningProject(const QString &fileName, const TTuningReadProgress &progress)
{
    try {
        // Only up to the limit: a larger file is not read into memory at all.
        const QString tooLarge = QStringLiteral("It is larger than %1 bytes, the most a project "
                                                "may be.")
                                     .arg(MaxTuningProjectBytes);
        const qint64 size = QFileInfo(fileName).size();
        if (size > MaxTuningProjectBytes)
            throw ETuningProjectError(tooLarge, tooLarge);
        QFile file(fileName);
        errno = 0;
        if (!file.open(QIODevice::ReadOnly)) {
            const int error = errno != 0 ? errno : EIO;
            throw ETuningProjectIOError(
                QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()),
                error);
        }
        // What the file holds and one byte more (the limit itself would be set aside for every
        // file); one that grew since is read on to one byte past the limit.
        QByteArray bytes = file.read(size + 1);
        if (bytes.size() > size && bytes.size() <= MaxTuningProjectBytes)
            bytes += file.read(MaxTuningProjectBytes + 1 - bytes.size());
        if (file.error() != QFileDevice::NoError) {
            const int error = errno != 0 ? errno : EIO;
            throw ETuningProjectIOError(
                QStringLiteral("Cannot read file \"%1\". %2").arg(fileName, file.errorString()),
                error);
        }
        if (bytes.size() > MaxTuningProjectBytes)
            throw ETuningProjectError(tooLarge, tooLarge);
        return ParseTuningProject(bytes, progress);
    } catch (const ETuningProjectError &e) {
        throw ETuningProjectError(fileName + QStringLiteral(": ") + e.Reason(), e.Reason());
    }
}

} // namespace qd
