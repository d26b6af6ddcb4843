/*
 * Edits a wizard: a title, the SQL text, a list of pages and a list of variables, each variable
 * tied to a page by its title. A variable's data type, prompt and page live in a TDynamicRecord
 * table, and its list item holds the record ID in Qt::UserRole data; collectWizard joins the two
 * by matching page titles. New and Rename open a name box and disable their buttons until
 * endPageEdit or endVariableEdit accepts the name. Those run on focus loss, on Enter, or from
 * finishEdits before a save or preview. m_modified drives the save question on close.
 */
#include "tools/wizard/WizardWizard.h"

#include "classlib/Exception.h"
#include "editor/SQLHighlighting.h"
#include "oracle/ScreenServices.h"
#include "shell/HtmlHelp.h"
#include "shell/SettingFont.h"
#include "shell/WindowServices.h"
#include "shell/WizardFile.h"
#include "tools/common/DynamicRecord.h"
#include "tools/wizard/WizardTextEditor.h"
#include "worksheet/WizardForm.h"
#include "worksheet/WorksheetSettings.h"

#include "ui_WizardWizard.h"

#include <algorithm>

#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QTemporaryFile>
#include <QTimer>

namespace qd {

namespace {

// Names of the record store's table and fields; the order the fields are added in FormCreate fixes
// the value indexes read back from FindRecord elsewhere.
const QString recordTable = QStringLiteral("WizRec");
const QString fieldDataType = QStringLiteral("DataType");
const QString fieldPrompt = QStringLiteral("Prompt");
const QString fieldPage = QStringLiteral("Page");
// The prompt a new variable starts with, stored in its record unless the user types another before
// the name is done.
const QString newVariablePrompt = QStringLiteral("Enter value:");

// The record's text fields hold the controls' character limits whatever the script: the store
// counts UTF-8 bytes, up to four per character.
constexpr quint16 bytesPerCharacter = 4;

// Another window coming to the front (a message box, another program) or a popup opening does
// not end an edit; the user moving to another control does.
bool leftByUser(const QFocusEvent *event)
{
    return event->reason() != Qt::ActiveWindowFocusReason
        && event->reason() != Qt::PopupFocusReason;
}

QColor settingColor(qint32 color, const QWidget *widget)
{
    // A negative value means the setting has no colour, so the widget's own text colour is kept.
    // Otherwise red is in the low byte, then green, then blue: 0x0000FF gives pure red, 0xFF0000
    // pure blue.
    if (color < 0)
        return widget->palette().color(QPalette::Text);
    return QColor(color & 0xff, (color >> 8) & 0xff, (color >> 16) & 0xff);
}

} // namespace

// The widget has no Qt parent, and with WA_DeleteOnClose a close deletes it. A file name loads
// that file and titles the window with it; an empty name starts a blank wizard whose first save
// asks for a name.
TfrmWizardWizard::TfrmWizardWizard(QWidget *owner, const QString &fileName)
    : QWidget(nullptr)
    , m_ui(std::make_unique<Ui::TfrmWizardWizard>())
    , m_records(std::make_unique<TDynamicRecord>())
    , m_fileName(fileName)
{
    Q_UNUSED(owner); // the main window adopts it as an MDI child
    setAttribute(Qt::WA_DeleteOnClose);
    m_ui->setupUi(this);
    SetHelpKeyword(this, QStringLiteral("wizard_editor_window"));
    // Must run before readFile: applyWizard adds records to the table created here and replaces
    // the default page added here.
    FormCreate();
    if (!m_fileName.isEmpty()) {
        readFile();
        setFileCaption();
    }
}

TfrmWizardWizard::~TfrmWizardWizard() = default;

void TfrmWizardWizard::applyEditorFont(const TSettings &settings)
{
    SettingFont font;
    // When the SQLEditor font setting cannot be read, the editor keeps its current font.
    if (WorksheetFont(settings, QStringLiteral("SQLEditor"), font))
        m_ui->seText->setEditorFont(font.toQFont(), settingColor(font.color, m_ui->seText));
}

void TfrmWizardWizard::MainSettingsChanged(const TSettings &settings, const QStringList &changed)
{
    // Only a change to the SQLEditor setting, matched in any letter case, restyles the text box.
    if (changed.contains(QStringLiteral("SQLEditor"), Qt::CaseInsensitive))
        applyEditorFont(settings);
}

void TfrmWizardWizard::FormCreate()
{
    m_records->AddTable(recordTable);
    // Sizes are the controls' character limits times four bytes: 40 characters of data type take
    // 160 bytes, 120 of prompt 480, and 60 of page title 240.
    m_records->AddField(recordTable, fieldDataType, ftString, 40 * bytesPerCharacter, false);
    m_records->AddField(recordTable, fieldPrompt, ftString, 120 * bytesPerCharacter, false);
    m_records->AddField(recordTable, fieldPage, ftString, 60 * bytesPerCharacter, false);

    // A wizard starts with one page so a new variable always has a page to pick; applyWizard
    // replaces it when the file has pages.
    m_ui->lbPages->addItem(QStringLiteral("Page 1"));
    m_ui->lbPages->setCurrentRow(0);

    QStringList keywords;
    if (MainWindowInterface *main = mainWindow()) {
        keywords = main->SQLKeywords() + main->PLSQLKeywords();
        applyEditorFont(main->Settings());
    }
    // Without a main window, or when it gives no keywords, the built-in SQL keyword list colours
    // the text.
    m_ui->seText->addKeywords(keywords.isEmpty() ? BuiltInSQLKeywords() : keywords);

    // The filter lets eventFilter end a name edit when focus leaves the box, and lets it take
    // Enter for itself.
    m_ui->edtNewPage->installEventFilter(this);
    m_ui->edtNewVar->installEventFilter(this);

    connect(m_ui->btnNewPage, &QPushButton::clicked, this, [this] { btnNewPageClick(); });
    connect(m_ui->btnRenamePage, &QPushButton::clicked, this, [this] { btnRenamePageClick(); });
    connect(m_ui->btnDeletePage, &QPushButton::clicked, this, [this] { btnDeletePageClick(); });
    // While a page is being added, its list item shows the title as it is typed; a rename changes
    // the item only when the edit ends.
    connect(m_ui->edtNewPage, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (m_pageEdit == EditKind::New && m_pageItem)
            m_pageItem->setText(text);
    });

