/*
 * Lets a widget, and the viewport of a scroll area, take drops of local files through an event
 * filter. SetDropControl records each target's own acceptDrops value before installing the filter;
 * apply turns acceptance on while enabled and otherwise restores the recorded value; release
 * undoes both. On a drop the file list and position are stored before OnDrop is called, so the
 * handler reads them through Files and DropPoint.
 */
#include "shell/FileDrop.h"

#include <QAbstractScrollArea>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

namespace qd {

TFileDrop::TFileDrop(QObject *parent)
    : QObject(parent)
{
}

TFileDrop::~TFileDrop()
{
    release();
}

QList<QWidget *> TFileDrop::dropTargets() const
{
    QList<QWidget *> targets;
    // m_control is a QPointer, so a destroyed control yields no targets.
    if (!m_control)
        return targets;
    targets.append(m_control);
    if (auto *area = qobject_cast<QAbstractScrollArea *>(m_control.data());
        area && area->viewport())
        targets.append(area->viewport());
    return targets;
}

void TFileDrop::release()
{
    for (QWidget *target : dropTargets())
        target->removeEventFilter(this);
    // A target destroyed meanwhile is null here and skipped.
    for (const auto &[target, accepted] : std::as_const(m_previousAccept)) {
        if (target)
            target->setAcceptDrops(accepted);
    }
    m_previousAccept.clear();
}

void TFileDrop::SetDropControl(QWidget *control)
{
    // Setting the same control again returns early; going on would record the already raised
    // acceptance as the widget's own and then restore it forever.
    if (control == m_control)
        return;
    release();
    m_control = control;
    for (QWidget *target : dropTargets()) {
        m_previousAccept.append({ target, target->acceptDrops() });
        target->installEventFilter(this);
    }
    apply();
}

void TFileDrop::SetEnableDrop(bool value)
{
    m_enabled = value;
    apply();
}

void TFileDrop::apply()
{
    for (const auto &[target, accepted] : std::as_const(m_previousAccept)) {
        if (target)
            target->setAcceptDrops(m_enabled || accepted);
    }
}

QStringList TFileDrop::LocalFiles(const QList<QUrl> &urls)
{
    QStringList files;
    for (const QUrl &url : urls) {
        // A local-file URL with an empty path is left out.
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            files.append(url.toLocalFile());
    }
    return files;
}

bool TFileDrop::eventFilter(QObject *watched, QEvent *event)
{
    auto *target = qobject_cast<QWidget *>(watched);
    // While disabled, or for widgets that are no current target, events pass on untouched.
    if (!m_enabled || !target || !dropTargets().contains(target))
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto *drag = static_cast<QDropEvent *>(event);
        const QMimeData *data = drag->mimeData();
        // A drag carrying only web addresses is not accepted, so the cursor shows that it cannot
        // be dropped here.
        if (data && !LocalFiles(data->urls()).isEmpty()) {
            drag->acceptProposedAction();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        const QMimeData *data = drop->mimeData();
        const QStringList files = data ? LocalFiles(data->urls()) : QStringList();
        if (files.isEmpty())
            return QObject::eventFilter(watched, event);
        drop->acceptProposedAction();
        m_files = files;
        // The drop position comes in the target's coordinates; for the viewport it is mapped up to
        // the control.
        m_dropPoint = target->mapTo(m_control, drop->position().toPoint());
        if (OnDrop)
            OnDrop(this);
        return true;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}

} // namespace qd
