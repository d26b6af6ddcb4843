// The editor's built-in context menu.
#include "editor/CodeMemoInput.h"

#include "editor/ClipboardText.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>

namespace qd {

void TCodeMemo::contextMenuEvent(QContextMenuEvent *event)
{
    Input().contextMenu(event);
}

QMenu *TCodeMemo::DefaultPopupMenu()
{
    return Input().defaultMenu();
}

QMenu *CodeMemoInput::defaultMenu()
{
    // The menu is built once and reused. Its parent is the editor, which therefore owns it.
    if (m_menu)
        return m_menu;
    auto *menu = new QMenu(&m);
    menu->setObjectName(QStringLiteral("CodeMemoPopup"));
    // Items that change the text run inside guarded; Copy and Select all are called directly.
    QAction *undo
        = menu->addAction(QStringLiteral("&Undo"), &m, [this] { guarded([this] { m.Undo(); }); });
    QAction *redo
        = menu->addAction(QStringLiteral("&Redo"), &m, [this] { guarded([this] { m.Redo(); }); });
    menu->addSeparator();
    QAction *cut = menu->addAction(
        QStringLiteral("Cu&t"), &m, [this] { guarded([this] { m.CutToClipboard(); }); });
    QAction *copy = menu->addAction(QStringLiteral("&Copy"), &m, [this] { m.CopyToClipboard(); });
    QAction *paste = menu->addAction(
        QStringLiteral("&Paste"), &m, [this] { guarded([this] { m.PasteFromClipboard(); }); });
    menu->addSeparator();
    QAction *all = menu->addAction(QStringLiteral("&Select all"), &m, [this] { m.SelectAll(); });
    Q_UNUSED(all);
    // The items follow the editor's state each time the menu opens.
    QObject::connect(menu, &QMenu::aboutToShow, &m, [this, undo, redo, cut, copy, paste] {
        // This test matches Editable(), so each item is enabled exactly when the command it calls
        // would act.
        const bool editable = !m.ReadOnly() && !m.DisplayOnly();
        const bool selected = m.SelLength() != 0;
        const QClipboard *clipboard = QGuiApplication::clipboard();
        const QMimeData *data = clipboard ? clipboard->mimeData() : nullptr;
        undo->setEnabled(editable && m.CanUndo());
        redo->setEnabled(editable && m.CanRedo());
        cut->setEnabled(selected && editable);
        copy->setEnabled(selected);
        paste->setEnabled(editable && data && data->hasText());
    });
    m_menu = menu;
    return menu;
}

void CodeMemoInput::contextMenu(QContextMenuEvent *event)
{
    // With the no-popup option, or any policy other than the default, the event is ignored so it
    // passes on to the parent widget.
    if ((m.Options() & cmoNoDefaultPopup) || m.contextMenuPolicy() != Qt::DefaultContextMenu) {
        event->ignore();
        return;
    }
    QMenu *menu = defaultMenu();
    menu->popup(event->globalPos());
    event->accept();
}

} // namespace qd
