#pragma once

#include <QByteArray>
#include <QString>

class QWidget;

namespace qd {

// The connection a remote document came from and saves back to.
struct TFtpConnection {
    QString Server;
    QString Username;
    QString Password;
    bool Passive = false;
};

// What the file editors ask of the FTP client window in its dialog modes. The FTP window
// implements it and registers itself with SetFtpFileDialogs; until one is registered the
// editors' FTP commands report that no FTP window is available.
class TFtpFileDialogs {
public:
    // Results of the dialogs: done, an FTP error; anything else is a cancel.
    static constexpr int ResultDone = 1;
    static constexpr int ResultError = 3;

    virtual ~TFtpFileDialogs() = default;

    // Files travel as their bytes, untouched: the editor reads their line breaks and encoding
    // from them and writes the same back.
    // "FTP Open": connects, lets the user pick a remote file and fetches its bytes into target.
    // On success connection and remoteName (the full remote name) describe what was opened.
    virtual int OpenDialog(QWidget *owner, const QString &startDirectory, int mode,
        QByteArray &target, TFtpConnection &connection, QString &remoteName)
        = 0;
    // "FTP Save": uploads the bytes of source under remoteName to the connection without asking.
    virtual int DirectSaveDialog(QWidget *owner, const QString &remoteName,
        const TFtpConnection &connection, const QByteArray &source)
        = 0;
    // "FTP Save As": lets the user choose a remote folder and name, then uploads source; on
    // success connection and remoteName describe where it went.
    virtual int SaveAsDialog(
        QWidget *owner, const QByteArray &source, TFtpConnection &connection, QString &remoteName)
        = 0;
};

// The registered FTP window's dialogs (not owned), or none.
TFtpFileDialogs *FtpFileDialogs();
void SetFtpFileDialogs(TFtpFileDialogs *dialogs);

} // namespace qd
