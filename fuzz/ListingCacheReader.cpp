// Feeds arbitrary bytes to the listing cache reader and, as text, to the index-file reader, over
// a small listing. A cache read either fills the list with entries whose names a listing could
// give or leaves the list exactly as it was; the index reader never adds entries and keeps its
// descriptions bounded.
#include "ftp/FtpCache.h"
#include "ftp/FtpFileInfoList.h"
#include "ftp/FtpIndex.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace {

void fillListing(qd::TMFtpFileInfoList &folders, qd::TMFtpFileInfoList &files)
{
    for (const char *name : { "docs", "pub", "my dir" })
        folders.Add(QString::fromLatin1(name), "d", "", "0", "", "", "", "");
    for (const char *name : { "readme.txt", "PROG.EXE", "GAME.ZIP", "README", "a b.txt" })
        files.Add(QString::fromLatin1(name), "-", "", "1", "", "", "", "");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));

    qd::TMFtpFileInfoList folders, files;
    fillListing(folders, files);
    if (qd::ReadListingCache(input, files)) {
        for (int row = 0; row < files.Count(); ++row) {
            const QString name = files.Name(row);
            if (name.isEmpty() || name.contains(QLatin1Char('/'))
                || name.contains(QLatin1Char('\n')))
                __builtin_trap();
        }
    } else if (files.Count() != 5 || files.Name(0) != QLatin1String("readme.txt")) {
        __builtin_trap();
    }

    qd::TMFtpFileInfoList indexFolders, indexFiles;
    fillListing(indexFolders, indexFiles);
    qd::ParseIndexFile(QString::fromUtf8(input), indexFolders, indexFiles);
    if (indexFolders.Count() != 3 || indexFiles.Count() != 5)
        __builtin_trap();
    for (const qd::TMFtpFileInfoList *list : { &indexFolders, &indexFiles })
        for (int row = 0; row < list->Count(); ++row)
            if (list->Description(row).size() > qd::MaxIndexDescriptionLength)
                __builtin_trap();
    return 0;
}
