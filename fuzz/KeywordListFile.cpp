// The keyword lists the program ships ("SQLKeywords.txt", "PLSQLKeywords.txt", "hints.txt") as
// the worksheet reads them: a small text file of one word a line, given to the SQL highlighter,
// which then colours a text made of the same lines. Any file reads (or is refused as too large)
// and highlights without a crash; the keyword list holds at most one keyword a line.
#include "ScratchDir.h"
#include "editor/CodeDocument.h"
#include "editor/HighlightHost.h"
#include "editor/KeywordList.h"
#include "editor/SQLHighlighting.h"
#include "shell/ProgramFiles.h"

#include <QFile>

#include <cstddef>
#include <cstdint>

namespace {

class Document : public qd::CodeDocument {
public:
    Document()
        : Host(*this)
    {
    }
    void ApplyStartStopPass(qd::TCodeNavigator &from, qd::TCodeNavigator &to) override
    {
        Host.ApplyStartStopPass(from, to);
    }
    void ApplyKeywordPass(qd::TCodeNavigator &from, qint64 to) override
    {
        Host.ApplyKeywordPass(from, to);
    }
    qd::THighlightHost Host;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 16384)
        return 0;
    QTemporaryDir &dir = qd::fuzz::ScratchDir();
    const QString file = dir.filePath(QStringLiteral("SQLKeywords.txt"));
    {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        out.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    QStringList words;
    try {
        words = qd::ReadListFile(file);
    } catch (const std::exception &) {
        return 0;
    }
    qd::TSQLHighlighting sql;
    sql.AddKeywords(words);
    if (sql.Highlighter().Keywords().Count() > words.size())
        __builtin_trap();
    Document doc;
    doc.BeginUpdate();
    doc.ReplaceSel(words.join(QStringLiteral("\r\n")));
    doc.EndUpdate();
    sql.AttachTo(doc.Host);
    doc.Host.HighlightAll();
    return 0;
}
