#pragma once
#include <sys/types.h>
#include <utility>

#include <QByteArray>
#include <QString>

namespace qd {

// Reading one of the files the program keeps for itself in its directory (settings, recent
// lists, accounts, the temporaries' journal). Whatever stands under the name, the read neither
// waits nor runs away: the file is opened without blocking (a FIFO would hold the start), and only
// a regular file of at most maxBytes is read (a link to /dev/zero would be read until memory runs
// out, a huge file would hold the window for as long as it takes). The check is made on what was
// opened, so nothing swapped in between a look and the open gets through.
enum class StateFileLinks {
    Follow, // a link the user made to a file of theirs is read through (its writer keeps it so)
    Refuse, // a file only the program ever writes: a link under its name is refused
};

struct StateFileContents {
    bool exists = false; // something stands under the name (a link included)
    QByteArray bytes; // the file's contents when it was read
    QString refusal; // why it was not read ("it is not a regular file", ...), empty when read
};

StateFileContents ReadStateFile(
    const QString &fileName, qint64 maxBytes, StateFileLinks links = StateFileLinks::Follow);

// Opens a state file for reading and writing (created 0600 when createIfMissing and it is not
// there) under the same rules as ReadStateFile: a file descriptor, or -1 with refusal set (the
// system's words when the open itself failed). Size is not checked here.
int OpenStateFile(
    const QString &fileName, bool createIfMissing, StateFileLinks links, QString &refusal);

// Moves whatever stands under fileName (the link itself, not what it points to) aside to
// "<name>.damaged" (or "<name>.damaged.2", ...), so that the program can make a proper file of
// that name. Returns the new name; raises Exception when it cannot be moved.
QString SetStateFileAside(const QString &fileName);

// An advisory lock (flock) that two copies of the program sharing one directory take around a
// read-modify-write of a state file, so that neither writes over what the other added. The files
// are replaced by rename, so the lock is taken on the file the name stands for when it is held:
// one replaced meanwhile is let go and the new one locked. A file that is missing is created
// empty to be locked when createIfMissing, else nothing is locked. When no lock can be had (a
// folder that cannot be written, a file that is no regular file, a holder that keeps it for longer
// than waitMs) the work goes on unlocked, as it did before: a lock must never cost the user a save.
class StateFileLock {
public:
    explicit StateFileLock(
        const QString &fileName, bool createIfMissing = true, int waitMs = 10000);
    ~StateFileLock();
    StateFileLock(const StateFileLock &) = delete;
    StateFileLock &operator=(const StateFileLock &) = delete;

    bool Locked() const { return m_fd >= 0 || m_nested; }
    void Release();

private:
    int m_fd = -1;
    bool m_nested = false; // part of a lock this thread already holds on the file
    std::pair<dev_t, ino_t> m_key {};
};

} // namespace qd
