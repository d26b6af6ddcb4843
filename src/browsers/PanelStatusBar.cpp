/*
 * Builds a row of label panels inside a status bar and keeps a parallel list of raised flags.
 * SetPanelRaised updates both the flag and the bevel, and the event filter reads the flags to turn
 * a mouse release on a raised panel into raisedPanelClicked.
 */
#include "browsers/PanelStatusBar.h"

#include <QEvent>
#include <QLabel>

namespace qd {

PanelStatusBar::PanelStatusBar(const QList<int> &widths, QWidget *parent)
    : QStatusBar(parent)
{
    setSizeGripEnabled(false);
    for (int i = 0; i < widths.size(); ++i) {
        auto *panel = new QLabel(this);
        panel->setObjectName(QStringLiteral("panel%1").arg(i));
        panel->setMinimumWidth(widths[i]);
        // Every panel but the last has a fixed width, since its minimum equals its maximum; the
        // last has only a minimum and stretch 1, so it takes the rest of the bar.
        if (i < widths.size() - 1)
            panel->setMaximumWidth(widths[i]);
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        panel->installEventFilter(this);
        m_panels.append(panel);
        m_raised.append(false);
        addWidget(panel, i == widths.size() - 1 ? 1 : 0);
    }
}

QString PanelStatusBar::PanelText(int index) const
{
    return m_panels.at(index)->text();
}

void PanelStatusBar::SetPanelText(int index, const QString &text)
{
    m_panels.at(index)->setText(text);
}

bool PanelStatusBar::PanelRaised(int index) const
{
    return m_raised.at(index);
}

void PanelStatusBar::SetPanelRaised(int index, bool raised)
{
    m_raised[index] = raised;
    m_panels.at(index)->setFrameStyle(QFrame::Panel | (raised ? QFrame::Raised : QFrame::Sunken));
}

bool PanelStatusBar::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        for (int i = 0; i < m_panels.size(); ++i)
            if (watched == m_panels[i] && m_raised[i])
                emit raisedPanelClicked(i);
    }
    // The release is not consumed, so the label still receives it.
    return QStatusBar::eventFilter(watched, event);
}

} // namespace qd
