// The file editor's find and replace.
#include "editor/CodeEditor.h"

#include <QElapsedTimer>
#include <QTimer>

#include <optional>

namespace qd {

// Creates the find dialog on the first call, owned by the editor and searching downward at first;
// later calls return the same dialog. Its Find button runs FindNext, and its show and close
// callbacks turn the selection's display on and off.
TFindDialog *TCodeEditor::FindDialog()
{
    if (!m_find) {
        m_find = new TFindDialog(this);
        m_find->setWindowFlag(Qt::Tool);
        m_find->SetOptions(frDown);
        m_find->OnFind = [this](TFindDialog *dialog) { FindNext(dialog); };
        // The selection stays visible while the dialog has the focus.
        m_find->OnShow = [this](TFindDialog *) { SetHideSelection(false); };
        m_find->OnClose = [this](TFindDialog *) { SetHideSelection(true); };
    }
    return m_find;
}

TReplaceDialog *TCodeEditor::ReplaceDialog()
{
    if (!m_replace) {
        // Built like the find dialog. Replace and Replace All both go to Replace, which gets the
        // callback's TFindDialog pointer cast back to the replace dialog it came from.
        m_replace = new TReplaceDialog(this);
        m_replace->setWindowFlag(Qt::Tool);
        m_replace->SetOptions(frDown | frHideUpDown);
        m_replace->OnFind = [this](TFindDialog *dialog) { FindNext(dialog); };
        m_replace->OnReplace
            = [this](TFindDialog *dialog) { Replace(static_cast<TReplaceDialog *>(dialog)); };
        m_replace->OnShow = [this](TFindDialog *) { SetHideSelection(false); };
        m_replace->OnClose = [this](TFindDialog *) { SetHideSelection(true); };
    }
    return m_replace;
}

namespace {

// The selected text when it is one line: what the dialogs start with.
QString singleLineSelection(TCodeEditor &editor)
{
    // A column selection or an empty selection gives no starting text.
    if (editor.ColumnSelection() || editor.SelLength() == 0)
        return QString();
    const QString text = editor.CodeDocument::GetSelText();
    // A selection such as "foo\nbar" gives an empty string, so the dialog keeps the text it had.
    return text.contains(u'\r') || text.contains(u'\n') ? QString() : text;
}

} // namespace

void TCodeEditor::ShowFind()
{
    TFindDialog *dialog = FindDialog();
    if (const QString seed = singleLineSelection(*this); !seed.isEmpty())
        dialog->SetFindText(seed);
    dialog->Execute();
}

void TCodeEditor::CloseFind()
{
    if (m_find)
        m_find->close();
}

void TCodeEditor::ShowReplace()
{
    TReplaceDialog *dialog = ReplaceDialog();
    if (const QString seed = singleLineSelection(*this); !seed.isEmpty())
        dialog->SetFindText(seed);
    dialog->Execute();
}

void TCodeEditor::CloseReplace()
{
    if (m_replace)
        m_replace->close();
}

bool TCodeEditor::FindNext(TFindDialog *dialog)
{
    const TFindOptions options = dialog->Options();
    // Each call starts a new search from the dialog's current options and drops any search still
    // running.
    m_finder = std::make_unique<TTextFinder>(*this, dialog->FindText(), options & frDown,
        options & frMatchCase, options & frWholeWord, false);
    // Recorded so that continueFind can tell when the caret or selection has moved since the
    // search began.
    m_finderCaret = GetSelStart();
    m_finderSelLength = SelLength();
    if (!m_finderTimer) {
        // A single-shot timer with a zero interval continues the search on a later turn of the
        // event loop, so the editor handles input between parts.
        m_finderTimer = new QTimer(this);
        m_finderTimer->setSingleShot(true);
        m_finderTimer->setInterval(0);
        connect(m_finderTimer, &QTimer::timeout, this, [this] { continueFind(); });
    }
    // A continuation still pending from an earlier search must not run against the new finder.
    m_finderTimer->stop();
    return continueFind();
}

bool TCodeEditor::continueFind()
{
    if (!m_finder)
        return false;
    // The user moved on meanwhile: the search is over.
    if (GetSelStart() != m_finderCaret || SelLength() != m_finderSelLength) {
        m_finder.reset();
        return false;
    }
    // Parts of about a million characters, for as long as a background slice lasts; a text
    // still arriving is waited for between the parts.
    QElapsedTimer clock;
    clock.start();
    TTextFinder::Result result;
    // Each step covers 2^20 = 1,048,576 characters. The loop ends on a result other than More,
    // while text is loading, or once BackgroundSliceMs has passed.
    do
        result = m_finder->Step(qint64(1) << 20);
    while (result == TTextFinder::More && !Loading() && clock.elapsed() < BackgroundSliceMs);
    if (result == TTextFinder::More) {
        // The result is not known yet, so false is returned now and the timer's later continueFind
        // shows the match or the message.
        m_finderTimer->start();
        return false;
    }
    m_finder.reset();
    if (result == TTextFinder::Found) {
        ScrollInView();
        viewport()->update();
        return true;
    }
    EditorMessage(Dialogs, this, QStringLiteral("Text not found."), false);
    return false;
}

bool TCodeEditor::selectionMatches(const QString &text, TFindOptions options) const
{
    if (ColumnSelection() || SelLength() == 0)
        return false;
    const QString selected = CodeDocument::GetSelText();
    // Case is compared only when frMatchCase is set.
    if (selected.compare(text, (options & frMatchCase) ? Qt::CaseSensitive : Qt::CaseInsensitive)
        != 0)
        return false;
    if (!(options & frWholeWord))
        return true;
    // The selection's navigators are reached through a non-const editor.
    auto *self = const_cast<TCodeEditor *>(this);
    const qint64 lower = self->SelStartNav().Position();
    const qint64 upper = self->SelEndNav().Position();
    const auto boundary = [&](qint64 position) {
        const char16_t c = CharAt(position);
        return c == u'\r' || c == u'\n' || IsSeparator(c);
    };
    // The text's start and end count as boundaries. For example, a three-character selection at
    // position 0 of a three-character text gives lower 0 and upper 3, which is at least
    // TextLength, so it matches.
    return (lower == 0 || boundary(lower - 1)) && (upper >= TextLength() || boundary(upper));
}

void TCodeEditor::Replace(TReplaceDialog *dialog)
{
    const TFindOptions options = dialog->Options();
    const bool all = options & frReplaceAll;
    const QString findText = dialog->FindText();
    // An empty search text or a read-only editor ends the call with no message.
    if (findText.isEmpty() || ReadOnly())
        return;
    const bool down = options & frDown;
    const bool matchCase = options & frMatchCase;
    const bool wholeWord = options & frWholeWord;
    int passes = 0;
    bool hit = false;
    // Replace All is one step to undo.
    std::optional<TUndoGroup> group;
    // The group lives until the function returns, so every replacement made by Replace All is
    // undone in one step.
    if (all)
        group.emplace(*this);
    do {
        // The selection counts only when it holds what is searched for; anything else
        // selected is left alone and the next match found first.
        if (selectionMatches(findText, options))
            hit = true;
        else
            hit = FindText(findText, down, matchCase, wholeWord, false);
        if (!hit) {
            EditorMessage(Dialogs, this,
                passes > 0 ? QStringLiteral("Text replaced.") : QStringLiteral("Text not found."),
                false);
            break;
        }
        // Counts replacements, so the message at the end reports "replaced" once at least one was
        // made.
        ++passes;
        SetSelText(dialog->ReplaceText());
        // Selects the next match. A single Replace leaves it ready, and in Replace All the next
        // pass takes it through selectionMatches.
        hit = FindText(findText, down, matchCase, wholeWord, false);
        ScrollInView();
    } while (all);
    viewport()->update();
}

} // namespace qd