    connect(m_ui->btnNewVar, &QPushButton::clicked, this, [this] { btnNewVarClick(); });
    connect(m_ui->btnRenameVar, &QPushButton::clicked, this, [this] { btnRenameVarClick(); });
    connect(m_ui->btnDeleteVar, &QPushButton::clicked, this, [this] { btnDeleteVarClick(); });
    connect(m_ui->edtNewVar, &QLineEdit::textEdited, this, [this](const QString &text) {
        // Names are kept in capitals as they are typed.
        const int cursor = m_ui->edtNewVar->cursorPosition();
        m_ui->edtNewVar->setText(text.toUpper());
        // setText moves the cursor to the end, so the position taken before is put back and typing
        // in the middle of a name keeps its place.
        m_ui->edtNewVar->setCursorPosition(cursor);
        if (m_varEdit == EditKind::New && m_varItem)
            m_varItem->setText(text.toUpper());
    });
    connect(m_ui->lbVariables, &QListWidget::currentItemChanged, this,
        [this](QListWidgetItem *item) { showVariable(item); });
    // activated and textEdited fire only on the user's own input, not when showVariable sets the
    // controls, so showing a variable never writes back to its record.
    connect(m_ui->cbDataType, &QComboBox::activated, this,
        [this] { writeVariableField(fieldDataType, m_ui->cbDataType->currentText()); });
    connect(m_ui->edtPrompt, &QLineEdit::textEdited, this,
        [this](const QString &text) { writeVariableField(fieldPrompt, text); });
    connect(m_ui->cbPage, &QComboBox::activated, this,
        [this] { writeVariableField(fieldPage, m_ui->cbPage->currentText()); });
    // The page combo is refilled each time the Variables tab is shown, so pages added, renamed or
    // deleted on the other tab are offered.
    connect(m_ui->pcWizard, &QTabWidget::currentChanged, this, [this](int index) {
        if (m_ui->pcWizard->widget(index) == m_ui->tsVariables)
            fillPageList();
    });

