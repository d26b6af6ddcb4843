#pragma once

#include "ftp/FtpSocket.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <functional>

class QTcpServer;
class QTcpSocket;

namespace qd::test {

// An FTP server in the test's own process and thread, on a free loopback port, that answers from
// a script: a reply for each command (a sequence of replies when a command is asked several
// times), a greeting or none, raw bytes on demand and an endless flood for hostile cases. It
// keeps every command line it received.
class ScriptedFtpServer : public QObject {
public:
    ScriptedFtpServer();
    ~ScriptedFtpServer() override;

    quint16 Port() const;

    // Sent on each connection; empty: a server that never greets.
    QByteArray Greeting = "220 Scripted server ready\r\n";
    // The replies to a command, looked up by the whole line first, then by its upper-cased verb.
    // One reply per use; the last one repeats. A QUIT closes the connection after its reply.
    void SetReply(const QString &key, const QByteArray &reply) { m_replies[key] = { reply }; }
    void SetReplies(const QString &key, const QList<QByteArray> &replies)
    {
        m_replies[key] = replies;
    }
    // Decides the reply before the table when set; a null array falls back to the table.
    std::function<QByteArray(const QString &line)> Handler;

    // After the greeting, sends prefix once and then chunk again and again, up to limit bytes in
    // all or until the client goes away.
    void Flood(const QByteArray &prefix, const QByteArray &chunk, qint64 limit);
    qint64 BytesFlooded() const { return m_flooded; }

    void Send(const QByteArray &bytes);
    void CloseClient();
    bool ClientConnected() const;
    int Connections() const { return m_connections; }

    QStringList Commands; // every line received, without its line end
    QList<QByteArray> RawCommands; // the same lines as the bytes that came
    // The command lines whose verb is verb (upper case).
    QStringList CommandsWith(const QString &verb) const;

private:
    void NewConnection();
    void ReadCommands();
    void Answer(const QString &line);
    void FloodMore();

    QTcpServer *m_server;
    QPointer<QTcpSocket> m_client;
    QByteArray m_buffer;
    QHash<QString, QList<QByteArray>> m_replies;
    QHash<QString, int> m_used;
    QByteArray m_floodPrefix, m_floodChunk;
    qint64 m_floodLimit = 0;
    qint64 m_flooded = 0;
    int m_connections = 0;
};

// Answers host look-ups from a table, later, like the real resolver; an unknown name fails. It
// is the sockets' resolver for its lifetime, so no look-up leaves the machine.
class TableResolver : public TMSocketResolver {
public:
    TableResolver();
    ~TableResolver() override;
    QHash<QString, QByteArray> Names; // name -> dotted IPv4 address
    QStringList Asked;
    int Start(const QString &name, QObject *context, Done done) override;
    void Cancel(int id) override { m_cancelled.insert(id); }

private:
    int m_next = 0;
    QSet<int> m_cancelled;
};

// A port on 127.0.0.1 that nothing listens on (free at the time of asking: a server of another
// process may take it a moment later, so a caller binds it itself or tries again).
quint16 UnusedLoopbackPort();

// A port on 127.0.0.1 that refuses every connection for as long as this lives: a socket of
// ours is bound to it without listening (and without SO_REUSEADDR), so no other socket can
// bind it and listen, as one could on a port merely found unused.
class RefusingLoopbackPort {
public:
    RefusingLoopbackPort();
    ~RefusingLoopbackPort();
    RefusingLoopbackPort(const RefusingLoopbackPort &) = delete;
    RefusingLoopbackPort &operator=(const RefusingLoopbackPort &) = delete;
    quint16 Port() const { return m_port; }

private:
    int m_fd = -1;
    quint16 m_port = 0;
};

} // namespace qd::test
