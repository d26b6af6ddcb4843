/*
 * Wraps a TMFtp so that a test can see everything it reports. Each info and error callback appends
 * its code and text. Each named public event appends its name to events, and each notification
 * code from 1 to TMFtp::NotifyCodes appends "n" followed by the code. The ready event also raises
 * the ready counter. Run compares that counter before and after an operation to decide the
 * operation has finished. All handlers capture this, so they record into the probe that installed
 * them.
 */
#pragma once

#include "ftp/Ftp.h"

#include <QList>
#include <QPair>
#include <QStringList>
#include <QTest>

#include <functional>

namespace qd::test {

// An FTP component with everything it reports recorded: information and errors with their codes
// and texts, and the public events and notifications in the order they fired.
struct FtpProbe {
    TMFtp ftp;
    QList<QPair<int, QString>> infos;
    QList<QPair<int, QString>> errors;
    QStringList events;
    // Counts ready events since construction; Run keeps a snapshot of it rather than resetting it,
    // so earlier operations never hide a new one.
    int ready = 0;

    FtpProbe()
    {
        ftp.OnFtpInfo = [this](QObject *, int code, const QString &text) {
            infos.append({ code, text });
        };
        ftp.OnFtpError = [this](QObject *, int code, const QString &text) {
            errors.append({ code, text });
        };
        // Pairs each event member with the name recorded when it fires, so one loop installs every
        // handler the same way.
        const struct {
            TMFtpEvent *event;
            const char *name;
        } named[] = {
            { &ftp.OnFtpReady, "ready" },
            { &ftp.OnLoggedIn, "loggedIn" },
            { &ftp.OnDirectoryChanged, "directoryChanged" },
            { &ftp.OnDirectoryCreated, "directoryCreated" },
            { &ftp.OnFileRenamed, "fileRenamed" },
            { &ftp.OnDirectoryDeleted, "directoryDeleted" },
            { &ftp.OnFileDeleted, "fileDeleted" },
            { &ftp.OnFtpQuit, "quit" },
            { &ftp.OnFtpBusy, "busy" },
            { &ftp.OnAborted, "aborted" },
        };
        for (const auto &n : named) {
            // The name is captured by value as a QString, so each handler records its own name and
            // only the "ready" one bumps the counter.
            const QString name = QString::fromLatin1(n.name);
            *n.event = [this, name](QObject *) {
                events << name;
                if (name == QLatin1String("ready"))
                    ++ready;
            };
        }
        // Notifications are recorded as "n" plus their code, so code 13 appears in events as
        // "n13"; the tests look for exactly such strings.
        for (int code = 1; code <= TMFtp::NotifyCodes; ++code)
            ftp.AddListener(
                code, [this, code](QObject *) { events << QStringLiteral("n%1").arg(code); });
    }

    // Returns the texts of one info code in arrival order, or an empty list when that code never
    // fired.
    QStringList InfoTexts(int code) const
    {
        QStringList result;
        for (const auto &info : infos)
            if (info.first == code)
                result << info.second;
        return result;
    }
    QList<int> InfoCodes() const
    {
        QList<int> result;
        for (const auto &info : infos)
            result << info.first;
        return result;
    }
    QList<int> ErrorCodes() const
    {
        QList<int> result;
        for (const auto &error : errors)
            result << error.first;
        return result;
    }
    // Builds the full error code list on each call, which is enough for the short logs a test
    // produces.
    bool HasError(int code) const { return ErrorCodes().contains(code); }

    // Runs an operation and waits for its completion.
    bool Run(const std::function<void()> &operation, int ms = 60000)
    {
        // The snapshot is taken before the call, so a ready fired synchronously inside the
        // operation still counts: with ready at 2, one more ready makes 3 > 2.
        const int before = ready;
        operation();
        // Needs both a new ready and an idle component; returns false if that has not happened
        // within ms milliseconds.
        return QTest::qWaitFor([&] { return ready > before && !ftp.Busy(); }, ms);
    }
    bool WaitLoggedIn(int ms = 60000)
    {
        // Stops waiting early once quit is recorded; the final LoggedIn check then turns a quit
        // without logon into false instead of a long timeout.
        return QTest::qWaitFor(
                   [&] { return ftp.LoggedIn() || events.contains(QLatin1String("quit")); }, ms)
            && ftp.LoggedIn();
    }
    bool WaitQuit(int ms = 60000)
    {
        // events is only ever appended to, so a quit recorded before this call also counts unless
        // the test cleared events.
        return QTest::qWaitFor([&] { return events.contains(QLatin1String("quit")); }, ms);
    }
};

} // namespace qd::test
