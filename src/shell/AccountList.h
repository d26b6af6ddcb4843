#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace qd {

class TPassPhraseCipher;

// One saved logon. The fields up to Mode are the file record; the cipher texts live in memory
// only. Text fields hold at most the stated number of bytes in UTF-8.
struct TAccountRec {
    QString Group; // 3: "ORA" for database logons, "FTP" for FTP accounts
    QString Reserved; // 255: always written empty by the program
    QString Username; // 60, plain text
    QString Password; // 60, plain text
    QString Server; // 255: database alias or FTP server
    quint8 ReservedFlag = 0;
    QString ReservedText; // 8
    QString Mode; // 3: the caller's letter ("N", "D", "O" or " " for logons)
    QByteArray CipherUsername; // Username enciphered with the list's key
    QByteArray CipherPassword;
};

// The logons the user chose to save, grouped by an upper-cased group name, with user names and
// passwords enciphered under the user's security password in "QuarloDeskAccounts.dat".
//
// The file has no header: 652-byte records, group by group. Nothing in it tells whether the
// key is right; a wrong key reads other user names and passwords, but their cipher texts are
// kept as read, so saving again writes the same bytes back.
//
// Two copies of the program (one per desktop) share the file. The list keeps the changes made
// since it was read or saved, and a save reads the file again under a lock and makes those
// changes to what it holds now, so that neither copy drops the logons the other saved, nor brings
// back one the other removed.
class TAccountList {
public:
    static constexpr int RecordSize = 652;
    // A file larger than this many records is refused as damaged.
    static constexpr int MaxFileRecords = 10000;

    TAccountList() = default;

    // "QuarloDeskAccounts.dat" in the program's directory (created when missing).
    static QString defaultFileName();

    const QString &Key() const { return m_key; }
    // Enciphers every record's user name and password under key, then keeps it. The file is
    // taken to be under key from now on too (as it is before a load, or once it was enciphered
    // anew); see RekeyFile.
    void SetKey(const QString &key);
    // Enciphers the accounts of the file anew, from oldKey to newKey, under the lock the copies
    // take. Raises what LoadAccounts and SaveAccounts raise; the file is then as it was.
    static void RekeyFile(const QString &fileName, const QString &oldKey, const QString &newKey);

    // Adds an account, or, unless alwaysAdd, refills the one of the group with the same user
    // name and server (letter case ignored). Returns its index within the group.
    int AddAccount(const QString &group, const QString &reserved, const QString &username,
        const QString &password, const QString &server, quint8 reservedFlag,
        const QString &reservedText, const QString &mode, bool alwaysAdd = false);
    // The short form the tool windows use.
    int AddAccount(const QString &group, const QString &username, const QString &password,
        const QString &server, const QString &mode);
    // As AddAccount, with the user name and password given as cipher texts under Key (as
    // they come from the file).
    int AddEncryptedAccount(const QString &group, const QString &reserved,
        const QByteArray &cipherUsername, const QByteArray &cipherPassword, const QString &server,
        quint8 reservedFlag, const QString &reservedText, const QString &mode, bool alwaysAdd);

    // Index of the first account of the group with that user name and server (exactly, or
    // without regard to case); -1 when none or when the group does not exist.
    int FindAccount(
        const QString &group, const QString &username, const QString &server, bool exact) const;
    int GetCount(const QString &group) const;
    // The account's file part with plain user name and password. Raises
    // "TAccountList: out of bounds" for a group that does not exist and a list index error
    // for an index outside the group.
    void GetAccount(const QString &group, int index, TAccountRec &rec) const;
    // Removes one account; does nothing for a group or index that does not exist.
    void Delete(const QString &group, int index);
    void DeleteGroup(const QString &group);
    // Forgets the accounts in memory, and the changes not saved yet: the file keeps its own.
    void Clear();
    // Removes every account, so that the next save leaves the file empty.
    void RemoveAll();

    // The groups' names in the order they were first used.
    QStringList GroupNames() const;

    // Replaces the list with the file's accounts; set the key first. A missing file raises the
    // file-open error; a damaged one (not a whole number of records, too large, a field longer
    // than its room) is refused with an Exception naming the file, and the list stays as it was.
    void LoadAccounts(const QString &fileName);
    // Under the file's lock: reads the file again (a missing one holds no account), makes this
    // list's changes since it was read or saved to it, and writes it, replacing the file in one
    // atomic step; the list then holds what was written. A file that cannot be read (damaged) is
    // not written over: the error is raised and the list keeps its changes. A failed write leaves
    // the old file whole.
    void SaveAccounts(const QString &fileName);

    // The file record of one account, and back.
    static QByteArray recordBytes(const TAccountRec &rec);
    // False when a length byte claims more than its field's room.
    static bool parseRecord(const QByteArray &bytes, TAccountRec &rec);

private:
    struct Group {
        QString name;
        std::vector<TAccountRec> records;
    };

    static QString groupKey(const QString &name);
    Group *findGroup(const QString &name);
    const Group *findGroup(const QString &name) const;
    Group &groupFor(const QString &name);
    static int findIn(
        const Group &group, const QString &username, const QString &server, bool exact);
    void fillCommon(TAccountRec &rec, const QString &group, const QString &reserved,
        const QString &server, quint8 reservedFlag, const QString &reservedText,
        const QString &mode) const;

    // The cipher of m_key, its key schedule made once for all accounts (shared by copies of
    // the list: it never changes).
    const TPassPhraseCipher &cipher() const;

    // The file as read, without the lock or the changes.
    void readFile(const QString &fileName);
    void writeFile(const QString &fileName) const;
    int addPlain(const QString &group, const QString &reserved, const QString &username,
        const QString &password, const QString &server, quint8 reservedFlag,
        const QString &reservedText, const QString &mode, bool alwaysAdd);
    int addEncrypted(const QString &group, const QString &reserved,
        const QByteArray &cipherUsername, const QByteArray &cipherPassword, const QString &server,
        quint8 reservedFlag, const QString &reservedText, const QString &mode, bool alwaysAdd);

    QString m_key;
    mutable std::shared_ptr<const TPassPhraseCipher> m_cipher;
    std::vector<Group> m_groups;
    // The changes since the file was read or written, each made again to the file's accounts
    // as they are at the next save.
    std::vector<std::function<void(TAccountList &)>> m_changes;
};

// Saves the list to the account file as TAccountList::SaveAccounts does.
void SaveAccounts(TAccountList &list, const QString &fileName);

} // namespace qd
