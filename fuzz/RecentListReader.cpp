// Recent-list file reader: a damaged file is refused with an exception; an accepted one keeps
// at most MaxCount entries and saves and reads back to the same list.
#include "ScratchDir.h"
#include "classlib/Exception.h"
#include "shell/MRUList.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

// Gives the whole file, or an empty array when it cannot be opened.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QTemporaryDir &dir = qd::fuzz::ScratchDir();
    const QString input = dir.filePath("MRU.dat");
    {
        QFile file(input);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    qd::TMRUList list;
    // The first byte sets the limit from 0 to 20 (byte 45 gives 45 % 21 = 3); an empty input gets
    // 10.
    list.SetMaxCount(size > 0 ? data[0] % 21 : 10);
    list.SetFileName(input);
    // Only a qd::Exception counts as refusing the file; any other exception escapes to the fuzzer.
    try {
        list.LoadFromFile();
    } catch (const qd::Exception &) {
        return 0;
    }
    if (list.Count() > list.MaxCount())
        std::abort();
    // The accepted list is saved under a new name, so the input file is left as written.
    list.SetFileName(dir.filePath("first.dat"));
    list.SaveToFile();
    qd::TMRUList again;
    again.SetMaxCount(list.MaxCount());
    again.SetFileName(list.FileName());
    // This load is outside the try, so a file the list itself saved must load without throwing.
    again.LoadFromFile();
    if (again.Count() != list.Count())
        std::abort();
    for (int i = 0; i < list.Count(); ++i)
        if (!(again.Items(i) == list.Items(i)))
            std::abort();
    // Saving the reloaded list again and comparing bytes checks that save and load reach a fixed
    // point.
    again.SetFileName(dir.filePath("second.dat"));
    again.SaveToFile();
    if (readAll(list.FileName()) != readAll(again.FileName()))
        std::abort();
    return 0;
}
