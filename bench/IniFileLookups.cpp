// What reading and saving every key of an ini file costs as the file grows: a file of 20 sections
// holding 1,000 keys and one holding 16,000, each read whole as a settings load does (the
// sections, then every key of each), and then every key written again in one update bracket as a
// settings save does; and the same numbers of keys saved into a new file, as the first save of
// the settings writes them. Per key, the large file may cost at most twice what the small one
// does: neither a lookup nor a new key may pass over the whole file. Seven interleaved rounds,
// processor time.
#include "BenchSupport.h"

#include "classlib/IniFile.h"
#include "classlib/StringList.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <optional>

namespace {

constexpr int Sections = 20;
constexpr double GrowthAim = 2.0;

QString makeFile(const QTemporaryDir &dir, int keys)
{
    const QString path = dir.filePath(QStringLiteral("keys%1.ini").arg(keys));
    QByteArray bytes;
    for (int s = 0; s < Sections; ++s) {
        bytes += "[Section" + QByteArray::number(s) + "]\r\n";
        for (int k = 0; k < keys / Sections; ++k)
            bytes += "Key" + QByteArray::number(k) + "=value " + QByteArray::number(k) + "\r\n";
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

// Reads every key, then writes every key again in one bracket; nothing when a value is wrong.
std::optional<qd::bench::Times> readAndSave(const QString &path, int keys)
{
    bool right = true;
    const qd::bench::Times t = qd::bench::TimeOnce([&] {
        qd::TIniFile ini(path);
        qd::TStringList sections, names;
        ini.ReadSections(sections);
        int read = 0;
        for (int s = 0; s < sections.Count(); ++s) {
            ini.ReadSection(sections[s], names);
            for (int k = 0; k < names.Count(); ++k, ++read)
                right
                    = right && ini.ReadString(sections[s], names[k], QString()).startsWith("value");
        }
        right = right && read == keys;
        ini.beginUpdate();
        for (int s = 0; s < sections.Count(); ++s) {
            ini.ReadSection(sections[s], names);
            for (int k = 0; k < names.Count(); ++k)
                ini.WriteString(sections[s], names[k], QStringLiteral("value %1").arg(k));
        }
        ini.endUpdate();
    });
    if (!right)
        return std::nullopt;
    return qd::bench::Times { t.wall / keys, t.cpu / keys, t.pages / keys };
}

// Writes every key into a file that is not there yet, section by section in one bracket, as the
// first save of the settings does; nothing when a key reads back wrong.
std::optional<qd::bench::Times> saveIntoNewFile(const QTemporaryDir &dir, int keys)
{
    const QString path = dir.filePath(QStringLiteral("new%1.ini").arg(keys));
    QFile::remove(path);
    const qd::bench::Times t = qd::bench::TimeOnce([&] {
        qd::TIniFile ini(path);
        ini.beginUpdate();
        for (int s = 0; s < Sections; ++s)
            for (int k = 0; k < keys / Sections; ++k)
                ini.WriteString(QStringLiteral("Section%1").arg(s), QStringLiteral("Key%1").arg(k),
                    QStringLiteral("value %1").arg(k));
        ini.endUpdate();
    });
    const qd::TIniFile written(path);
    const int last = keys / Sections - 1;
    if (written.LineCount() != keys + 2 * Sections - 1
        || written.ReadString("Section0", "Key0", QString()) != "value 0"
        || written.ReadString(QStringLiteral("Section%1").arg(Sections - 1),
               QStringLiteral("Key%1").arg(last), QString())
            != QStringLiteral("value %1").arg(last))
        return std::nullopt;
    return qd::bench::Times { t.wall / keys, t.cpu / keys, t.pages / keys };
}

} // namespace

int main()
{
    qd::bench::PrintFreshPageCost();
    QTemporaryDir dir;
    const int small = 1000, large = 16000;
    const QString smallFile = makeFile(dir, small), largeFile = makeFile(dir, large);
    if (smallFile.isEmpty() || largeFile.isEmpty()) {
        std::fprintf(stderr, "cannot write the files\n");
        return 1;
    }
    qd::bench::Rounds rounds;
    if (!rounds.Run({ [&] { return readAndSave(smallFile, small); },
                        [&] { return readAndSave(largeFile, large); },
                        [&] { return saveIntoNewFile(dir, small); },
                        [&] { return saveIntoNewFile(dir, large); } },
            7)) {
        std::fprintf(stderr, "a key read back wrong\n");
        return 1;
    }
    const auto micro = [](const qd::bench::Times &t) { return t.cpu * 1e6; };
    const qd::bench::Spread smallCpu = rounds.SpreadOfSide(0, micro);
    const qd::bench::Spread largeCpu = rounds.SpreadOfSide(1, micro);
    const auto pages = [&rounds](size_t side) {
        return rounds.SpreadOfSide(side, [](const qd::bench::Times &t) { return t.pages; }).median;
    };
    std::printf("per key read and saved: %.2f us at %d keys, %.2f us at %d keys (CPU, medians; "
                "%.3f and %.3f pages touched a key)\n",
        smallCpu.median, small, largeCpu.median, large, pages(0), pages(1));
    std::printf("per key saved into a new file: %.2f us at %d keys, %.2f us at %d keys (CPU, "
                "medians; %.3f and %.3f pages touched a key)\n",
        rounds.SpreadOfSide(2, micro).median, small, rounds.SpreadOfSide(3, micro).median, large,
        pages(2), pages(3));
    const bool lookups
        = rounds.PrintRatio("per-key cost, 16,000 keys / 1,000 keys", 1, 0, GrowthAim);
    const bool newKeys = rounds.PrintRatio(
        "per-key cost of a new file, 16,000 keys / 1,000 keys", 3, 2, GrowthAim);
    return lookups && newKeys ? 0 : 1;
}
