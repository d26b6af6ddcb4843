// The logon list of earlier versions ("QuarloDesk.dat") as the main window converts it: the
// input is the deciphered text, enciphered here under the security password so that the name and
// value lines are what the fuzzer varies. The conversion either takes the file (its logons become
// accounts, at most one per three lines, and the file is renamed "~old") or says why not and
// leaves it where it was; it never raises.
#include "shell/OldLogonList.h"
#include "ScratchDir.h"
#include "oracle/ScreenServices.h"
#include "shell/AccountList.h"
#include "shell/Encrypt.h"

#include <QFile>
#include <QFileInfo>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 65536)
        return 0;
    static const bool quiet = [] {
        qd::ScreenServices services;
        services.message = [](qd::TMessageKind, const QString &) {};
        services.showException = [](std::exception_ptr) {};
        qd::InstallScreenServices(services);
        return true;
    }();
    (void)quiet;
    static const QString password = QStringLiteral("secret");
    QTemporaryDir &dir = qd::fuzz::ScratchDir();
    const QString oldFile = dir.filePath(QStringLiteral("QuarloDesk.dat"));
    const QString accountFile = dir.filePath(QStringLiteral("accounts.dat"));
    QFile::remove(oldFile + QStringLiteral("~old"));
    {
        QFile file(oldFile);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        const QByteArray plain(reinterpret_cast<const char *>(data), qsizetype(size));
        file.write(qd::EncryptWithKeyCheck(plain, password, true));
    }
    qd::TAccountList accounts;
    accounts.SetKey(password);
    qd::ConvertOldLogonList(oldFile, accountFile, accounts, true, password, true);
    const QByteArray plain(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype lines = plain.count('\n') + plain.count('\r') + 1;
    if (accounts.GetCount(QStringLiteral("ORA")) > lines / 3 + 1)
        __builtin_trap();
    // Taken whole (renamed) or left where it was, never both or neither.
    if (QFileInfo::exists(oldFile) == QFileInfo::exists(oldFile + QStringLiteral("~old")))
        __builtin_trap();
    QFile::remove(oldFile);
    return 0;
}
