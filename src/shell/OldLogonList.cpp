#include "shell/OldLogonList.h"

#include "classlib/Exception.h"
#include "classlib/StringList.h"
#include "oracle/ScreenServices.h"
#include "platform/ProgramDirectory.h"
#include "shell/AccountList.h"
#include "shell/Encrypt.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace qd {

namespace {

// An old list is a few logons; anything far larger is not one.
constexpr qint64 kMaxOldListSize = 4 * 1024 * 1024;

} // namespace

QString oldLogonListFileName()
{
    return QDir(ProgramDirectory::path()).filePath(QStringLiteral("QuarloDesk.dat"));
}

void ConvertOldLogonList(const QString &oldFile, const QString &accountFile, TAccountList &accounts,
    bool securityActive, const QString &securityPassword, bool saveLogonList)
{
    if (!QFileInfo::exists(oldFile) || !securityActive || securityPassword.isEmpty()
        || !saveLogonList)
        return;
    const QString failure = QStringLiteral("Could not convert old logon list (%1").arg(oldFile);
    try {
        if (QFileInfo(oldFile).size() > kMaxOldListSize)
            throw Exception(QStringLiteral("The file is too large."));
        QByteArray plain;
        if (!DecryptFileCheck(oldFile, plain, securityPassword, true)) {
            ScreenMessage(mkError, failure + QStringLiteral(").  Password may be incorrect."));
            return;
        }
        if (plain.isEmpty())
            return;
        TStringList lines;
        lines.SetText(QString::fromUtf8(plain));
        // The same logons again, from a second attempt, refill their accounts.
        for (int i = 0; i <= (lines.Count() - 1) / 3; ++i) {
            const QString n = QString::number(i);
            accounts.AddAccount(QStringLiteral("ORA"), lines.Values(QStringLiteral("username") + n),
                lines.Values(QStringLiteral("password") + n),
                lines.Values(QStringLiteral("instance") + n).toUpper(), QString());
        }
        accounts.SaveAccounts(accountFile);
        const QString renamed = oldFile + QStringLiteral("~old");
        QFile::remove(renamed);
        if (!QFile::rename(oldFile, renamed))
            throw Exception(QStringLiteral("The file could not be renamed to %1.").arg(renamed));
    } catch (const std::exception &error) {
        ScreenMessage(mkError, failure + QStringLiteral("): ") + QString::fromUtf8(error.what()));
    }
}

} // namespace qd
