// The replies that name a folder or a size, as the FTP engine reads them: PWD and the folder in
// a CWD or logon reply (the quoted folder, in the drive-and-backslash form of the servers that
// use it), and SIZE. (MDTM is only asked whether it succeeded.) A folder read is never longer
// than the reply and, in the backslash form, holds no backslash; a size read is never negative.
#include "ftp/Ftp.h"
#include "ftp/FtpUtils.h"

#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString reply = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    QString folder;
    if (qd::TMFtp::QuotedFolder(reply, folder)) {
        if (folder.size() >= reply.size())
            __builtin_trap();
        const QString backslashed = qd::BackslashPath(folder);
        if (backslashed.contains(QLatin1Char('\\')) || backslashed.size() > folder.size())
            __builtin_trap();
    } else if (reply.count(QLatin1Char('"')) >= 2 && !reply.contains(QStringLiteral("\"\""))) {
        // Two quotes, neither of them doubled, always enclose a folder.
        __builtin_trap();
    }
    qint64 bytes = -1;
    if (qd::TMFtp::ReplySize(reply, bytes) != (bytes >= 0))
        __builtin_trap();
    return 0;
}
