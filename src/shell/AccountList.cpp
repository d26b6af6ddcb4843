/*
 * Holds saved logon accounts in memory in groups under upper-cased names, and reads and writes
 * them as a file of fixed-size records whose username and password are enciphered under a key
 * phrase. Each public change is made at once and also kept in m_changes as a function that can be
 * replayed. SaveAccounts reads the file again under a lock, replays the changes onto it and writes
 * the result, so accounts another copy saved meanwhile are kept. LoadAccounts replaces the groups
 * and forgets the kept changes. The cipher is built from m_key when first needed, and SetKey
 * re-enciphers every record.
 */
#include "shell/AccountList.h"

#include "classlib/Exception.h"
#include "classlib/StateFile.h"
#include "classlib/TextFile.h"
#include "platform/ProgramDirectory.h"
#include "shell/Encrypt.h"
#include "shell/FixedRecord.h"

#include <QFileInfo>

namespace qd {

namespace {

// Field offsets and rooms (bytes after the length byte) of a file record.
constexpr int GroupAt = 0, GroupRoom = 3;
constexpr int ReservedAt = 4, ReservedRoom = 255;
constexpr int UsernameAt = 260, UsernameRoom = 60;
constexpr int PasswordAt = 321, PasswordRoom = 60;
constexpr int ServerAt = 382, ServerRoom = 255;
constexpr int ReservedFlagAt = 638;
constexpr int ReservedTextAt = 639, ReservedTextRoom = 8;
constexpr int ModeAt = 648, ModeRoom = 3;
// The fields lie back to back, each a length byte and its room. For example 382 + 1 + 255 = 638,
// the flag byte takes 638 alone, and Mode ends at 648 + 1 + 3 = 652, the record size.
static_assert(ModeAt + 1 + ModeRoom == TAccountList::RecordSize);

// The account file's cipher texts: case-sensitive key, no key-check prefix, raw bytes.
QByteArray encipher(const QString &plain, const TPassPhraseCipher &key)
{
    return key.Encrypt(plain.toUtf8(), false);
}

QString decipher(const QByteArray &cipher, const TPassPhraseCipher &key)
{
    QByteArray plain;
    key.Decrypt(cipher, plain, false);
    return FixedRecord::decodeText(plain);
}

std::shared_ptr<const TPassPhraseCipher> cipherOf(const QString &key)
{
    return std::make_shared<const TPassPhraseCipher>(key, true);
}

QString cut(const QString &text, int maxBytes)
{
    // Shortens text to what FixedRecord::fitText lets into maxBytes, so values in memory hold no
    // more than a record can.
    return QString::fromUtf8(FixedRecord::fitText(text, maxBytes));
}

QString fileError(const QString &fileName, const QString &why)
{
    return QStringLiteral("The account file \"%1\" is damaged: %2. It was not read.")
        .arg(fileName, why);
}

} // namespace

// A group is known by its name as a record can hold it, upper-cased: names that differ only
// beyond the room are one group in the file, so they are one in memory too (else a save would
// write two groups under one name and the next load would merge them, moving records).
QString TAccountList::groupKey(const QString &name)
{
    // Example: "Finance" becomes "Fin" and then "FIN".
    return cut(name, GroupRoom).toUpper();
}

TAccountList::Group *TAccountList::findGroup(const QString &name)
{
    const QString key = groupKey(name);
    for (Group &g : m_groups)
        if (g.name == key)
            return &g;
    return nullptr;
}

const TAccountList::Group *TAccountList::findGroup(const QString &name) const
{
    // The non-const lookup changes nothing, so the const overload reuses it.
    return const_cast<TAccountList *>(this)->findGroup(name);
}

TAccountList::Group &TAccountList::groupFor(const QString &name)
{
    if (Group *g = findGroup(name))
        return *g;
    // A new group is stored under its key, not under the name as given.
    m_groups.push_back(Group { groupKey(name), {} });
    return m_groups.back();
}

int TAccountList::findIn(
    const Group &group, const QString &username, const QString &server, bool exact)
{
    // exact makes both username and server case-sensitive. The first match wins.
    const Qt::CaseSensitivity cs = exact ? Qt::CaseSensitive : Qt::CaseInsensitive;
    for (size_t i = 0; i < group.records.size(); ++i) {
        const TAccountRec &rec = group.records[i];
        if (rec.Username.compare(username, cs) == 0 && rec.Server.compare(server, cs) == 0)
            return int(i);
    }
    return -1;
}

void TAccountList::fillCommon(TAccountRec &rec, const QString &group, const QString &reserved,
    const QString &server, quint8 reservedFlag, const QString &reservedText,
    const QString &mode) const
{
    // rec.Group keeps the typed case. Only the group's key is upper-cased.
    rec.Group = cut(group, GroupRoom);
    rec.Reserved = cut(reserved, ReservedRoom);
    rec.Server = cut(server, ServerRoom);
    rec.ReservedFlag = reservedFlag;
    rec.ReservedText = cut(reservedText, ReservedTextRoom);
    rec.Mode = cut(mode, ModeRoom);
}

QString TAccountList::defaultFileName()
{
    return ProgramDirectory::filePath(QStringLiteral("QuarloDeskAccounts.dat"));
}

const TPassPhraseCipher &TAccountList::cipher() const
{
    // The cipher is built on first use from the current key and kept until SetKey replaces it.
    if (!m_cipher)
        m_cipher = cipherOf(m_key);
    return *m_cipher;
}

void TAccountList::SetKey(const QString &key)
{
    // Every record's plain values are enciphered again under the new key, so a later save writes
    // them under it.
    std::shared_ptr<const TPassPhraseCipher> cipher = cipherOf(key);
    for (Group &g : m_groups) {
        for (TAccountRec &rec : g.records) {
            rec.CipherUsername = encipher(rec.Username, *cipher);
            rec.CipherPassword = encipher(rec.Password, *cipher);
        }
    }
    m_key = key;
    m_cipher = std::move(cipher);
}

int TAccountList::AddAccount(const QString &group, const QString &reserved, const QString &username,
    const QString &password, const QString &server, quint8 reservedFlag,
    const QString &reservedText, const QString &mode, bool alwaysAdd)
{
    // The arguments are captured by value for the replay at save. The replay calls addPlain, so it
    // is not recorded a second time.
    m_changes.push_back([=](TAccountList &list) {
        list.addPlain(group, reserved, username, password, server, reservedFlag, reservedText, mode,
            alwaysAdd);
    });
    return addPlain(
        group, reserved, username, password, server, reservedFlag, reservedText, mode, alwaysAdd);
}

int TAccountList::addPlain(const QString &group, const QString &reserved, const QString &username,
    const QString &password, const QString &server, quint8 reservedFlag,
    const QString &reservedText, const QString &mode, bool alwaysAdd)
{
    Group &g = groupFor(group);
    // Unless alwaysAdd, an account with the same username and server (any case) is overwritten in
    // place, and its index is returned.
    int index = alwaysAdd ? -1 : findIn(g, username, server, false);
    if (index < 0) {
        g.records.emplace_back();
        index = int(g.records.size()) - 1;
    }
    TAccountRec &rec = g.records[size_t(index)];
    fillCommon(rec, group, reserved, server, reservedFlag, reservedText, mode);
    rec.Username = cut(username, UsernameRoom);
    rec.Password = cut(password, PasswordRoom);
    // Enciphering comes after the cut, so the stored bytes match the shortened values.
    rec.CipherUsername = encipher(rec.Username, cipher());
    rec.CipherPassword = encipher(rec.Password, cipher());
    return index;
}

int TAccountList::AddAccount(const QString &group, const QString &username, const QString &password,
    const QString &server, const QString &mode)
{
    return AddAccount(group, QString(), username, password, server, 0, QString(), mode, false);
}

int TAccountList::AddEncryptedAccount(const QString &group, const QString &reserved,
    const QByteArray &cipherUsername, const QByteArray &cipherPassword, const QString &server,
    quint8 reservedFlag, const QString &reservedText, const QString &mode, bool alwaysAdd)
{
    m_changes.push_back([=](TAccountList &list) {
        list.addEncrypted(group, reserved, cipherUsername, cipherPassword, server, reservedFlag,
            reservedText, mode, alwaysAdd);
    });
    return addEncrypted(group, reserved, cipherUsername, cipherPassword, server, reservedFlag,
        reservedText, mode, alwaysAdd);
}

int TAccountList::addEncrypted(const QString &group, const QString &reserved,
    const QByteArray &cipherUsername, const QByteArray &cipherPassword, const QString &server,
    quint8 reservedFlag, const QString &reservedText, const QString &mode, bool alwaysAdd)
{
    // Cipher texts longer than the room are cut before they are read.
    const QString username
        = cut(decipher(cipherUsername.left(UsernameRoom), cipher()), UsernameRoom);
    const QString password
        = cut(decipher(cipherPassword.left(PasswordRoom), cipher()), PasswordRoom);
    Group &g = groupFor(group);
    int index = alwaysAdd ? -1 : findIn(g, username, server, false);
    if (index < 0) {
        g.records.emplace_back();
        index = int(g.records.size()) - 1;
    }
    TAccountRec &rec = g.records[size_t(index)];
    fillCommon(rec, group, reserved, server, reservedFlag, reservedText, mode);
    rec.Username = username;
    rec.Password = password;
    // The cipher texts are kept as given, so a list read under a wrong key writes back the very
    // bytes it read.
    rec.CipherUsername = cipherUsername.left(UsernameRoom);
    rec.CipherPassword = cipherPassword.left(PasswordRoom);
    return index;
}

int TAccountList::FindAccount(
    const QString &group, const QString &username, const QString &server, bool exact) const
{
    const Group *g = findGroup(group);
    return g ? findIn(*g, username, server, exact) : -1;
}

int TAccountList::GetCount(const QString &group) const
{
    const Group *g = findGroup(group);
    return g ? int(g->records.size()) : 0;
}

void TAccountList::GetAccount(const QString &group, int index, TAccountRec &rec) const
{
    const Group *g = findGroup(group);
    if (!g)
        throw Exception(QStringLiteral("TAccountList: out of bounds"));
    if (index < 0 || index >= int(g->records.size()))
        throw Exception(QStringLiteral("List index out of bounds (%1)").arg(index));
    const TAccountRec &from = g->records[size_t(index)];
    rec.Group = from.Group;
    rec.Reserved = from.Reserved;
    rec.Username = from.Username;
    rec.Password = from.Password;
    rec.Server = from.Server;
    rec.ReservedFlag = from.ReservedFlag;
    rec.ReservedText = from.ReservedText;
    rec.Mode = from.Mode;
}

void TAccountList::Delete(const QString &group, int index)
{
    Group *g = findGroup(group);
    if (!g || index < 0 || index >= int(g->records.size()))
        return;
    // The file read again may hold the account at another place: it is found by its name.
    const TAccountRec &rec = g->records[size_t(index)];
    // The replay finds the account by exact username and server, because the index may point
    // elsewhere in the file read again.
    m_changes.push_back([group, username = rec.Username, server = rec.Server](TAccountList &list) {
        Group *in = list.findGroup(group);
        const int at = in ? findIn(*in, username, server, true) : -1;
        if (at >= 0)
            in->records.erase(in->records.begin() + at);
    });
    // The erase comes last, because rec refers into the vector and is only valid until it.
    g->records.erase(g->records.begin() + index);
}

void TAccountList::DeleteGroup(const QString &group)
{
    const QString key = groupKey(group);
    // The same removal serves this list now and the list read again at save.
    const auto remove = [key](TAccountList &list) {
        std::erase_if(list.m_groups, [&](const Group &g) { return g.name == key; });
    };
    m_changes.push_back(remove);
    remove(*this);
}

void TAccountList::Clear()
{
    // Kept changes are dropped too, so a later save leaves the file's accounts as they are.
    m_groups.clear();
    m_changes.clear();
}

void TAccountList::RemoveAll()
{
    m_groups.clear();
    // What went before is of no account any more.
    m_changes.clear();
    // Unlike Clear, the emptying itself is kept, so a save writes a file with no accounts.
    m_changes.push_back([](TAccountList &list) { list.m_groups.clear(); });
}

QStringList TAccountList::GroupNames() const
{
    QStringList names;
    for (const Group &g : m_groups)
        names << g.name;
    return names;
}

QByteArray TAccountList::recordBytes(const TAccountRec &rec)
{
    FixedRecord record(RecordSize);
    record.putText(GroupAt, GroupRoom, rec.Group);
    record.putText(ReservedAt, ReservedRoom, rec.Reserved);
    record.putBytes(UsernameAt, UsernameRoom, rec.CipherUsername);
    record.putBytes(PasswordAt, PasswordRoom, rec.CipherPassword);
    record.putText(ServerAt, ServerRoom, rec.Server);
    record.putByte(ReservedFlagAt, rec.ReservedFlag);
    record.putText(ReservedTextAt, ReservedTextRoom, rec.ReservedText);
    record.putText(ModeAt, ModeRoom, rec.Mode);
    return record.bytes();
}

bool TAccountList::parseRecord(const QByteArray &bytes, TAccountRec &rec)
{
    if (bytes.size() != RecordSize)
        return false;
    const FixedRecord record = FixedRecord::fromBytes(bytes);
    const struct {
        int at, room;
    } fields[] = { { GroupAt, GroupRoom }, { ReservedAt, ReservedRoom },
        { UsernameAt, UsernameRoom }, { PasswordAt, PasswordRoom }, { ServerAt, ServerRoom },
        { ReservedTextAt, ReservedTextRoom }, { ModeAt, ModeRoom } };
    // Each text field's length byte is checked before anything is read. The flag byte has no
    // length to check.
    for (const auto &f : fields)
        if (!record.fieldValid(f.at, f.room))
            return false;
    // Username and Password start empty; only their cipher bytes are read here.
    rec = TAccountRec();
    rec.Group = record.getText(GroupAt, GroupRoom);
    rec.Reserved = record.getText(ReservedAt, ReservedRoom);
    rec.CipherUsername = record.getBytes(UsernameAt, UsernameRoom);
    rec.CipherPassword = record.getBytes(PasswordAt, PasswordRoom);
    rec.Server = record.getText(ServerAt, ServerRoom);
    rec.ReservedFlag = record.getByte(ReservedFlagAt);
    rec.ReservedText = record.getText(ReservedTextAt, ReservedTextRoom);
    rec.Mode = record.getText(ModeAt, ModeRoom);
    return true;
}

void TAccountList::LoadAccounts(const QString &fileName)
{
    readFile(fileName);
    // The list now matches the file, so there is nothing to replay.
    m_changes.clear();
}

void TAccountList::readFile(const QString &fileName)
{
    // Read as every state file is: a pipe or device under its name, or a huge file, is refused
    // rather than read without end.
    const StateFileContents contents = ReadStateFile(fileName, qint64(MaxFileRecords) * RecordSize);
    if (!contents.exists)
        throw Exception(
            QStringLiteral("Cannot open file \"%1\". No such file or directory").arg(fileName));
    // A refusal for size is reported as a record count, since the limit is MaxFileRecords records.
    if (contents.refusal.startsWith(QLatin1String("it is larger than")))
        throw Exception(fileError(
            fileName, QStringLiteral("it holds more than %1 records").arg(MaxFileRecords)));
    if (!contents.refusal.isEmpty())
        throw Exception(fileError(fileName, contents.refusal));
    const QByteArray &bytes = contents.bytes;
    if (bytes.size() % RecordSize != 0)
        throw Exception(fileError(fileName,
            QStringLiteral("its size of %1 bytes is not a whole number of %2-byte records")
                .arg(bytes.size())
                .arg(RecordSize)));
    if (bytes.size() / RecordSize > MaxFileRecords)
        throw Exception(fileError(
            fileName, QStringLiteral("it holds more than %1 records").arg(MaxFileRecords)));

    // Check every record before the list changes.
    std::vector<TAccountRec> records(size_t(bytes.size() / RecordSize));
    for (size_t i = 0; i < records.size(); ++i) {
        if (!parseRecord(bytes.mid(qsizetype(i) * RecordSize, RecordSize), records[i]))
            throw Exception(fileError(
                fileName, QStringLiteral("record %1 has a field longer than its room").arg(i + 1)));
    }
    m_groups.clear();
    // alwaysAdd keeps each record of the file, including repeats, in file order.
    for (const TAccountRec &rec : records)
        addEncrypted(rec.Group, rec.Reserved, rec.CipherUsername, rec.CipherPassword, rec.Server,
            rec.ReservedFlag, rec.ReservedText, rec.Mode, true);
}

void TAccountList::SaveAccounts(const QString &fileName)
{
    // Another copy of the program may have saved since this one read the file: its accounts are
    // kept, and this copy's changes are made to them.
    const StateFileLock lock(fileName);
    TAccountList merged;
    merged.m_key = m_key;
    // The cipher is made here, so the merged list deciphers with the very same cipher object.
    cipher();
    merged.m_cipher = m_cipher;
    // A missing file holds no account; a damaged one is refused, not written over.
    if (QFileInfo::exists(fileName))
        merged.readFile(fileName);
    for (const auto &change : m_changes)
        change(merged);
    merged.writeFile(fileName);
    // This list takes the merged result, including accounts saved by other copies.
    m_groups = std::move(merged.m_groups);
    m_changes.clear();
}

void TAccountList::writeFile(const QString &fileName) const
{
    QByteArray bytes;
    for (const Group &g : m_groups)
        for (const TAccountRec &rec : g.records)
            bytes += recordBytes(rec);
    WriteFileAtomically(fileName, bytes);
}

void TAccountList::RekeyFile(const QString &fileName, const QString &oldKey, const QString &newKey)
{
    const StateFileLock lock(fileName, false);
    TAccountList accounts;
    // The file is read under the old key, re-enciphered by SetKey and written directly. There is
    // no merge, since the accounts list has no kept changes.
    accounts.SetKey(oldKey);
    accounts.LoadAccounts(fileName);
    accounts.SetKey(newKey);
    accounts.writeFile(fileName);
}

void SaveAccounts(TAccountList &list, const QString &fileName)
{
    list.SaveAccounts(fileName);
}

} // namespace qd
