// XML document reader: any bytes read without a crash, a hang or memory beyond a multiple of
// their size, never raising; what it reads (a partial tree after an error included) writes,
// reads back without error to the same tree and writes again to the same bytes.
#include "browsers/XMLParser2.h"
#include "browsers/XMLTreeCompare.h"

#include <cstddef>
#include <cstdint>

namespace {

qsizetype nodeCount(const qd::TXMLNode2 &root)
{
    qsizetype count = 0;
    std::vector<const qd::TXMLNode2 *> pending { &root };
    while (!pending.empty()) {
        const qd::TXMLNode2 *node = pending.back();
        pending.pop_back();
        count += 1 + node->Attributes.Count();
        for (qsizetype i = 0; i < node->Nodes.Count(); ++i)
            pending.push_back(node->Nodes[i]);
    }
    return count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size > 16384)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    qd::TXMLParser2 doc;
    doc.LoadFromBytes(bytes); // the error, if any, is a text and the partial tree stays
    // Every element and attribute stands on at least one byte of its own.
    if (nodeCount(doc) > qsizetype(size) + 1)
        __builtin_trap();

    const QString error = doc.LastError;
    if (!doc.UnwritableElement().isEmpty()) {
        // Only what a broken document left behind may be so.
        if (error.isEmpty())
            __builtin_trap();
        return 0;
    }
    const QByteArray written = doc.GetXMLBytes();
    qd::TXMLParser2 again;
    if (!again.LoadFromBytes(written).isEmpty())
        __builtin_trap();
    if (!qd::test::firstXMLDifference(doc, again).isEmpty())
        __builtin_trap();
    if (again.WrittenVersion() != doc.WrittenVersion()
        || again.WrittenEncoding() != doc.WrittenEncoding())
        __builtin_trap();
    if (again.GetXMLBytes() != written)
        __builtin_trap();
    return 0;
}
