#pragma once

#include <QApplication>

#include <functional>

namespace qd {

// The program's application object. An exception that a handler lets out would leave the event
// loop, where nothing can catch it, and end the program with every unsaved text in it. Each
// cause is mended where it is thrown; this is the safety net behind them: the event is given up,
// the error is told (the same error once a run, so a handler that fails at every paint cannot
// bury the user in boxes) and the program goes on.
class TProgramApplication : public QApplication {
public:
    TProgramApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;

    // The guard itself: delivers and returns its result, or reports what it raised and returns
    // false.
    static bool Guarded(const std::function<bool()> &deliver);
};

} // namespace qd
