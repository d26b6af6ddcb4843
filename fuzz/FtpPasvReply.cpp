// Feeds arbitrary PASV reply text to the data-connection address reader. An accepted reply must
// name a dotted address of four numbers 0..255 and a port that is not 0, and the PORT argument
// built from them must read back as the same address and port.
#include "ftp/Ftp.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString reply = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    QString address;
    quint16 port = 0;
    if (!qd::TMFtp::ParsePasvReply(reply, address, port))
        return 0;
    if (port == 0)
        __builtin_trap();
    const QStringList parts = address.split(QLatin1Char('.'));
    if (parts.size() != 4)
        __builtin_trap();
    for (const QString &part : parts) {
        bool ok = false;
        const int value = part.toInt(&ok);
        if (!ok || value < 0 || value > 255 || part != QString::number(value))
            __builtin_trap();
    }
    QString again;
    quint16 againPort = 0;
    const QString built
        = QStringLiteral("227 (") + qd::TMFtp::BuildPortArgument(address, port) + QLatin1Char(')');
    if (!qd::TMFtp::ParsePasvReply(built, again, againPort) || again != address
        || againPort != port)
        __builtin_trap();
    return 0;
}
