/*
 * Wraps every event delivery in a catch-all that turns an escaping exception into an error box and
 * reports the event as not handled.
 */
#include "shell/ProgramApplication.h"

#include "oracle/ScreenServices.h"

#include <QSet>
#include <QtDebug>

namespace qd {

TProgramApplication::TProgramApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
}

bool TProgramApplication::notify(QObject *receiver, QEvent *event)
{
    return Guarded([&] { return QApplication::notify(receiver, event); });
}

bool TProgramApplication::Guarded(const std::function<bool()> &deliver)
{
    try {
        return deliver();
    } catch (...) {
        const QString message = ExceptionMessage(std::current_exception());
        // Each distinct message is shown in a box once per run; a repeat, or one that arises while
        // a box is open, goes only to the debug log.
        static QSet<QString> told;
        // The box runs an event loop of its own, whose events may fail the same way.
        static bool telling = false;
        if (telling || told.contains(message)) {
            qWarning().noquote() << "Error caught in event handling:" << message;
            return false;
        }
        told.insert(message);
        telling = true;
        // A failure while showing the box is swallowed, so telling is always reset afterwards.
        try {
            ScreenMessage(mkError,
                QStringLiteral("%1\n\nThe action was stopped; everything else goes on.")
                    .arg(message));
        } catch (...) {
        }
        telling = false;
        return false;
    }
}

} // namespace qd
