#pragma once

#include <QString>
#include <QStringView>

namespace qd {

// Listing styles of FTP servers, in their fixed order (value 19 is spelled without "st").
enum TMFtpServerType {
    ftpstAutoDetect,
    ftpstDefault,
    ftpstUNIX,
    ftpstULTRIX,
    ftpstClix,
    ftpstChameleon,
    ftpstNCSA,
    ftpstQVT,
    ftpstBSD,
    ftpstSunOS,
    ftpstVmsMultinet,
    ftpstVmsUcx,
    ftpstMVS,
    ftpstVM,
    ftpstVMVPS,
    ftpstMSFTP,
    ftpstNetTerm,
    ftpstServU,
    ftpstWFTPD,
    ftpWarFTPD,
    ftpstNetware,
    ftpstNetPresenz,
};

// One directory entry cut from a listing line. The texts are as the line gave them (sizes are
// not converted); a rule leaves the fields it does not set as they were.
struct FtpListingEntry {
    QString Name;
    QString Size;
    QString DateTime;
    QString SymbolLink;
    QString Attrib;
    QString Owner;
    QString Group;
    bool IsDir = false;
};

// Field index (0-based) of a line whose fields are separated by runs of spaces (tabs do not
// separate). A field is read only when a space follows it, so the last field of a line reads as
// empty, and a line beginning with a space has an empty field 0.
QString GetListingField(QStringView line, int index);

// Fields index and index+1 (twoFields), else index to index+2, joined by single spaces and read
// by ListingDate.
QString GetListingDate(QStringView line, int index, bool twoFields);

// The name after skipCount fields: the text after the first space that follows them, trimmed of
// blanks and control characters; inner spaces stay. With cutLink, a link part from "->" on is
// cut away first. Empty when the line has too few fields.
QString GetListingName(QStringView line, int skipCount, bool cutLink = true);

// The line from its first "->" on (arrow included); empty without one.
QString GetLinkTarget(QStringView line);

// A link target names a folder unless it looks like a file (".gz", ".exe", ".txt", ".tar",
// "copying", "readme", ".diff", case ignored).
bool LinkTargetIsFolder(QStringView target);

// An EPLF line ("+" facts "," ... tab name).
bool ParseEplfLine(QStringView line, FtpListingEntry &entry);

// Turns listing lines into entries. One parser belongs to one listing at a time: it holds the
// start of a VMS entry whose long name wrapped onto a line of its own until the line that
// completes it.
class FtpListingParser {
public:
    // The longest name an entry may have; a longer one makes no entry.
    static constexpr int MaxNameLength = 999;
    // The longest VMS text held for the next line.
    static constexpr int MaxHeldText = 4096;

    // True when the line is an entry of the given style. An entry's name is never empty and holds
    // no control character and no "/", and none of its texts holds a line break or a NUL: such a
    // line is no entry.
    bool ParseListingLineOther(
        TMFtpServerType serverType, QStringView line, FtpListingEntry &entry);

    // Forgets a held VMS text (a new listing starts).
    void Reset() { m_heldVms.clear(); }
    const QString &HeldText() const { return m_heldVms; }
    // The last line read as an entry but left out for a name or text that is not safe to use.
    bool LastLineUnsafe() const { return m_lastUnsafe; }

private:
    bool parseVms(QStringView line, FtpListingEntry &entry);

    QString m_heldVms;
    bool m_lastUnsafe = false;
};

} // namespace qd
