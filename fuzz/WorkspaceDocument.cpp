// The workspace file's document as the workspace reads it: the XML reader under the limits a
// workspace states (small here, so that inputs reach them). Any bytes read or are refused with
// a reason, never raising, within a memory bound of a small multiple of their size (run with
// -rss_limit_mb); a document read whole keeps every limit, and one refused by a limit says so.
#include "browsers/XMLParser2.h"

#include <cstddef>
#include <cstdint>

namespace {

constexpr qsizetype MaxElements = 40;
constexpr qsizetype MaxValueLength = 64;

// Elements, and the longest name, value or text.
std::pair<qsizetype, qsizetype> measure(const qd::TXMLNode2 &root)
{
    qsizetype elements = 0, longest = 0;
    std::vector<const qd::TXMLNode2 *> pending { &root };
    while (!pending.empty()) {
        const qd::TXMLNode2 *node = pending.back();
        pending.pop_back();
        ++elements;
        longest = std::max({ longest, node->Name.size(), node->Text.size() });
        for (qsizetype i = 0; i < node->Attributes.Count(); ++i)
            longest = std::max(
                { longest, node->Attributes[i]->Name.size(), node->Attributes[i]->Value.size() });
        for (qsizetype i = 0; i < node->Nodes.Count(); ++i)
            pending.push_back(node->Nodes[i]);
    }
    return { elements, longest };
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size > 16384)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    qd::TXMLParser2 doc;
    doc.MaxElements = MaxElements;
    doc.MaxValueLength = MaxValueLength;
    const QString error = doc.LoadFromBytes(bytes);
    if (error.isEmpty() != doc.ErrorReason.isEmpty())
        __builtin_trap();
    const auto [elements, longest] = measure(doc);
    // Even a refused document holds no more elements than the limit: the read stops at the
    // first beyond it.
    if (elements > MaxElements)
        __builtin_trap();
    if (!error.isEmpty())
        return 0;
    if (longest > MaxValueLength)
        __builtin_trap();
    // What read whole reads again under the same limits.
    qd::TXMLParser2 again;
    again.MaxElements = MaxElements;
    again.MaxValueLength = MaxValueLength;
    if (doc.UnwritableElement().isEmpty() && !again.LoadFromBytes(doc.GetXMLBytes()).isEmpty())
        __builtin_trap();
    return 0;
}
