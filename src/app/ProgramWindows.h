#pragma once

namespace qd {

// Registers every tool window of the program with the shell's registry and installs every hook
// the lower layers leave to the windows: the screen services, the editors' process-wide
// dialogs, query-by-example over the widgets, the worksheet's object describer and browser
// pane, the value prompt and the file-association offer; and loads the navigator's images.
// Called once on the GUI thread after the QApplication exists and before the main window is
// made. The windows not built yet stay unregistered, so their commands say that they are not
// available yet.
void RegisterProgramWindows();

} // namespace qd
