/*
 * Shows a dialog that lists file types with check boxes: Show fills the list and runs the dialog
 * modally, OK hands each checked type to the associate object, and closing by any path may turn
 * the start-up check off in the settings. Extensions and Descriptions give two index-aligned lists
 * that callers pass to Show. Fill keeps copies of both lists because btnOKClick maps each row back
 * to its extension by index.
 */
#include "shell/FileAssociate.h"

#include "oracle/ScreenServices.h"
#include "platform/MILAssociate.h"
#include "shell/Settings.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace qd {

QStringList TFileAssociate::Extensions()
{
    // The order must match Descriptions entry for entry, since Fill pairs them by index.
    return { QStringLiteral("SQL"), QStringLiteral("QDK"), QStringLiteral("TEM"),
        QStringLiteral("QDZ"), QStringLiteral("PTP") };
}

QStringList TFileAssociate::Descriptions()
{
    return { QStringLiteral("SQL file"), QStringLiteral("Quarlo Desk Workspace file"),
        QStringLiteral("Quarlo Desk Template file"), QStringLiteral("Quarlo Desk Wizard file"),
        QStringLiteral("Quarlo Desk Rizer Edor Project file") };
}

TFileAssociate::TFileAssociate(TMILAssociate &associate, TSettings &settings, QWidget *parent)
    : QDialog(parent)
    , m_associate(associate)
    , m_settings(settings)
{
    setObjectName(QStringLiteral("FileAssociate"));
    setWindowTitle(QStringLiteral("Associate Files"));
    lblPrompt = new QLabel(QStringLiteral("The following file types are currently not associated "
                                          "with Quarlo Desk.  Please check the types you would "
                                          "like to associate and click OK."),
        this);
    lblPrompt->setWordWrap(true);
    clbExt = new QListWidget(this);
    clbExt->setObjectName(QStringLiteral("clbExt"));
    chkDoNotDisplay = new QCheckBox(QStringLiteral("Do not display this dialog again"), this);
    chkDoNotDisplay->setObjectName(QStringLiteral("chkDoNotDisplay"));
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblPrompt);
    layout->addWidget(clbExt);
    layout->addWidget(chkDoNotDisplay);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    resize(380, 300);

    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    // Cancel goes through reject, which also ends in done, so the "do not display" tick is stored
    // on this path too.
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TFileAssociate::Fill(const QStringList &extensions, const QStringList &descriptions)
{
    m_extensions = extensions;
    m_descriptions = descriptions;
    // Clearing first lets a second Fill replace the rows, keeping row i matched to
    // m_extensions[i].
    clbExt->clear();
    for (int i = 0; i < m_extensions.size(); ++i) {
        // value(i) gives an empty string when descriptions is shorter, so the row then reads
        // "*.EXT ()".
        const QString description = m_descriptions.value(i);
        auto *item = new QListWidgetItem(
            QStringLiteral("*.%1 (%2)").arg(m_extensions.at(i), description), clbExt);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // Every type starts unchecked, so OK without ticks associates nothing.
        item->setCheckState(Qt::Unchecked);
    }
}

int TFileAssociate::Show(const QStringList &extensions, const QStringList &descriptions)
{
    Fill(extensions, descriptions);
    // Returns QDialog::Accepted after OK and Rejected after Cancel or closing the window.
    return exec();
}

void TFileAssociate::btnOKClick()
{
    // The row index is also the index into m_extensions, because Fill adds the rows in list order.
    for (int i = 0; i < clbExt->count(); ++i) {
        if (clbExt->item(i)->checkState() != Qt::Checked)
            continue;
        try {
            m_associate.Associate(m_extensions.at(i), m_descriptions.value(i));
        } catch (...) {
            ShowCurrentException();
        }
    }
    // The dialog is accepted even when some associations failed.
    accept();
}

void TFileAssociate::done(int result)
{
    // The tick is the user's answer to the offer itself, whichever way the dialog is left:
    // forgetting it on Cancel would bring the offer back at every start.
    if (chkDoNotDisplay->isChecked()) {
        try {
            m_settings.FindSetting(QStringLiteral("CheckAssociation"))->SetValue(false);
            m_settings.SaveSettings();
        } catch (...) {
            ShowCurrentException();
        }
    }
    // The setting is saved before the dialog closes, so a failure to save is shown while the
    // dialog is still open.
    QDialog::done(result);
}

} // namespace qd
