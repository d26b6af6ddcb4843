#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace qd {

// Accepts files dragged from the desktop onto a window: DropControl takes local files while
// EnableDrop is on, and OnDrop reads Files() in drop order. EnableDrop may be set before or
// after the control. A control given up (another one set, none, or this object destroyed)
// gets back the drop acceptance it had before and sees no more of this object.
class TFileDrop : public QObject {
    Q_OBJECT

public:
    explicit TFileDrop(QObject *parent = nullptr);
    ~TFileDrop() override;

    QWidget *DropControl() const { return m_control; }
    void SetDropControl(QWidget *control);
    bool EnableDrop() const { return m_enabled; }
    void SetEnableDrop(bool value);

    // The files of the last drop, in the order the desktop gave them, and their number.
    const QStringList &Files() const { return m_files; }
    int FileCount() const { return int(m_files.size()); }
    // Where the last drop landed, in the drop control's coordinates.
    QPoint DropPoint() const { return m_dropPoint; }

    // Local files among dropped addresses, in order; others (web addresses) are no files.
    static QStringList LocalFiles(const QList<QUrl> &urls);

    std::function<void(TFileDrop *sender)> OnDrop;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The widgets drag events reach: the control, and the viewport of a scroll area (which
    // receives its drags first).
    QList<QWidget *> dropTargets() const;
    void release();
    void apply();

    QPointer<QWidget> m_control;
    // Each target's own drop acceptance before this object changed it.
    QList<QPair<QPointer<QWidget>, bool>> m_previousAccept;
    bool m_enabled = true;
    QStringList m_files;
    QPoint m_dropPoint;
};

} // namespace qd
