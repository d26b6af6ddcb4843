#pragma once

#include <QList>
#include <QStatusBar>

class QLabel;

namespace qd {

// A status bar of fixed panels, each a sunken label of a given width (the last one takes the
// rest of the bar). A panel's bevel can be raised; clicking such a panel emits raisedPanelClicked.
class PanelStatusBar : public QStatusBar {
    Q_OBJECT
public:
    PanelStatusBar(const QList<int> &widths, QWidget *parent = nullptr);

    int PanelCount() const { return int(m_panels.size()); }
    QString PanelText(int index) const;
    void SetPanelText(int index, const QString &text);
    bool PanelRaised(int index) const;
    void SetPanelRaised(int index, bool raised);
    QLabel *Panel(int index) const { return m_panels.at(index); }

signals:
    void raisedPanelClicked(int index);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QList<QLabel *> m_panels;
    QList<bool> m_raised;
};

} // namespace qd
