/*
 * Converts the file tree's kinds to and from their names, and keeps the single pane factory that
 * CreateSQLBrowserFrame calls; SetSQLBrowserFrameFactory replaces it.
 */
#include "worksheet/SQLBrowserFrame.h"

#include "classlib/Exception.h"

#include <array>

namespace qd {

namespace {

// Index i names the kind whose enum value is i; both conversions rely on this order.
constexpr std::array<const char *, 3> kTypeNames { "tbtTemplate", "tbtWizard", "tbtSQL" };

std::function<SQLBrowserFrameInterface *(QWidget *parent)> &frameFactory()
{
    // A function-local static is made on first use, so registration does not depend on static
    // initialisation order.
    static std::function<SQLBrowserFrameInterface *(QWidget * parent)> factory;
    return factory;
}

} // namespace

QString SQLTreeBrowserTypeToStr(TSQLTreeBrowserType value)
{
    // A value past the table, such as 3, gives an empty string instead of reading out of range.
    return value < kTypeNames.size() ? QLatin1String(kTypeNames[value]) : QString();
}

TSQLTreeBrowserType StrToSQLTreeBrowserType(const QString &name)
{
    for (std::size_t i = 0; i < kTypeNames.size(); ++i)
        if (name.compare(QLatin1String(kTypeNames[i]), Qt::CaseInsensitive) == 0)
            return static_cast<TSQLTreeBrowserType>(i);
    throw Exception(
        QStringLiteral("SQLTree file type ") + name + QStringLiteral(" not recognized."));
}

SQLBrowserFrameInterface *CreateSQLBrowserFrame(QWidget *parent)
{
    // While the factory is empty, this returns null and the worksheet gets no pane.
    return frameFactory() ? frameFactory()(parent) : nullptr;
}

void SetSQLBrowserFrameFactory(std::function<SQLBrowserFrameInterface *(QWidget *parent)> factory)
{
    frameFactory() = std::move(factory);
}

} // namespace qd
