/*
 * Thin wrappers that choose a message kind and hand the text to ScreenMessage, plus a mapping from
 * system error numbers to short texts.
 */
#include "shell/MessageBoxes.h"

#include "classlib/FileTools.h"
#include "oracle/ScreenServices.h"

#include <cerrno>

namespace qd {

void ShowErrorMessage(const QString &text)
{
    ScreenMessage(mkError, text);
}

void ShowWarningMessage(const QString &text)
{
    ScreenMessage(mkWarning, text);
}

void ShowInfoMessage(const QString &text)
{
    ScreenMessage(mkInformation, text);
}

void ShowFileError(int errorCode, const QString &fileName)
{
    ScreenMessage(mkError,
        QStringLiteral("Error accessing file ") + fileName + QLatin1Char('\n')
            + FileErrorText(errorCode));
}

// Groups errno values into three texts through switch cases that fall through. For example, EISDIR
// gives "Invalid filename." and EDQUOT gives "Disk is full.", while a code with no case, say 5,
// gives "An I/O error (5) has occurred."
QString IOErrorText(int errorCode)
{
    switch (errorCode) {
    case ENOENT:
    case ENOTDIR:
    case EISDIR:
    case ENAMETOOLONG:
    case ELOOP:
    case EINVAL:
        return QStringLiteral("Invalid filename.");
    case EACCES:
    case EPERM:
    case EROFS:
        return QStringLiteral("Access denied.");
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return QStringLiteral("Disk is full.");
    default:
        return QStringLiteral("An I/O error (%1) has occurred.").arg(errorCode);
    }
}

void ShowIOErrorMessage(int errorCode)
{
    ScreenMessage(mkError, IOErrorText(errorCode));
}

} // namespace qd