    // Any change the user makes is worth the question on close.
    connect(m_ui->edtWizDesc, &QLineEdit::textEdited, this, [this] { setModified(); });
    connect(m_ui->seText, &WizardTextEditor::textChanged, this, [this] { setModified(); });

    connect(m_ui->btnSave, &QPushButton::clicked, this, [this] { btnSaveClick(); });
    connect(m_ui->btnPreview, &QPushButton::clicked, this, [this] { btnPreviewClick(); });
    // Inside an MDI area the subwindow frame is what closes; standalone, the widget closes itself.
    connect(m_ui->btnClose, &QPushButton::clicked, this, [this] {
        if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
            sub->close();
        else
            close();
    });
}

void TfrmWizardWizard::setFileCaption()
{
    setWindowTitle(QStringLiteral("Wizard Editor - [%1]").arg(m_fileName));
}

// ---- reading and writing

void TfrmWizardWizard::readFile()
{
    TWizardFile wizard;
    try {
        ReadWizardFile(m_fileName, TWizardReader::Editor, wizard);
    } catch (const std::exception &) {
        // m_readFailed is set on either failure and cleared only by a successful save.
        m_readFailed = true;
        const QString message = ExceptionMessage(std::current_exception());
        // Whatever the reader filled in before failing is still shown, along with the error.
        applyWizard(wizard);
        ScreenMessage(
            mkError, QStringLiteral("Could not open wizard file %1\n%2").arg(m_fileName, message));
        return;
    }
    // Applying is guarded separately, so an error while building the lists gets the same message
    // and flag.
    try {
        applyWizard(wizard);
    } catch (const std::exception &) {
        m_readFailed = true;
        ScreenMessage(mkError,
            QStringLiteral("Could not open wizard file %1\n%2")
                .arg(m_fileName, ExceptionMessage(std::current_exception())));
    }
}

// Meant for the freshly built form: items are appended, and only the page list is cleared first.
// Each variable's record takes its page's title as the link, and its item holds the new record ID.
void TfrmWizardWizard::applyWizard(const TWizardFile &wizard)
{
    m_ui->edtWizDesc->setText(wizard.Title);
    m_ui->seText->setLines(wizard.Lines);
    // A wizard always keeps a page: a file without one leaves the first "Page 1".
    if (!wizard.Pages.isEmpty()) {
        m_ui->lbPages->clear();
        for (const TWizardPage &page : wizard.Pages)
            m_ui->lbPages->addItem(page.Title);
        m_ui->lbPages->setCurrentRow(0);
    }
    for (const TWizardPage &page : wizard.Pages) {
        for (const TWizardVariable &variable : page.Variables) {
            const int id
                = m_records->AddRecord(recordTable, { fieldDataType, fieldPrompt, fieldPage },
                    { variable.DataType, variable.Prompt, page.Title });
            auto *item = new QListWidgetItem(variable.Name);
            item->setData(Qt::UserRole, id);
            m_ui->lbVariables->addItem(item);
        }
    }
    if (m_ui->lbVariables->count() > 0)
        m_ui->lbVariables->setCurrentRow(0);
}

// Builds the file page by page in list order, scanning every variable for each page, so variables
// keep their list order within a page. A variable whose record is missing, or whose page title
// matches no listed page, is left out of the file.
TWizardFile TfrmWizardWizard::collectWizard()
{
    TWizardFile wizard;
    wizard.Title = m_ui->edtWizDesc->text();
    wizard.Lines = m_ui->seText->lines();
    for (int p = 0; p < m_ui->lbPages->count(); ++p) {
        TWizardPage page;
        page.Title = m_ui->lbPages->item(p)->text();
        for (int v = 0; v < m_ui->lbVariables->count(); ++v) {
            QListWidgetItem *item = m_ui->lbVariables->item(v);
            QString table;
            VariantArray values; // ID, DataType, Prompt, Page
            if (!m_records->FindRecord(recordId(item), table, values) || values.size() < 4)
                continue;
            if (values[3].AsString() != page.Title)
                continue;
            page.Variables.append({ values[1].AsString(), item->text(), values[2].AsString() });
        }
        wizard.Pages.append(page);
    }
    return wizard;
}

