/*
 * Packs a file-tree node's type, file name and directory into QMimeData under a private MIME type,
 * and reads such a payload back. ToMimeData writes a magic number, a version, the type as one byte
 * and the two strings with QDataStream, and also adds the file as a local URL. FromMimeData reads
 * into a temporary and copies it over this object only when every check passes.
 */
#include "worksheet/SQLTreeBrowserDrag.h"

#include <QDataStream>
#include <QIODevice>
#include <QMimeData>
#include <QUrl>

namespace qd {

namespace {

constexpr quint32 payloadMagic = 0x51445346; // "QDSF"
constexpr quint16 payloadVersion = 1;
// A path longer than this is not one of ours.
constexpr int pathLimit = 1 << 16;

} // namespace

const QString TSQLTreeBrowserDrag::MimeType
    = QStringLiteral("application/x-quarlodesk-sql-tree-file");

TSQLTreeBrowserDrag::TSQLTreeBrowserDrag(const TSQLBrowserFileInfo &fileInfo)
    : FileType(fileInfo.FileType)
    , FileName(fileInfo.FileName)
    , DirName(fileInfo.DirName)
{
}

QMimeData *TSQLTreeBrowserDrag::ToMimeData() const
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // A fixed stream version, so the writing and the reading side encode the strings the same way.
    out.setVersion(QDataStream::Qt_6_0);
    out << payloadMagic << payloadVersion << quint8(FileType) << FileName << DirName;
    auto *data = new QMimeData;
    data->setData(MimeType, bytes);
    // With an empty file name the payload goes without a URL.
    if (!FileName.isEmpty())
        data->setUrls({ QUrl::fromLocalFile(FileName) });
    return data;
}

bool TSQLTreeBrowserDrag::FromMimeData(const QMimeData *data)
{
    if (!data || !data->hasFormat(MimeType))
        return false;
    const QByteArray bytes = data->data(MimeType);
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0;
    quint16 version = 0;
    quint8 type = 0;
    TSQLTreeBrowserDrag read;
    in >> magic >> version >> type >> read.FileName >> read.DirName;
    // Refused are a short or broken stream, trailing bytes, a different magic or version, a type
    // byte above tbtSQL and a path over pathLimit characters.
    if (in.status() != QDataStream::Ok || !in.atEnd() || magic != payloadMagic
        || version != payloadVersion || type > tbtSQL || read.FileName.size() > pathLimit
        || read.DirName.size() > pathLimit)
        return false;
    // Reached only after all checks, so a refused payload leaves this object unchanged.
    read.FileType = static_cast<TSQLTreeBrowserType>(type);
    *this = read;
    return true;
}

} // namespace qd
