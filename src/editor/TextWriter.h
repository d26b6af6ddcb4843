#pragma once

// Writing a text's paragraphs as file bytes, from the editor itself or from a snapshot that a
// worker thread writes while the editor goes on.

#include <QString>
#include <QStringView>

#include <functional>
#include <vector>

class QIODevice;

namespace qd {

class TParagraphsList;

// How the paragraphs become bytes.
struct TTextWriteFormat {
    QString LineBreak = QStringLiteral("\r\n"); // between paragraphs, not after the last
    bool Latin1 = false; // Latin-1 while every character fits, else UTF-8
    bool Bom = false; // UTF-8 text begins with a byte-order mark
    bool StaticFormat = true; // style codes that cancel each other are left out
    bool DiscardTrailingBlanks = false; // trailing tabs and spaces are left out
};

// Every character of text has a Latin-1 code.
bool FitsLatin1(QStringView text);

// Writes count paragraphs, paragraph i being textOf(i), in blocks of about 1 MB. progress (may
// be empty) is told the paragraphs done now and then. Throws Exception when a write fails.
void WriteParagraphs(QIODevice &stream, qint64 count,
    const std::function<QStringView(qint64)> &textOf, const TTextWriteFormat &format,
    const std::function<void(qint64 done)> &progress);

// The paragraphs of a text at one moment, readable on any thread while the text itself goes on
// changing: paragraphs still reading from a loaded text share it (the list never writes to
// such a text), the others are copied into one string. Taking one costs a pass over the
// paragraphs and a copy of the edited ones only.
class TTextSnapshot {
public:
    explicit TTextSnapshot(const TParagraphsList &paragraphs);

    qint64 Count() const { return qint64(m_paragraphs.size()); }
    QStringView Text(qint64 index) const { return m_paragraphs[size_t(index)]; }
    // Writes it as WriteParagraphs does.
    void Write(QIODevice &stream, const TTextWriteFormat &format,
        const std::function<void(qint64 done)> &progress = {}) const;

private:
    std::vector<QString> m_holders; // the texts the views below read from
    std::vector<QStringView> m_paragraphs;
};

} // namespace qd
