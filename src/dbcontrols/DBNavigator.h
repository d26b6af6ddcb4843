#pragma once

#include "DataAwareControl.h"

#include <QWidget>

#include <array>
#include <memory>

class QToolButton;

namespace qd {

// The buttons of a record navigator, left to right.
enum TNavigateBtn {
    nbFirst,
    nbPrior,
    nbNext,
    nbLast,
    nbInsert,
    nbDelete,
    nbEdit,
    nbPost,
    nbCancel
};
inline constexpr int NavigateBtnCount = nbCancel + 1;

// A row of buttons that move through and edit the records of a data source's dataset. Each
// button is enabled only where its command makes sense (First and Prior off at the first
// record, Edit off while editing, Post and Cancel on only while editing, the editing buttons
// off for a dataset that cannot be modified). A command that fails shows its error through the
// screen services; Delete asks "Delete record?" first.
class TDBNavigator : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qd::TDataSource *DataSource READ DataSource WRITE SetDataSource)

public:
    explicit TDBNavigator(QWidget *parent = nullptr);
    ~TDBNavigator() override;

    TDataSource *DataSource() const;
    void SetDataSource(TDataSource *source);

    // One hint per button, in button order.
    void SetHints(const QStringList &hints);
    QToolButton *Button(TNavigateBtn button) const { return m_buttons[std::size_t(button)]; }
    // Runs a button's command as a click does.
    void BtnClick(TNavigateBtn button);

private:
    class Link;
    friend class Link;
    void updateButtons();

    std::unique_ptr<Link> m_link;
    std::array<QToolButton *, NavigateBtnCount> m_buttons {};
};

} // namespace qd
