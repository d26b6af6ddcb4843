// Settings file reader: any file reads (fonts may refuse their text with EConvertError), and
// what was read saves and reads back to the same values.
#include "ScratchDir.h"
#include "classlib/Exception.h"
#include "shell/MainSettings.h"
#include "shell/Settings.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

// Collects each item's value in declaration order, so two settings objects compare item by item
// only when both were declared alike.
QList<qd::Variant> values(const qd::TSettings &settings)
{
    QList<qd::Variant> out;
    for (int i = 0; i < settings.Settings().Count(); ++i)
        out << settings.Settings().Items(i)->Value();
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QTemporaryDir &dir = qd::fuzz::ScratchDir();
    const QString path = dir.filePath("QuarloDesk.Ini");
    QFile::remove(path);
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    qd::TSettings settings;
    qd::declareMainSettings(settings);
    settings.SetIniFileName(path);
    // This load is not wrapped in a try, so any file content must load without throwing.
    settings.LoadSettings();
    for (int i = 0; i < settings.Settings().Count(); ++i) {
        qd::TSettingItem *item = settings.Settings().Items(i);
        try {
            // A font that cannot be read from its text throws EConvertError, which is allowed; the
            // loop goes on to the next item.
            item->GetFont();
        } catch (const qd::EConvertError &) {
        }
        // Encrypted items are decrypted under a fixed password so the decryption path also sees
        // arbitrary text; the result is not used.
        if (item->DataType() == qd::stEncrypted) {
            item->SetPassword(QStringLiteral("fuzz"));
            item->GetDecryptedValue();
        }
    }
    const QList<qd::Variant> first = values(settings);
    // Saves over the input file, which the second object then reads.
    settings.SaveSettings();

    qd::TSettings again;
    // Declaring the same settings again makes values() line up with first item for item.
    qd::declareMainSettings(again);
    again.SetIniFileName(path);
    again.LoadSettings();
    // Every value must survive the save and reload unchanged.
    if (values(again) != first)
        std::abort();
    return 0;
}
