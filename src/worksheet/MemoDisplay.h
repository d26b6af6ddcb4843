#pragma once

// A window that shows a block of text read-only: a long grid cell, or a description of stored
// code, a trigger, a type or a sequence. It frees itself when closed.

#include <QWidget>

namespace qd {

class TCodeEditor;

class TMemoDisplay : public QWidget {
    Q_OBJECT
public:
    // Shows text under caption; a fontName of "FIXED" (in any case) selects the system's fixed
    // font at 9 points, any other name keeps the window's font. owner is the main window (the
    // window stays on top of it) or null.
    TMemoDisplay(
        QWidget *owner, const QString &caption, const QString &text, const QString &fontName);

    TCodeEditor *memDisplay() const { return m_memo; }

private:
    TCodeEditor *m_memo;
};

} // namespace qd
