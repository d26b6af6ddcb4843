#include "TuningProjectFile.h"

#include "classlib/TextFile.h"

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
    explicit ProjectReader(const QByteArray &bytes)
    {
        QString text = DecodeText(bytes);
        text.replace(kCrLf, QStringLiteral("\n"));
        m_lines = text.split(QLatin1Char('\n'));
        // The last line break ends the last line rather than starting an empty one.
        if (!m_lines.isEmpty() && m_lines.constLast().isEmpty())
            m_lines.removeLast();
    }

    TTuningProject Read()
    {
        TTuningProject project;
        next(QStringLiteral("the format version"));
        project.userName = next(QStringLiteral("the user name"));
        project.database = next(QStringLiteral("the database name"));
        while (!restIsBlank())
            project.statements.push_back(readStatement());
        return project;
    }

private:
    [[noreturn]] void fail(const QString &reason) const
    {
        throw ETuningProjectError(reason, reason);
    }

    bool atEnd() const { return m_pos >= m_lines.size(); }

    bool restIsBlank() const
    {
        for (qsizetype i = m_pos; i < m_lines.size(); ++i)
            if (!m_lines.at(i).trimmed().isEmpty())
                return false;
        return true;
    }

    QString next(const QString &what)
    {
        if (atEnd())
            fail(QStringLiteral("The file ends before %1.").arg(what));
        return m_lines.at(m_pos++);
    }

    static QString marker(const QString &line) { return line.left(2); }
    static QString content(const QString &line) { return line.mid(2); }

    QString readBlock(const QString &what)
    {
        QStringList lines;
        for (;;) {
            const QString line = next(QStringLiteral("the end of %1").arg(what));
            if (marker(line) == kTerminator)
                return lines.join(kCrLf);
            lines << content(line);
        }
    }

    std::array<int, tnCount> readNumbers(const QString &name)
    {
        const QString line = next(QStringLiteral("the timings of \"%1\"").arg(name));
        const qsizetype lineNo = m_pos;
        const QStringList parts = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        std::array<int, tnCount> numbers {};
        bool ok = parts.size() == tnCount;
        for (int i = 0; ok && i < tnCount; ++i)
            numbers[i] = parts.at(i).toInt(&ok);
        if (!ok)
            fail(QStringLiteral("Line %1 should hold ten whole numbers: \"%2\"")
                     .arg(lineNo)
                     .arg(line));
        return numbers;
    }

    TTuningStatement readStatement()
    {
        TTuningStatement statement;
        statement.name = next(QStringLiteral("a statement name"));
        statement.text = readBlock(QStringLiteral("the text of \"%1\"").arg(statement.name));
        statement.plan = readBlock(QStringLiteral("the plan of \"%1\"").arg(statement.name));
        statement.numbers = readNumbers(statement.name);
        const QString hintsOf = QStringLiteral("the hints of \"%1\"").arg(statement.name);
        for (;;) {
            const QString line = next(QStringLiteral("the end of %1").arg(hintsOf));
            if (marker(line) == kTerminator)
                break;
            TTuningHint hint;
            hint.hint = content(line);
            hint.parameters = content(next(QStringLiteral("the parameters of a hint")));
            hint.hintText = content(next(QStringLiteral("the text of a hint")));
            statement.hints.push_back(std::move(hint));
        }
        return statement;
    }

    QStringList m_lines;
    qsizetype m_pos = 0;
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

TTuningProject ParseTuningProject(const QByteArray &bytes)
{
    return ProjectReader(bytes).Read();
}

TTuningProject ReadTuningProject(const QString &fileName)
{
    const QByteArray bytes = ReadFileBytes(fileName);
    try {
        return ParseTuningProject(bytes);
    } catch (const ETuningProjectError &e) {
        throw ETuningProjectError(fileName + QStringLiteral(": ") + e.Reason(), e.Reason());
    }
}

} // namespace qd
