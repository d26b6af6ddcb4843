#include "tools/plan/ShowPlan.h"

#include "editor/CodeMemo.h"
#include "editor/SQLEditor.h"
#include "shell/HtmlHelp.h"
#include "shell/SettingFont.h"
#include "shell/Settings.h"
#include "shell/WindowServices.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QSplitter>
#include <QStyle>
#include <QVBoxLayout>

namespace qd {

// A plan's columns line up only in a fixed-width font: that is the fallback. A stored font that
// is missing here (the default "Terminal") falls back to a proportional face: then the fixed
// font at the stored size.
QFont PlanFont(const QString &setting)
{
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (!QFontInfo(fixed).fixedPitch()) {
        // A platform without a theme (offscreen, a bare X server) names no fixed font.
        fixed.setFamily(QStringLiteral("monospace"));
        fixed.setStyleHint(QFont::TypeWriter);
        fixed.setFixedPitch(true);
    }
    QFont font;
    if (!MainWindowSettingFont(setting, font))
        return fixed;
    if (QFontInfo(font).fixedPitch())
        return font;
    if (font.pointSizeF() > 0)
        fixed.setPointSizeF(font.pointSizeF());
    return fixed;
}

namespace {

constexpr int kSplitterMinimum = 45;

void setLines(TCodeMemo *memo, const QStringList &lines)
{
    memo->SetTextBuf(lines.join(QStringLiteral("\r\n")));
    memo->ClearUndo();
    memo->SetModified(false);
}

} // namespace

TShowPlan::TShowPlan(QWidget *owner, const QStringList &sql, const QStringList &plan, QString cost)
    : QWidget(nullptr)
{
    Q_UNUSED(owner); // MDI children are parented by the main window
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("ShowPlan"));
    setWindowTitle(QStringLiteral("Explain Plan"));
    SetHelpKeyword(this, QStringLiteral("explain_plan_output_window"));
    FormCreate();
    setLines(m_memSQL, sql);
    setLines(m_memPlan, plan);
    if (cost.isEmpty())
        cost = QStringLiteral("unavailable");
    m_lblCost->setText(m_lblCost->text() + QLatin1Char(' ') + cost);
    setWindowTitle(windowTitle() + QStringLiteral(" - [cost: ") + cost + QLatin1Char(']'));
    resize(defaultSize(plan));
    if (MainWindowInterface *main = mainWindow())
        main->AddMdiChild(this);
    else
        show();
}

TShowPlan::~TShowPlan() = default;

QSize TShowPlan::defaultSize(const QStringList &plan) const
{
    const QFontMetrics metrics(m_memPlan->font());
    int widest = 0;
    for (const QString &line : plan)
        widest = qMax(widest, metrics.horizontalAdvance(line));
    // The memo's frame, its margin, a vertical scroll bar and a character to spare.
    const int chrome = 2 * m_memPlan->frameWidth()
        + style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_memPlan)
        + 4 * metrics.horizontalAdvance(QLatin1Char('W'));
    // Bounded by what a screen can show; the main window fits it into its area.
    return QSize(qBound(600, widest + chrome, 1600), 450);
}

void TShowPlan::MainSettingsChanged(const TSettings &, const QStringList &changed)
{
    if (changed.contains(QStringLiteral("SQLEditor"), Qt::CaseInsensitive))
        m_memSQL->setFont(PlanFont(QStringLiteral("SQLEditor")));
    if (changed.contains(QStringLiteral("SQLTextOutput"), Qt::CaseInsensitive))
        m_memPlan->setFont(PlanFont(QStringLiteral("SQLTextOutput")));
}

void TShowPlan::FormCreate()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_splitter = new QSplitter(Qt::Vertical, this);
    m_splitter->setObjectName(QStringLiteral("splPlan"));
    m_splitter->setOpaqueResize(true);
    m_splitter->setChildrenCollapsible(false);
    layout->addWidget(m_splitter);

    m_memSQL = new TSQLEditor(m_splitter);
    m_memSQL->setObjectName(QStringLiteral("memSQL"));
    m_memSQL->SetReadOnly(true);
    m_memSQL->SetWordWrap(false);
    m_memSQL->SetScrollBars(ssBoth);
    m_memSQL->SetGotoParagraphs(true);
    m_memSQL->setMinimumHeight(kSplitterMinimum);
    MainWindowInterface *main = mainWindow();
    if (main) {
        m_memSQL->AddKeywords(main->SQLKeywords());
        m_memSQL->AddKeywords(main->PLSQLKeywords());
    } else {
        m_memSQL->AddKeywords(BuiltInSQLKeywords());
    }

    m_pnlOutput = new QWidget(m_splitter);
    m_pnlOutput->setObjectName(QStringLiteral("pnlOutput"));
    m_pnlOutput->setMinimumHeight(kSplitterMinimum);
    auto *output = new QVBoxLayout(m_pnlOutput);
    output->setContentsMargins(0, 2, 0, 0);
    m_lblCost = new QLabel(QStringLiteral("Cost: "), m_pnlOutput);
    m_lblCost->setObjectName(QStringLiteral("lblCost"));
    output->addWidget(m_lblCost);
    m_memPlan = new TCodeMemo(m_pnlOutput);
    m_memPlan->setObjectName(QStringLiteral("memPlan"));
    m_memPlan->SetReadOnly(true);
    m_memPlan->SetWordWrap(false);
    m_memPlan->SetScrollBars(ssBoth);
    output->addWidget(m_memPlan);
    m_splitter->setStretchFactor(0, 1);
    m_splitter->setStretchFactor(1, 1);

    m_memSQL->setFont(PlanFont(QStringLiteral("SQLEditor")));
    m_memPlan->setFont(PlanFont(QStringLiteral("SQLTextOutput")));
}

} // namespace qd
