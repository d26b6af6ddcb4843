/*
 * Shows a modal save dialog whose default suffix follows the chosen name filter. FilterExtension
 * takes the extension from a filter's text. TSaveFileDialog applies that extension when it opens,
 * on each filterSelected signal and again at acceptance. GetSaveFileName returns the first
 * selected file.
 */
#include "shell/SaveFileDialog.h"

#include <QFileDialog>
#include <QRegularExpression>

namespace qd {

QString FilterExtension(const QString &nameFilter)
{
    // The first pattern of the filter, when it is "*.ext" with a plain extension.
    static const QRegularExpression pattern(QStringLiteral("\\(\\s*\\*\\.([A-Za-z0-9_]+)[\\s)]"));
    // Example: "Text (*.txt *.log)" gives "txt". "All files (*)" gives empty, and so does
    // "(*.tar.gz)", because a dot, not a space or ")", follows "tar".
    const QRegularExpressionMatch match = pattern.match(nameFilter);
    return match.hasMatch() ? match.captured(1) : QString();
}

namespace {

// Follows the chosen filter up to the moment the name is taken.
class TSaveFileDialog : public QFileDialog {
public:
    TSaveFileDialog(
        QWidget *parent, const QString &caption, const QString &fileName, const QString &filters)
        : QFileDialog(parent, caption, fileName, filters)
    {
        setObjectName(QStringLiteral("SaveDialog"));
        setAcceptMode(QFileDialog::AcceptSave);
        setFileMode(QFileDialog::AnyFile);
        // Without this the suffix stays unset until the user picks another filter, because
        // filterSelected is not emitted for the filter the dialog opens on.
        followFilter(selectedNameFilter());
        connect(this, &QFileDialog::filterSelected, this,
            [this](const QString &filter) { followFilter(filter); });
    }

    void accept() override
    {
        // Reads the filter again so that the suffix applied is that of the filter selected when
        // the name is taken.
        followFilter(selectedNameFilter());
        QFileDialog::accept();
    }

private:
    void followFilter(const QString &filter) { setDefaultSuffix(FilterExtension(filter)); }
};

} // namespace

QString GetSaveFileName(
    QWidget *parent, const QString &caption, const QString &fileName, const QString &filters)
{
    TSaveFileDialog dialog(parent, caption, fileName, filters);
    // Cancel, or acceptance with no file, both give an empty string.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

} // namespace qd
