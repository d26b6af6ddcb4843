#pragma once

// Writing a text's paragraphs as file bytes, from the editor itself or from a snapshot that a
// worker thread writes while the editor goes on.

#include "editor/ParagraphsList.h"
#include "editor/TextEncoding.h"

#include <QString>
#include <QStringView>

#include <functional>
#include <vector>

class QIODevice;

namespace qd {

// How the paragraphs become bytes.
struct TTextWriteFormat {
    QString LineBreak = QStringLiteral("\r\n"); // between paragraphs, not after the last
    // A single-byte encoding while every character fits it, else UTF-8; UTF-16 and UTF-32
    // always begin with their byte-order mark.
    TTextEncoding Encoding = TTextEncoding::Utf8;
    bool Bom = false; // UTF-8 text begins with a byte-order mark
    bool StaticFormat = true; // style codes that cancel each other are left out
    bool DiscardTrailingBlanks = false; // trailing tabs and spaces are left out
};

// Writes count paragraphs, paragraph i being textOf(i), in blocks of about 1 MB. progress (may
// be empty) is told the paragraphs done now and then. Throws Exception when a write fails.
void WriteParagraphs(QIODevice &stream, qint64 count,
    const std::function<QStringView(qint64)> &textOf, const TTextWriteFormat &format,
    const std::function<void(qint64 done)> &progress);

// The paragraphs of a text at one moment, readable on any thread while the text itself goes on
// changing: paragraphs still reading from a loaded text share it (the list never writes to
// such a text), the others are copied into one string. Loaded paragraphs that follow each other
// in their text as they were read (one line break between them) are kept as one piece of that
// text, split again at its breaks when written; so taking a snapshot costs a look at each
// paragraph and a copy of the edited ones, and holds memory for the edited ones only.
//
// A big text's snapshot is taken in parts on the editing thread (Begin, then TakePart until it
// says whole), so that thread stays free for the user between the parts; edits meanwhile leave
// the snapshot as the text was at Begin (see TParagraphsList::TPartReader).
class TTextSnapshot : private TParagraphsList::TPartReader {
public:
    explicit TTextSnapshot(const TParagraphsList &paragraphs);
    // Paragraphs first .. first + count - 1 only, taken at once.
    TTextSnapshot(const TParagraphsList &paragraphs, qint64 first, qint64 count);
    // Empty until Begin.
    TTextSnapshot() = default;
    ~TTextSnapshot();
    TTextSnapshot(const TTextSnapshot &) = delete;
    TTextSnapshot &operator=(const TTextSnapshot &) = delete;

    // Starts taking paragraphs' texts as they stand now; the list must outlive the taking (or
    // see Abandon first).
    void Begin(TParagraphsList &paragraphs);
    // Takes about maxParagraphs more paragraphs; true once the snapshot is whole, when the list
    // is no longer looked at.
    bool TakePart(qint64 maxParagraphs);
    bool Whole() const { return m_list == nullptr; }
    // Stops taking (the snapshot stays incomplete) and lets go of the list.
    void Abandon();

    // Paragraphs taken.
    qint64 Count() const { return m_count; }
    // Writes it as WriteParagraphs does.
    void Write(QIODevice &stream, const TTextWriteFormat &format,
        const std::function<void(qint64 done)> &progress = {}) const;
    // Hands each paragraph's text to each, in order.
    void ForEachParagraph(const std::function<void(QStringView text)> &each) const;
    // Characters the snapshot spans: the paragraphs' own and the line breaks inside runs of
    // loaded paragraphs, so at least the text's characters (room to reserve for it).
    qint64 SpannedCharacters() const;
    // Lets go of the texts (on the thread that wrote them, once written).
    void Release();

private:
    // Paragraphs whose characters lie together: one paragraph as it is (Paragraphs 0), or
    // Paragraphs loaded paragraphs with the line breaks between them.
    struct Piece {
        const char16_t *From;
        qsizetype Length;
        qint64 Paragraphs;
    };

    void TakeRest() override;
    void take(const TParagraphsList &paragraphs, qint64 from, qint64 to);
    // p continues the run of loaded paragraphs that the last piece is; false when it does not.
    bool extendRun(const TParagraph *p);
    void closeRun();

    TParagraphsList *m_list = nullptr; // while being taken in parts
    std::vector<QString> m_holders; // the texts the pieces read from
    QString m_copies; // the edited paragraphs' texts being gathered
    std::vector<Piece> m_pieces;
    qint64 m_count = 0;
    // While the last piece is a run: where it ends so far, and where its loaded text ends.
    const char16_t *m_runEnd = nullptr;
    const char16_t *m_runSourceEnd = nullptr;
};

} // namespace qd
