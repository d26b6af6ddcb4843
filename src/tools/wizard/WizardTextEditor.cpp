/*
 * Wraps a TSQLEditor in a margin-free layout, hands it the focus, and converts between its
 * paragraphs and a list of lines. setLines sets m_loading while it loads, so the editor's changed
 * signal is not passed on as textChanged. It also clears undo and the modified flag, so a load
 * never counts as an edit.
 */
#include "tools/wizard/WizardTextEditor.h"

#include "editor/SQLEditor.h"

#include <QVBoxLayout>

namespace qd {

WizardTextEditor::WizardTextEditor(QWidget *parent)
    : QWidget(parent)
    , m_memo(new TSQLEditor(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_memo);
    setFocusProxy(m_memo);
    m_memo->SetScrollBars(ssBoth);
    m_memo->SetWordWrap(false);
    m_memo->SetGotoParagraphs(true);
    connect(m_memo, &TCodeMemo::changed, this, [this] {
        if (!m_loading)
            emit textChanged();
    });
}

WizardTextEditor::~WizardTextEditor() = default;

QStringList WizardTextEditor::lines() const
{
    QStringList result;
    const qint64 count = m_memo->ParagraphCount();
    // An empty editor still reports one empty paragraph, so returning no lines lets an empty text
    // turn back into an empty list rather than one blank line.
    if (count == 1 && m_memo->GetParagraphText(0).isEmpty())
        return result;
    result.reserve(count);
    for (qint64 i = 0; i < count; ++i)
        result.append(m_memo->GetParagraphText(i));
    return result;
}

void WizardTextEditor::setLines(const QStringList &lines)
{
    m_loading = true;
    m_memo->SetTextBuf(lines.join(QStringLiteral("\r\n")));
    m_memo->ClearUndo();
    m_memo->SetModified(false);
    m_memo->SetSelStart(0);
    m_loading = false;
    m_memo->update();
}

void WizardTextEditor::setEditorFont(const QFont &font, const QColor &textColor)
{
    m_memo->setFont(font);
    QPalette palette = m_memo->palette();
    palette.setColor(QPalette::Text, textColor);
    m_memo->setPalette(palette);
}

void WizardTextEditor::addKeywords(const QStringList &keywords)
{
    m_memo->AddKeywords(keywords);
}

} // namespace qd
