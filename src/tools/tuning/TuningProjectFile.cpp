#include "TuningProjectFile.h"

#include "classlib/TextFile.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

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

class ProjectReader {
public:
    // The lines are read one at a time from the decoded text, as views: a file costs its text
    // once, and each value it holds once more.
    ProjectReader(const QByteArray &bytes, const TTuningReadProgress &progress)
        : m_text(DecodeText(bytes))
        , m_progress(progress)
    {
    }

    TTuningProject Read()
    {
        TTuningProject project;
        next([] { return QStringLiteral("the format version"); });
        project.userName = next([] { return QStringLiteral("the user name"); }).toString();
        project.database = next([] { return QStringLiteral("the database name"); }).toString();
        while (!restIsBlank()) {
            if (project.statements.size() >= std::size_t(MaxTuningStatements))
                fail(QStringLiteral("It holds more than %1 statements, the most a project may "
                                    "hold.")
                         .arg(MaxTuningStatements));
            project.statements.push_back(readStatement());
        }
        // What the project holds is all it keeps: no room left over from growing one by one.
        project.statements.shrink_to_fit();
        return project;
    }

private:
    [[noreturn]] void fail(const QString &reason) const
    {
        throw ETuningProjectError(reason, reason);
    }

    // Past the last line; a line break at the very end ends the last line rather than
    // starting an empty one.
    bool atEnd() const { return m_pos >= m_text.size(); }

    // The line at m_pos without its line break; end is where the next line starts.
    QStringView lineAt(qsizetype pos, qsizetype &end) const
    {
        const qsizetype lf = m_text.indexOf(u'\n', pos);
        QStringView line = QStringView(m_text).sliced(pos, (lf < 0 ? m_text.size() : lf) - pos);
        if (lf >= 0 && line.endsWith(u'\r'))
            line.chop(1);
        end = lf < 0 ? m_text.size() : lf + 1;
        return line;
    }

    bool restIsBlank() const
    {
        for (qsizetype i = m_pos; i < m_text.size(); ++i)
            if (!m_text.at(i).isSpace())
                return false;
        return true;
    }

    // The next line; `what` names what was expected there, put into words only when the file
    // ends before it, so that reading a line makes no text of its own.
    template <typename Describe> QStringView next(const Describe &what)
    {
        if (atEnd())
            fail(QStringLiteral("The file ends before %1.").arg(what()));
        if (m_progress && m_lineNo % 4096 == 0)
            m_progress(m_pos, m_text.size());
        qsizetype end = 0;
        const QStringView line = lineAt(m_pos, end);
        m_pos = end;
        ++m_lineNo;
        return line;
    }

    static bool isTerminator(QStringView line) { return line.startsWith(kTerminator); }
    static QString content(QStringView line) { return line.mid(2).toString(); }

    // `what` names the block ("the text of ..."), for the messages only.
    // The block's lines are found first and its text made in one piece, of the size it takes.
    template <typename Describe> QString readBlock(const Describe &what)
    {
        const qsizetype start = m_pos;
        qsizetype size = 0;
        int lines = 0;
        for (;; ++lines) {
            const QStringView line
                = next([&] { return QStringLiteral("the end of %1").arg(what()); });
            if (isTerminator(line))
                break;
            size += (lines > 0 ? kCrLf.size() : 0) + line.mid(2).size();
            if (size > MaxTuningTextLength) {
                const QString named = what();
                fail(QStringLiteral("%1 is longer than %2 characters, the most a statement "
                                    "may hold.")
                         .arg(named.front().toUpper() + named.mid(1))
                         .arg(MaxTuningTextLength));
            }
        }
        QString block;
        block.reserve(size);
        qsizetype pos = start;
        for (int i = 0; i < lines; ++i) {
            if (i > 0)
                block += kCrLf;
            block += lineAt(pos, pos).mid(2);
        }
        return block;
    }

    template <typename Describe> std::array<int, tnCount> readNumbers(const Describe &timings)
    {
        const QStringView line = next(timings);
        const QList<QStringView> parts = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        std::array<int, tnCount> numbers {};
        bool ok = parts.size() == tnCount;
        for (int i = 0; ok && i < tnCount; ++i)
            numbers[i] = parts.at(i).toInt(&ok);
        if (!ok)
            fail(QStringLiteral("Line %1 should hold ten whole numbers: \"%2\"")
                     .arg(m_lineNo)
                     .arg(line.left(200)));
        return numbers;
    }

    TTuningStatement readStatement()
    {
        TTuningStatement statement;
        statement.name = next([] { return QStringLiteral("a statement name"); }).toString();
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
            const QStringView line
                = next([&] { return QStringLiteral("the end of %1").arg(hintsOf()); });
            if (isTerminator(line))
                break;
            TTuningHint hint;
            hint.hint = content(line);
            hint.parameters
                = content(next([] { return QStringLiteral("the parameters of a hint"); }));
            hint.hintText = content(next([] { return QStringLiteral("the text of a hint"); }));
            statement.hints.push_back(std::move(hint));
        }
        return statement;
    }

    const QString m_text;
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
        if (!file.open(QIODevice::ReadOnly))
            throw Exception(
                QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
        // What the file holds and one byte more (the limit itself would be set aside for every
        // file); one that grew since is read on to one byte past the limit.
        QByteArray bytes = file.read(size + 1);
        if (bytes.size() > size && bytes.size() <= MaxTuningProjectBytes)
            bytes += file.read(MaxTuningProjectBytes + 1 - bytes.size());
        if (file.error() != QFileDevice::NoError)
            throw Exception(
                QStringLiteral("Cannot read file \"%1\". %2").arg(fileName, file.errorString()));
        if (bytes.size() > MaxTuningProjectBytes)
            throw ETuningProjectError(tooLarge, tooLarge);
        return ParseTuningProject(bytes, progress);
    } catch (const ETuningProjectError &e) {
        throw ETuningProjectError(fileName + QStringLiteral(": ") + e.Reason(), e.Reason());
    }
}

} // namespace qd
