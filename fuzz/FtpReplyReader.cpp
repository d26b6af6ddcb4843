// Feeds arbitrary control-connection bytes to the FTP reply reader and assembler, in chunks whose
// sizes the input picks, the way a hostile server could send them. The held text, a multi-line
// reply's text and its number of lines must stay within their caps, and a final reply must be
// the line just handed in.
#include "ftp/FtpReplyReader.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using qd::FtpReplyReader;
    FtpReplyReader reader;
    size_t at = 0;
    while (at < size) {
        // The first byte of each chunk gives its length (1..256), the rest is what arrives.
        const size_t length = std::min<size_t>(size - at - 1, size_t(data[at]) + 1);
        const QByteArray chunk(reinterpret_cast<const char *>(data + at + 1), qsizetype(length));
        at += length + 1;
        if (!reader.Append(chunk)) {
            if (reader.PendingBytes() != 0)
                __builtin_trap();
            reader.Reset();
            continue;
        }
        QString line;
        while (reader.NextLine(line)) {
            if (line.contains(QLatin1Char('\n'))
                || line.toUtf8().size() > 3 * FtpReplyReader::MaxLineBytes)
                __builtin_trap();
            const FtpReplyReader::Step step = reader.Assemble(line);
            if (step == FtpReplyReader::Step::Final && reader.LastReply() != line)
                __builtin_trap();
            if (step == FtpReplyReader::Step::Ignored && !line.isEmpty())
                __builtin_trap();
            if (reader.AccumulatedBytes() > FtpReplyReader::MaxReplyBytes
                || reader.AccumulatedLines() > FtpReplyReader::MaxReplyLines)
                __builtin_trap();
            if (reader.ClosedMultiLine() && reader.ReplyLines().constLast() != line)
                __builtin_trap();
        }
        if (reader.PendingBytes() > FtpReplyReader::MaxLineBytes)
            __builtin_trap();
    }
    return 0;
}
