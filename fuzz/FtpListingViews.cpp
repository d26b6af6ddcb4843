// A remote folder as the FTP window builds it from what a server sends: the folder a PWD reply
// names (first line of the input, its first byte choosing the listing style), then the listing
// lines, read into the component's folder and file lists as the engine reads them, shown in the
// folder tree (the site's nodes down to the folder, a node per listed folder) and in the list of
// the folder. Any reply and listing builds both without a crash; the list has a row per folder and
// per file the masks let through, and a folder's node path is the folder without empty parts.
#include "GuiApplication.h"
#include "ftp/Ftp.h"
#include "ftp/FtpParse.h"
#include "ftp/FtpUtils.h"
#include "tools/ftp/FtpListModel.h"
#include "tools/ftp/FtpTreeView.h"

#include <QStringDecoder>
#include <QTreeWidgetItem>

#include <cstddef>
#include <cstdint>

namespace {

struct Views {
    Views()
    {
        qd::SetFixedFtpDate(QDate(2026, 12, 12));
        client.SetServer(QStringLiteral("files.example"));
        tree.Preload = false;
    }
    qd::TMFtp client;
    qd::TMFtpTreeView tree;
    qd::FtpListModel list;
};

QString decoded(const QByteArray &line)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(line);
    return utf8.hasError() ? QString::fromLatin1(line) : text;
}

Views *views = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qd::fuzz::StartGuiApplication("fuzz_FtpListingViews");
    views = new Views;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 16384)
        return 0;
    Views &v = *views;
    const auto style = static_cast<qd::TMFtpServerType>(data[0] % (qd::ftpstNetPresenz + 1));
    const QByteArray input(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    QList<QByteArray> lines = input.split('\n');
    const QString reply = decoded(lines.takeFirst());

    // The folder, as the logon's PWD reply gives it.
    QString folder;
    if (qd::TMFtp::QuotedFolder(reply, folder)
        && (style == qd::ftpstNetTerm || style == qd::ftpstServU))
        folder = qd::BackslashPath(folder);

    // The listing, as the engine reads it line by line.
    qd::TMFtpFileInfoList &folders = v.client.CurrentFolders();
    qd::TMFtpFileInfoList &files = v.client.CurrentFiles();
    folders.Clear();
    files.Clear();
    qd::FtpListingParser parser;
    for (QByteArray line : std::as_const(lines)) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            continue;
        qd::FtpListingEntry entry;
        if (!parser.ParseListingLineOther(style, decoded(line), entry))
            continue;
        if (entry.IsDir) {
            if (entry.Name == QLatin1String(".") || entry.Name == QLatin1String(".."))
                continue;
            folders.Add(entry.Name, entry.Attrib, entry.DateTime, entry.Size, entry.SymbolLink,
                entry.Owner, entry.Group, QString());
        } else {
            files.Add(entry.Name, entry.Attrib, entry.DateTime, entry.Size, entry.SymbolLink,
                entry.Owner, entry.Group, QString());
        }
    }

    // The tree: the site's root, the folder's nodes, a node per listed folder.
    v.tree.SetClient(&v.client);
    v.tree.LoggedIn();
    QTreeWidgetItem *root = v.tree.SiteRoot();
    if (!root)
        __builtin_trap();
    QTreeWidgetItem *node = v.tree.FindNode(root, folder, true);
    const QStringList parts = folder.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (!node
        || qd::TMFtpTreeView::NodePath(node) != QLatin1Char('/') + parts.join(QLatin1Char('/')))
        __builtin_trap();
    v.tree.ListingDone();
    if (v.tree.CurrentFolderNode()
        && v.tree.CurrentFolderNode()->childCount() > folders.Count() + parts.size())
        __builtin_trap();

    // The list, sorted by a key the input picks, with and without masks.
    const auto sort = static_cast<qd::TMFtpSortBase>(size % (qd::stSymbolLink + 1));
    for (const QStringList &masks :
        { QStringList(), QStringList { QStringLiteral("*.sql"), QStringLiteral("*") } }) {
        v.list.Rebuild(&v.client, masks, sort, size % 2 == 0);
        const int rows = v.list.rowCount();
        if (rows != folders.Count() + files.Count() + (v.list.HasParentRow() ? 1 : 0))
            __builtin_trap();
        for (int row = 0; row < rows && row < 64; ++row)
            for (int column = 0; column < v.list.columnCount(); ++column)
                (void)v.list.data(v.list.index(row, column), Qt::DisplayRole);
        (void)v.list.FindCaption(reply.left(8), 0, true);
    }
    v.tree.SetClient(nullptr);
    return 0;
}
