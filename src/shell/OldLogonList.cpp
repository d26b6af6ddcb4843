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
#include <QHash>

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
        // The values by name, the first line of a name counting, as a name lookup of the list
        // finds them (names compare without case): one pass, where a lookup of the list per
        // value walked the list each time and a large file took time growing with its square.
        QHash<QString, QString> values;
        values.reserve(lines.Count());
        for (int i = 0; i < lines.Count(); ++i) {
            const QString &line = lines[i];
            const qsizetype eq = line.indexOf(u'=');
            if (eq < 0)
                continue;
            const QString name = line.left(eq).toCaseFolded();
            if (!values.contains(name))
                values.insert(name, line.mid(eq + 1));
        }
        const auto value = [&values](const char *name, const QString &n) {
            return values.value(QLatin1String(name) + n);
        };
        // The same logons again, from a second attempt, refill their accounts.
        for (int i = 0; i <= (lines.Count() - 1) / 3; ++i) {
            const QString n = QString::number(i);
            accounts.AddAccount(QStringLiteral("ORA"), value("username", n), value("password", n),
                value("instance", n).toUpper(), QString());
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
