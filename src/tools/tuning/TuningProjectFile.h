#pragma once

#include "classlib/Exception.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <functional>
#include <vector>

namespace qd {

// One optimizer hint of a tuning statement: its name, its parameters (without parentheses) and
// the text that goes into the statement's hint comment.
struct TTuningHint {
    QString hint;
    QString parameters;
    QString hintText;
    bool operator==(const TTuningHint &) const = default;
};

// The order of the ten numbers on a statement's timing line.
enum TTuningNumber {
    tnCost,
    tnTimeFirstRow,
    tnTimeRows1,
    tnTimeRows1Count,
    tnTimeRows2,
    tnTimeRows2Count,
    tnTimeRows3,
    tnTimeRows3Count,
    tnTimeAllRows,
    tnTimeAllRowsCount,
    tnCount
};

struct TTuningStatement {
    QString name;
    QString text; // lines joined with CR LF
    QString plan; // lines joined with CR LF
    // -1 where nothing was measured (and a cost of -1 when the plan has none).
    std::array<int, tnCount> numbers { -1, -1, -1, -1, -1, -1, -1, -1, -1, -1 };
    std::vector<TTuningHint> hints;
    bool operator==(const TTuningStatement &) const = default;
};

// What a ".ptp" file holds: the logon it was saved under and the statements in project order.
struct TTuningProject {
    QString userName;
    QString database;
    std::vector<TTuningStatement> statements;
};

// A project file that does not read as one; Reason() says where and why, without the file name.
class ETuningProjectError : public Exception {
public:
    ETuningProjectError(QString message, QString reason)
        : Exception(std::move(message))
        , m_reason(std::move(reason))
    {
    }
    const QString &Reason() const noexcept { return m_reason; }

private:
    QString m_reason;
};

// The file could not be opened or read: ErrorCode is the system's error number (errno).
class ETuningProjectIOError : public Exception {
public:
    ETuningProjectIOError(QString message, int errorCode)
        : Exception(std::move(message))
        , m_errorCode(errorCode)
    {
    }
    int ErrorCode() const noexcept { return m_errorCode; }

private:
    int m_errorCode;
};

// The limits of a project file, far beyond what a person tunes by hand: a larger file, more
// statements or a longer text or plan of one statement are refused with ETuningProjectError, so
// that reading and showing a file costs at most a bounded multiple of these.
constexpr qint64 MaxTuningProjectBytes = 16 * 1024 * 1024;
constexpr int MaxTuningStatements = 10000;
constexpr qsizetype MaxTuningTextLength = 1000000;

// The room the window's tables keep for a statement's name and a hint's name, parameters and
// text, in bytes of UTF-8. A file with a longer one is refused with ETuningProjectError rather
// than cut, so that saving it again cannot write the cut value over the whole one.
constexpr int MaxTuningNameBytes = 256;
constexpr int MaxTuningHintBytes = 32;
constexpr int MaxTuningParametersBytes = 256;
constexpr int MaxTuningHintTextBytes = 512;

// The bytes the value takes in UTF-8, as the window's tables keep it (QString::toUtf8's size),
// counted without making the bytes: the reader checks every name and hint of a project.
qsizetype TuningValueBytes(QStringView value);

// The file's text: CR LF lines, "V1", user, database, then per statement its name, the text
// and plan blocks ("/ " + line each, ended by "//"), the ten numbers, the hint triples and "//".
// Every content line starts with "/ " so that no content line reads as a terminator.
QByteArray TuningProjectBytes(const TTuningProject &project);

// Writes the file atomically (a failed write leaves the old file whole); raises EFileWriteError.
// A file that cannot be opened or read raises ETuningProjectIOError.
void WriteTuningProject(const QString &fileName, const TTuningProject &project);

// Reads the file's bytes (UTF-8, or Latin-1 when they are not UTF-8). A file cut short, a block
// without its terminator or a timing line that is not ten whole numbers raises
// ETuningProjectError: nothing of such a file is taken, so a later save cannot write a part of
// it over the whole.
// progress, when given, is called now and then with the bytes read and the file's size;
// an exception it raises ends the read.
using TTuningReadProgress = std::function<void(qint64 done, qint64 total)>;
TTuningProject ParseTuningProject(
    const QByteArray &bytes, const TTuningReadProgress &progress = {});
TTuningProject ReadTuningProject(const QString &fileName, const TTuningReadProgress &progress = {});

} // namespace qd
