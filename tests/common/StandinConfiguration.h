#pragma once

// A stand-in configuration of the test's own, in effect from construction to destruction: the
// stand-in reads QD_STANDIN_CONFIG again when it names another file.

#include "common/TestSupport.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

namespace qd::test {

class StandinConfiguration {
public:
    StandinConfiguration(const QString &fileName, const QByteArray &text)
        : m_previous(qgetenv("QD_STANDIN_CONFIG"))
    {
        const QString path = QDir(programDirectory()).filePath(fileName);
        QFile file(path);
        m_written = file.open(QIODevice::WriteOnly | QIODevice::Truncate)
            && file.write(text) == text.size();
        file.close();
        qputenv("QD_STANDIN_CONFIG", QFile::encodeName(path));
    }
    ~StandinConfiguration()
    {
        if (m_previous.isEmpty())
            qunsetenv("QD_STANDIN_CONFIG");
        else
            qputenv("QD_STANDIN_CONFIG", m_previous);
    }
    StandinConfiguration(const StandinConfiguration &) = delete;
    StandinConfiguration &operator=(const StandinConfiguration &) = delete;

    bool written() const { return m_written; }

    // The DEMO database with its DEMO user and SYS, who may log on only AS SYSDBA (or SYSOPER),
    // as a real server's SYS.
    static QByteArray SysdbaOnlyText()
    {
        return "[alias DEMO]\ndemo = yes\ndefault = yes\n[user DEMO@DEMO]\npassword = DEMO\n"
               "[user SYS@DEMO]\npassword = ORACLE\nsysdba_only = yes\n";
    }

private:
    QByteArray m_previous;
    bool m_written = false;
};

} // namespace qd::test
