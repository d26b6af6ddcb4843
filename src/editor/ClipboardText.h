#pragma once

// What the editor puts on the system clipboard and takes from it. Other programs get plain text
// with Linux line breaks; a column block carries, beside it, a private marker type holding the
// single byte 2. Text from other programs may break its lines with LF, CR LF or CR: each becomes
// a paragraph break of the editor (CR LF).

#include <QString>
#include <QStringList>

class QMimeData;

namespace qd {

class TParagraphsList;

// The marker type of a column block on the clipboard.
inline constexpr char MemoBlockMimeType[] = "application/x-quarlodesk-memoblocktype";
inline constexpr char MemoBlockMarker = 2;

// Editor text (CR LF between paragraphs) as other programs expect it: every CR LF or lone CR
// becomes LF.
QString ClipboardTextFromEditor(const QString &text);
// Text of another program as editor text: LF, CR LF and lone CR each become CR LF.
QString EditorTextFromClipboard(const QString &text);
// The lines of a text broken by CR LF, CR or LF.
QStringList SplitTextLines(const QString &text);

// New clipboard data for editor text; columnBlock adds the block marker.
QMimeData *MakeClipboardData(const QString &editorText, bool columnBlock);
// New clipboard data for the text of paragraphs first .. last of a list, less head characters
// at the start of the first and tail at the end of the last (a selection), as
// MakeClipboardData(text, false) would hold it. The paragraphs are taken as a snapshot that
// shares the loaded texts they read from, and made into the text's UTF-8 bytes at once on a
// worker: a copy of a whole big file costs the GUI thread a look at each paragraph, and every
// reader, another program's paste included, gets the same finished bytes. Edits after the call
// do not reach the data.
QMimeData *MakeSnapshotClipboardData(
    const TParagraphsList &paragraphs, qint64 first, qint64 last, qint64 head, qint64 tail);

struct TClipboardContent {
    bool HasText = false;
    QString Text; // editor text (CR LF between paragraphs)
    bool Block = false; // the marker says the text is a column block
};
// Reads clipboard data (none: nothing there).
TClipboardContent ReadClipboardData(const QMimeData *data);

} // namespace qd
