/*
 * Builds and shows a standalone read-only text window: an editor with both scroll bars and no word
 * wrap fills the window, above a centred OK button that closes it. All the work is done in the
 * constructor, which ends by showing the window.
 */
#include "worksheet/MemoDisplay.h"

#include "editor/CodeEditor.h"
#include "shell/HtmlHelp.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace qd {

TMemoDisplay::TMemoDisplay(
    QWidget *owner, const QString &caption, const QString &text, const QString &fontName)
    : QWidget(owner, Qt::Window)
{
    // Closing the window, whether by OK or by its frame, deletes it and its editor.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("MemoDisplay"));
    SetHelpKeyword(this, QStringLiteral("memo_display_window_m"));
    setWindowTitle(caption);
    resize(540, 349);

    m_memo = new TCodeEditor(this);
    m_memo->setObjectName(QStringLiteral("memDisplay"));
    m_memo->SetReadOnly(true);
    m_memo->SetScrollBars(ssBoth);
    m_memo->SetWordWrap(false);
    // The name is compared upper-cased, so "fixed" or "Fixed" also selects the 9 point system
    // fixed font.
    if (fontName.toUpper() == u"FIXED") {
        QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        fixed.setPointSize(9);
        m_memo->setFont(fixed);
    }
    m_memo->SetTextBuf(text);

    auto *bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("pnlBottom"));
    auto *buttons = new QHBoxLayout(bottom);
    buttons->addStretch();
    auto *ok = new QPushButton(QStringLiteral("OK"), bottom);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QWidget::close);
    buttons->addWidget(ok);
    buttons->addStretch();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_memo, 1);
    layout->addWidget(bottom);

    // The window is centred on the primary screen's available area at the size set above; with no
    // primary screen it keeps its default place.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame = geometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    show();
}

} // namespace qd