QFileDialog *TfrmWizardWizard::SaveDialog()
{
    // Created on first use and kept as a child, so later saves reuse the same dialog and its
    // settings.
    if (!m_saveDialog) {
        m_saveDialog = new QFileDialog(this, QStringLiteral("Save As"));
        m_saveDialog->setObjectName(QStringLiteral("SaveDialog1"));
        m_saveDialog->setAcceptMode(QFileDialog::AcceptSave);
        m_saveDialog->setFileMode(QFileDialog::AnyFile);
        m_saveDialog->setDefaultSuffix(QStringLiteral("QDZ"));
        // Both letter cases, as files come from Windows machines too.
        m_saveDialog->setNameFilters({ QStringLiteral("Quarlo Desk Wizard (*.QDZ *.qdz)"),
            QStringLiteral("All Files (*)") });
    }
    return m_saveDialog;
}

// Returns whether the file was written; CloseQuery relies on this to keep the window open when the
// save fails. Open name edits are ended first so the file includes them, and a refused name stops
// the save. A new wizard asks for a name, and only a successful write adopts it as m_fileName.
bool TfrmWizardWizard::btnSaveClick()
{
    if (!finishEdits())
        return false;
    QString fileName = m_fileName;
    if (fileName.isEmpty()) {
        QFileDialog *dialog = SaveDialog();
        // Clears any name left in the shared dialog from an earlier use.
        dialog->selectFile(QString());
        if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
            return false;
        fileName = dialog->selectedFiles().constFirst();
    }
    try {
        WriteWizardFile(fileName, collectWizard());
    } catch (const std::exception &) {
        ShowException(std::current_exception());
        return false;
    }
    if (fileName != m_fileName) {
        m_fileName = fileName;
        setFileCaption();
    }
    m_readFailed = false; // the file now holds what the window shows
    m_modified = false;
    return true;
}

QString TfrmWizardWizard::PreviewFileName() const
{
    // Empty until a preview has been made.
    return m_preview ? m_preview->fileName() : QString();
}

void TfrmWizardWizard::btnPreviewClick()
{
    if (!finishEdits())
        return;
    // A fresh file each time; the one before goes now rather than waiting for the close.
    auto preview = std::make_unique<QTemporaryFile>(
        QDir(QDir::tempPath()).filePath(QStringLiteral("QuarloDeskWizardXXXXXX.qdz")));
    if (!preview->open()) {
        ScreenMessage(mkError,
            QStringLiteral("Cannot create a temporary file for the preview. %1")
                .arg(preview->errorString()));
        return;
    }
    // The temporary file is opened only to create its unique name, then closed so WriteWizardFile
    // can write to that path. The QTemporaryFile object still removes the file when it is replaced
    // or reset.
    preview->close();
    m_preview = std::move(preview);
    try {
        WriteWizardFile(m_preview->fileName(), collectWizard());
    } catch (const std::exception &) {
        ShowException(std::current_exception());
        return;
    }
    // Runs the wizard modally from the copy just written, so the preview shows unsaved edits
    // without touching the real file.
    TfrmWizard runner(this, m_preview->fileName());
    runner.exec();
}

// ---- closing

bool TfrmWizardWizard::CloseQuery()
{
    MainWindowInterface *main = mainWindow();
    // Closes without asking when nothing changed, or when the main window reports that its
    // children's questions are already answered.
    if (!m_modified || (main && main->ChildQuestionsAnswered()))
        return true;
    const int answer = ScreenConfirm(QStringLiteral("Save changes?"), QStringLiteral("YNC"));
    // Yes saves, and a failed save keeps the window open. No closes without saving. Cancel, or a
    // dismissed box (mrNone), keeps it open.
    return !(answer == mrCancel || answer == mrNone || (answer == mrYes && !btnSaveClick()));
}

void TfrmWizardWizard::closeEvent(QCloseEvent *event)
{
    if (!CloseQuery()) {
        event->ignore();
        return;
    }
    // The preview file is removed only once the close is accepted.
    m_preview.reset();
    event->accept();
}

bool TfrmWizardWizard::finishEdits()
{
    // Returns false when a name is refused, so the save or preview stops and the user can correct
    // the name in the box that gets the focus back.
    if (m_pageEdit != EditKind::None && !endPageEdit())
        return false;
    if (m_varEdit != EditKind::None && !endVariableEdit())
        return false;
    return true;
}

