// Saving and loading a 50 MB SQL text through the editor, next to writing and reading the same
// bytes with plain file calls in the same process, offscreen. Prints the ratios with their aims:
// save at most 2 times and load at most 4 times the plain calls, and the memory the loaded text
// takes at most 4 bytes per byte of text.
#include "editor/CodeMemo.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

using namespace qd;

namespace {

constexpr qint64 TextBytes = 50 * 1024 * 1024;
constexpr int Rounds = 3;

QByteArray makeSqlText(qint64 targetBytes, unsigned seed)
{
    static const char *const words[]
        = { "select", "from", "where", "and", "or", "order by", "insert into", "values", "update",
              "set", "nvl(", "to_char(", "sysdate", "'text'", "null", "=", "<>", "||" };
    std::mt19937 rng(seed);
    QByteArray text;
    text.reserve(targetBytes + 200);
    while (text.size() < targetBytes) {
        const int n = 2 + int(rng() % 9);
        for (int w = 0; w < n; ++w) {
            if (w > 0)
                text += ' ';
            if (rng() % 3 == 0)
                text += "col_" + QByteArray::number(int(rng() % 500));
            else
                text += words[rng() % (sizeof words / sizeof *words)];
        }
        text += "\r\n";
    }
    return text;
}

double seconds(const std::function<void()> &work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Resident memory of this process, in bytes.
qint64 residentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return 0;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void printRatio(const char *what, double ours, double plain, double aim)
{
    const double ratio = ours / plain;
    std::printf("%-34s editor %8.3f s  plain %8.3f s  ratio %6.2f  (aim <= %.0f: %s)\n", what, ours,
        plain, ratio, aim, ratio <= aim ? "met" : "NOT met");
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const QString source = dir.filePath(QStringLiteral("source.sql"));
    const QString plainCopy = dir.filePath(QStringLiteral("plain.sql"));
    const QString editorCopy = dir.filePath(QStringLiteral("editor.sql"));
    {
        const QByteArray text = makeSqlText(TextBytes, 62);
        QFile file(source);
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
            return 1;
    }
    const qint64 size = QFileInfo(source).size();

    std::vector<double> plainLoad, editorLoad, plainSave, editorSave, bytesPerByte;
    for (int round = 0; round < Rounds; ++round) {
        QByteArray bytes;
        plainLoad.push_back(seconds([&] {
            QFile file(source);
            file.open(QIODevice::ReadOnly);
            bytes = file.readAll();
        }));
        plainSave.push_back(seconds([&] {
            QFile file(plainCopy);
            file.open(QIODevice::WriteOnly | QIODevice::Truncate);
            file.write(bytes);
            file.flush();
        }));
        bytes.clear();
        bytes.squeeze();

        const qint64 before = residentBytes();
        {
            TCodeMemo memo;
            editorLoad.push_back(seconds([&] { memo.LoadFromFile(source); }));
            bytesPerByte.push_back(double(residentBytes() - before) / double(size));
            editorSave.push_back(seconds([&] { memo.SaveToFile(editorCopy); }));
        }
        QFile::remove(plainCopy);
        QFile::remove(editorCopy);
    }

    std::printf("%lld bytes, median of %d rounds\n", static_cast<long long>(size), Rounds);
    printRatio("save (editor / plain write)", median(editorSave), median(plainSave), 2);
    printRatio("load (editor / plain read)", median(editorLoad), median(plainLoad), 4);
    const double memory = median(bytesPerByte);
    std::printf("%-34s %.2f bytes per byte of text  (aim <= 4: %s)\n", "memory after load", memory,
        memory <= 4 ? "met" : "NOT met");
    return 0;
}
