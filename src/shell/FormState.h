#pragma once

// Each kind of child window keeps its window state in the form-state file, in a section named
// after its class ("TDBNav"): the size and state of its frame in the main window's area (the
// keys of the window placement routines) and the sizes of its named splitters, one key per
// splitter named after it, its sizes as comma text ("splMain=180,560"). The next window of the
// kind opens as the user left the last one.

#include <QString>

class QMdiSubWindow;
class QSplitter;
class QWidget;

namespace qd {

// The section of form's class: its class name without the namespace.
QString FormStateSection(const QWidget *form);

// Leaves a splitter whose sizes its window sets from its own state out of the form state.
void SetSplitterSizesKept(QSplitter *splitter, bool kept);

// Writes the state of form, shown in frame: the frame's size only while it is neither maximised
// nor minimised (a maximised window keeps the size it had before), the state unless minimised,
// and every splitter inside form that has an object name and is not left out.
void SaveChildFormState(const QMdiSubWindow *frame, const QWidget *form, const QString &iniFile);

// Gives frame the size kept for form's class; a missing or non-positive value keeps the size
// frame has. Call before the frame is placed and shown.
void LoadChildFormSize(QMdiSubWindow *frame, const QWidget *form, const QString &iniFile);

// Gives the shown frame the kept state (maximised or normal) and each of form's named
// splitters its kept sizes. A value that does not fit the splitter (another number of panes,
// a negative or non-numeric size, all zero) leaves the splitter as it is.
void LoadChildFormLayout(QMdiSubWindow *frame, QWidget *form, const QString &iniFile);

} // namespace qd