void TfrmWizardWizard::refuse(const QString &message, QWidget *edit)
{
    // While the warning is up, m_refusing keeps eventFilter from ending the edit on a focus change
    // the message box causes.
    m_refusing = true;
    ScreenMessage(mkWarning, message);
    m_refusing = false;
    // The focus is on its way elsewhere: bring it back once it has arrived.
    QTimer::singleShot(0, edit, [edit] { edit->setFocus(); });
}

bool TfrmWizardWizard::eventFilter(QObject *watched, QEvent *event)
{
    const bool pageEdit = watched == m_ui->edtNewPage;
    const bool varEdit = watched == m_ui->edtNewVar;
    // Enter is taken in both name boxes. In the page box it moves the focus on, and the resulting
    // focus loss ends the edit. In the variable box the name is checked first; if accepted, the
    // focus moves to the data type, and that focus loss ends the edit unless the name is still
    // empty.
    if ((pageEdit || varEdit) && !m_refusing) {
        if (event->type() == QEvent::FocusOut && leftByUser(static_cast<QFocusEvent *>(event))) {
            // A refused name leaves the edit open, and refuse returns the focus to the box.
            if (pageEdit && m_pageEdit != EditKind::None)
                endPageEdit();
            else if (varEdit && m_varEdit != EditKind::None
                && !m_ui->edtNewVar->text().trimmed().isEmpty())
                endVariableEdit();
            // A new variable whose name is not typed yet stays in the making: the user may fill
            // in its type, prompt and page first and come back for the name.
        } else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                if (pageEdit) {
                    focusNextChild();
                } else if (checkVariableName(m_ui->edtNewVar->text().trimmed().toUpper())) {
                    m_ui->cbDataType->setFocus();
                }
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- pages

void TfrmWizardWizard::setPageButtonsEnabled(bool on)
{
    m_ui->btnNewPage->setEnabled(on);
    m_ui->btnRenamePage->setEnabled(on);
    m_ui->btnDeletePage->setEnabled(on);
}

void TfrmWizardWizard::btnNewPageClick()
{
    setModified();
    // The new item is added at once with no text and made current. The title box fills it as
    // typed, and endPageEdit keeps or drops it.
    m_pageItem = new QListWidgetItem;
    m_ui->lbPages->addItem(m_pageItem);
    m_ui->lbPages->setCurrentItem(m_pageItem);
    m_pageEdit = EditKind::New;
    m_ui->edtNewPage->clear();
    m_ui->edtNewPage->setEnabled(true);
    m_ui->edtNewPage->setFocus();
    // With the buttons disabled until the edit ends, only one page edit runs at a time.
    setPageButtonsEnabled(false);
}

void TfrmWizardWizard::btnRenamePageClick()
{
    QListWidgetItem *item = m_ui->lbPages->currentItem();
    if (!item)
        return;
    setModified();
    m_pageItem = item;
    m_pageEdit = EditKind::Rename;
    m_ui->edtNewPage->setText(item->text());
    m_ui->edtNewPage->setEnabled(true);
    m_ui->edtNewPage->setFocus();
    // The old title starts selected, so typing replaces it.
    m_ui->edtNewPage->selectAll();
    setPageButtonsEnabled(false);
}

bool TfrmWizardWizard::endPageEdit()
{
    const QString title = m_ui->edtNewPage->text().trimmed();
    if (title.isEmpty()) {
        // A new page without a title is dropped; a page being retitled keeps its old title.
        if (m_pageEdit == EditKind::New)
            delete m_pageItem;
    } else {
        // Titles are compared exactly, letter case included, so "Intro" and "intro" may both
        // exist. The page's own item is skipped, so keeping the same title passes.
        for (int i = 0; i < m_ui->lbPages->count(); ++i) {
            QListWidgetItem *other = m_ui->lbPages->item(i);
            if (other != m_pageItem && other->text() == title) {
                refuse(QStringLiteral("That page already exists"), m_ui->edtNewPage);
                return false;
            }
        }
        // For a rename the item still holds the old title until setText below, and carryPageTitle
        // matches records against that old title.
        const QString oldTitle = m_pageItem->text();
        if (m_pageEdit == EditKind::Rename && oldTitle != title)
            carryPageTitle(oldTitle, title);
        m_pageItem->setText(title);
    }
    // Reached from both branches: an empty title also ends the edit.
    m_pageEdit = EditKind::None;
    m_pageItem = nullptr;
    m_ui->edtNewPage->clear();
    m_ui->edtNewPage->setEnabled(false);
    setPageButtonsEnabled(true);
    return true;
}

void TfrmWizardWizard::carryPageTitle(const QString &oldTitle, const QString &newTitle)
{
    // The variables go with their page, so a renamed page keeps them in the saved file.
    for (int v = 0; v < m_ui->lbVariables->count(); ++v) {
        const int id = recordId(m_ui->lbVariables->item(v));
        QString table;
        VariantArray values;
        if (m_records->FindRecord(id, table, values) && values.size() >= 4
            && values[3].AsString() == oldTitle)
            m_records->UpdateRecord(id, { fieldPage }, { newTitle });
    }
}

void TfrmWizardWizard::btnDeletePageClick()
{
    setModified();
    // The last page cannot be deleted, so a new variable always has a page to choose.
    if (m_ui->lbPages->count() <= 1) {
        ScreenMessage(mkWarning, QStringLiteral("You must have at least one page in the wizard."));
        return;
    }
    const int row = m_ui->lbPages->currentRow();
    if (row < 0)
        return;
    // Only the list item goes; variables whose page was this title are left out of the saved file
    // by collectWizard.
    delete m_ui->lbPages->takeItem(row);
    // Selects the row above, or the first row when the first was deleted: deleting row 0 of three
    // leaves row 0 selected.
    m_ui->lbPages->setCurrentRow(std::max(row - 1, 0));
}

void TfrmWizardWizard::fillPageList()
{
    // Clearing the combo drops its selection, so the current variable is shown again to reselect
    // its page.
    m_ui->cbPage->clear();
    for (int p = 0; p < m_ui->lbPages->count(); ++p)
        m_ui->cbPage->addItem(m_ui->lbPages->item(p)->text());
    showVariable(m_ui->lbVariables->currentItem());
}

// ---- variables

int TfrmWizardWizard::recordId(QListWidgetItem *item) const
{
    bool ok = false;
    // Returns 0 for a null item, or for one with no integer in its UserRole data, such as a new
    // variable before endVariableEdit gives it a record.
    const int id = item ? item->data(Qt::UserRole).toInt(&ok) : 0;
    return ok ? id : 0;
}

void TfrmWizardWizard::setVariableButtonsEnabled(bool on)
{
    m_ui->btnNewVar->setEnabled(on);
    m_ui->btnRenameVar->setEnabled(on);
    m_ui->btnDeleteVar->setEnabled(on);
}

void TfrmWizardWizard::showVariable(QListWidgetItem *item)
{
    QString table;
    VariantArray values;
    // Skipped while a new variable is being made, so a change of list row does not overwrite the
    // type, prompt and page the user is filling in for it.
    if (m_varEdit == EditKind::New || !item || !m_records->FindRecord(recordId(item), table, values)
        || values.size() < 4)
        return;
    // A value that is not in the combo gives findText -1, which clears that combo's selection.
    m_ui->cbDataType->setCurrentIndex(m_ui->cbDataType->findText(values[1].AsString()));
    m_ui->edtPrompt->setText(values[2].AsString());
    m_ui->cbPage->setCurrentIndex(m_ui->cbPage->findText(values[3].AsString()));
}

void TfrmWizardWizard::writeVariableField(const QString &field, const QString &value)
{
    setModified();
    if (m_varEdit == EditKind::New)
        return; // the record is made from the controls when the name is done
    const int id = recordId(m_ui->lbVariables->currentItem());
    // An item without a record ID changes nothing.
    if (id > 0)
        m_records->UpdateRecord(id, { field }, { value });
}

void TfrmWizardWizard::btnNewVarClick()
{
    setModified();
    // Fills the page combo if the Variables tab has not been shown yet.
    if (m_ui->cbPage->count() == 0)
        fillPageList();
    // Set before the item becomes current, so showVariable, run by the selection change, leaves
    // the controls alone.
    m_varEdit = EditKind::New;
    m_varItem = new QListWidgetItem;
    m_ui->lbVariables->addItem(m_varItem);
    m_ui->lbVariables->setCurrentItem(m_varItem);
    m_ui->edtNewVar->clear();
    m_ui->edtNewVar->setEnabled(true);
    m_ui->edtNewVar->setFocus();
    // The controls start at the first data type, the default prompt and the first page;
    // endVariableEdit stores them once a name is accepted.
    m_ui->cbDataType->setCurrentIndex(0);
    m_ui->edtPrompt->setText(newVariablePrompt);
    m_ui->cbPage->setCurrentIndex(m_ui->cbPage->count() > 0 ? 0 : -1);
    setVariableButtonsEnabled(false);
}

void TfrmWizardWizard::btnRenameVarClick()
{
    QListWidgetItem *item = m_ui->lbVariables->currentItem();
    if (!item)
        return;
    setModified();
    m_varEdit = EditKind::Rename;
    m_varItem = item;
    m_ui->edtNewVar->setText(item->text());
    m_ui->edtNewVar->setEnabled(true);
    m_ui->edtNewVar->setFocus();
    m_ui->edtNewVar->selectAll();
    setVariableButtonsEnabled(false);
}

bool TfrmWizardWizard::checkVariableName(const QString &name)
{
    if (name.contains(u' ') || name.contains(u'\t')) {
        refuse(QStringLiteral("A variable cannot contain spaces or tabs."), m_ui->edtNewVar);
        return false;
    }
    for (int v = 0; v < m_ui->lbVariables->count(); ++v) {
        QListWidgetItem *other = m_ui->lbVariables->item(v);
        // Names are compared ignoring case, and the item being edited is skipped, so renaming a
        // variable to its own name passes. An empty name also passes, and the callers decide what
        // an empty name means.
        if (other != m_varItem && other->text().compare(name, Qt::CaseInsensitive) == 0) {
            refuse(QStringLiteral("That variable already exists"), m_ui->edtNewVar);
            return false;
        }
    }
    return true;
}

bool TfrmWizardWizard::endVariableEdit()
{
    const QString name = m_ui->edtNewVar->text().trimmed().toUpper();
    if (name.isEmpty()) {
        // A variable without a name could never be filled in: a new one is dropped, a renamed
        // one keeps its name.
        if (m_varEdit == EditKind::New) {
            delete m_varItem;
            m_varItem = nullptr;
        }
    } else {
        if (!checkVariableName(name))
            return false;
        // A new variable's record is made only here, once a name is accepted; a rename changes
        // only the item's text, which is the name collectWizard saves.
        if (m_varEdit == EditKind::New) {
            const int id
                = m_records->AddRecord(recordTable, { fieldDataType, fieldPrompt, fieldPage },
                    { m_ui->cbDataType->currentText(), m_ui->edtPrompt->text(),
                        m_ui->cbPage->currentText() });
            m_varItem->setData(Qt::UserRole, id);
        }
        m_varItem->setText(name);
    }
    m_varEdit = EditKind::None;
    m_varItem = nullptr;
    m_ui->edtNewVar->clear();
    m_ui->edtNewVar->setEnabled(false);
    setVariableButtonsEnabled(true);
    // Brings the controls back in line with the current row, since showVariable skipped them
    // during a new variable's edit.
    showVariable(m_ui->lbVariables->currentItem());
    return true;
}

void TfrmWizardWizard::btnDeleteVarClick()
{
    setModified();
    const int row = m_ui->lbVariables->currentRow();
    if (row < 0)
        return;
    // The record stays in the store: nothing refers to it any more.
    delete m_ui->lbVariables->takeItem(row);
    // Selecting the row above shows that variable; with none left, the detail controls are cleared
    // so they show no old values.
    if (m_ui->lbVariables->count() > 0) {
        m_ui->lbVariables->setCurrentRow(std::max(row - 1, 0));
    } else {
        m_ui->cbDataType->setCurrentIndex(-1);
        m_ui->edtPrompt->clear();
        m_ui->cbPage->setCurrentIndex(-1);
    }
}

} // namespace qd
