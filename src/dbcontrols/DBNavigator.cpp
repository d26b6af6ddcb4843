/*
 * Builds a row of tool buttons, one per TNavigateBtn, each wired to BtnClick. It keeps their
 * enabled state in step with a dataset reached through a private data link. Every link
 * notification funnels into updateButtons, which rereads the dataset's Bof, Eof, state and
 * CanModify. BtnClick runs the command, reports a std::exception through ShowCurrentException, and
 * then refreshes the buttons.
 */
#include "DBNavigator.h"

#include "classlib/DataLink.h"
#include "classlib/DataSet.h"
#include "oracle/ScreenServices.h"

#include <QHBoxLayout>
#include <QStyle>
#include <QToolButton>

namespace qd {

// Takes the data source's notifications for the navigator. It holds a reference, so it must not
// outlive the navigator that owns it.
class TDBNavigator::Link : public TDataLink {
public:
    explicit Link(TDBNavigator &navigator)
        : m_navigator(navigator)
    {
    }

protected:
    void ActiveChanged() override { m_navigator.updateButtons(); }
    void DataSetChanged() override { m_navigator.updateButtons(); }
    void DataSetScrolled(int) override { m_navigator.updateButtons(); }
    void EditingChanged() override { m_navigator.updateButtons(); }

private:
    TDBNavigator &m_navigator;
};

namespace {

struct ButtonLook {
    const char *name;
    const char *text;
};
// Names as the buttons' object names; texts as small symbols that need no images.
constexpr ButtonLook kButtons[NavigateBtnCount] = {
    { "First", "|\u25C0" },
    { "Prior", "\u25C0" },
    { "Next", "\u25B6" },
    { "Last", "\u25B6|" },
    { "Insert", "+" },
    { "Delete", "\u2212" },
    { "Edit", "\u25B2" },
    { "Post", "\u2713" },
    { "Cancel", "\u2715" },
};

} // namespace

TDBNavigator::TDBNavigator(QWidget *parent)
    : QWidget(parent)
    , m_link(std::make_unique<Link>(*this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int i = 0; i < NavigateBtnCount; ++i) {
        auto *button = new QToolButton(this);
        button->setObjectName(QLatin1String(kButtons[i].name));
        button->setText(QString::fromUtf8(kButtons[i].text));
        button->setAutoRaise(false);
        // A click leaves keyboard focus in whatever widget already had it.
        button->setFocusPolicy(Qt::NoFocus);
        button->setMinimumWidth(24);
        const auto which = TNavigateBtn(i);
        // The index is captured by value, so each lambda passes its own command to BtnClick.
        connect(button, &QToolButton::clicked, this, [this, which] { BtnClick(which); });
        layout->addWidget(button);
        m_buttons[std::size_t(i)] = button;
    }
    layout->addStretch(1);
    updateButtons();
}

TDBNavigator::~TDBNavigator()
{
    // Unlinks while the buttons still exist, so no late notification reaches updateButtons during
    // destruction.
    m_link->SetDataSource(nullptr);
}

TDataSource *TDBNavigator::DataSource() const
{
    return m_link->DataSource();
}

void TDBNavigator::SetDataSource(TDataSource *source)
{
    m_link->SetDataSource(source);
    updateButtons();
}

void TDBNavigator::SetHints(const QStringList &hints)
{
    // Extra hints are ignored. With fewer hints, the remaining buttons keep their tooltips.
    for (int i = 0; i < NavigateBtnCount && i < hints.size(); ++i)
        m_buttons[std::size_t(i)]->setToolTip(hints[i]);
}

void TDBNavigator::updateButtons()
{
    // An inactive link counts as no dataset, which leaves the all-false array and so disables
    // every button.
    TDataSet *dataSet = m_link->Active() ? m_link->DataSet() : nullptr;
    bool enabled[NavigateBtnCount] = {};
    if (dataSet) {
        const bool editing = dataSet->State() == dsEdit || dataSet->State() == dsInsert;
        const bool canModify = dataSet->CanModify();
        // Bof turns off the backward pair and Eof turns off the forward pair, each on its own.
        enabled[nbFirst] = enabled[nbPrior] = !dataSet->Bof();
        enabled[nbNext] = enabled[nbLast] = !dataSet->Eof();
        enabled[nbInsert] = canModify;
        // Delete needs a record. Edit is offered only outside dsEdit and dsInsert, and Post and
        // Cancel only inside them.
        enabled[nbDelete] = canModify && !dataSet->IsEmpty();
        enabled[nbEdit] = canModify && !editing;
        enabled[nbPost] = enabled[nbCancel] = canModify && editing;
    }
    for (int i = 0; i < NavigateBtnCount; ++i)
        m_buttons[std::size_t(i)]->setEnabled(enabled[i]);
}

void TDBNavigator::BtnClick(TNavigateBtn button)
{
    TDataSet *dataSet = m_link->Active() ? m_link->DataSet() : nullptr;
    if (!dataSet)
        return;
    try {
        switch (button) {
        case nbFirst:
            dataSet->First();
            break;
        case nbPrior:
            dataSet->Prior();
            break;
        case nbNext:
            dataSet->Next();
            break;
        case nbLast:
            dataSet->Last();
            break;
        case nbInsert:
            dataSet->Insert();
            break;
        case nbDelete:
            // Only an mrOk answer deletes. Any other answer leaves the record in place.
            if (ScreenConfirm(QStringLiteral("Delete record?"), QStringLiteral("OC")) == mrOk)
                dataSet->Delete();
            break;
        case nbEdit:
            dataSet->Edit();
            break;
        case nbPost:
            dataSet->Post();
            break;
        case nbCancel:
            dataSet->Cancel();
            break;
        }
    } catch (const std::exception &) {
        ShowCurrentException();
    }
    // Refreshes after every command, whether it succeeded or its error was shown.
    updateButtons();
}

} // namespace qd
