// Feeds arbitrary listing lines to the listing parser in every server style, through one parser so
// that a VMS entry wrapped over lines is exercised too. The first byte of each line picks the
// style, the rest is the line. Every entry must have a usable name (not empty, no control
// character, no "/", bounded), the held VMS text stays bounded, and the date the entry carries
// must read back without trouble.
#include "ftp/FtpParse.h"
#include "ftp/FtpUtils.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The clock is fixed so that a reproducer behaves the same on any day.
    qd::SetFixedFtpDate(QDate(2026, 12, 12));
    const QByteArray input(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    qd::FtpListingParser parser;
    for (const QByteArray &raw : input.split('\n')) {
        if (raw.isEmpty())
            continue;
        const auto style
            = static_cast<qd::TMFtpServerType>(uint8_t(raw[0]) % (qd::ftpstNetPresenz + 1));
        const QString line = QString::fromUtf8(raw.mid(1));
        qd::FtpListingEntry entry;
        if (parser.ParseListingLineOther(style, line, entry)) {
            if (entry.Name.isEmpty() || entry.Name.size() > qd::FtpListingParser::MaxNameLength)
                __builtin_trap();
            for (const QChar c : entry.Name)
                if (c.unicode() < 0x20 || c == QLatin1Char('/'))
                    __builtin_trap();
            for (const QString *text :
                { &entry.Size, &entry.DateTime, &entry.SymbolLink, &entry.Attrib })
                if (text->contains(QLatin1Char('\n')) || text->contains(QLatin1Char('\r')))
                    __builtin_trap();
            (void)qd::ListingDateTime(entry.DateTime);
            const QString local = qd::LocalPathForRemoteName(QStringLiteral("/srv/in"), entry.Name);
            if (!local.isEmpty() && !local.startsWith(QLatin1String("/srv/in/")))
                __builtin_trap();
        }
        if (parser.HeldText().size() > qd::FtpListingParser::MaxHeldText)
            __builtin_trap();
        // The pieces the parser is made of, on the same text.
        (void)qd::ListingDate(line);
        (void)qd::GetListingName(line, int(raw.size() % 9));
    }
    return 0;
}
