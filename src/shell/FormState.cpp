/*
 * Saves and restores a child window's frame placement and named splitter sizes under the section
 * of its form's class. Saving writes the placement, then every named splitter in one batched
 * update. Loading is split so that the size can be set before the frame is shown, and the
 * maximised state and splitter sizes after. A dynamic property leaves single splitters out.
 */
#include "shell/FormState.h"

#include "classlib/IniFile.h"
#include "shell/FormPlacement.h"

#include <QMdiSubWindow>
#include <QSplitter>

namespace qd {

namespace {

// Absent means kept: a splitter drops out only once SetSplitterSizesKept has set it false.
const char *const KeptProperty = "qdFormStateKept";

// The splitters whose sizes are kept: those the window named. Qt's own widgets name theirs
// with a "qt_" prefix, and they are not the window's to keep.
QList<QSplitter *> namedSplitters(const QWidget *form)
{
    QList<QSplitter *> result;
    for (QSplitter *splitter : form->findChildren<QSplitter *>()) {
        const QString name = splitter->objectName();
        const QVariant kept = splitter->property(KeptProperty);
        if (!name.isEmpty() && !name.startsWith(QLatin1String("qt_"))
            && (!kept.isValid() || kept.toBool()))
            result.append(splitter);
    }
    return result;
}

// {180, 560} gives "180,560".
QString sizesText(const QList<int> &sizes)
{
    QStringList parts;
    for (int size : sizes)
        parts.append(QString::number(size));
    return parts.join(u',');
}

// The sizes of the text when they fit a splitter of count panes; empty otherwise.
QList<int> sizesOf(const QString &text, int count)
{
    // A value must have one part per pane: "180,560" fits a two-pane splitter, and on a three-pane
    // one gives an empty list.
    const QStringList parts = text.split(u',');
    if (parts.size() != count)
        return {};
    QList<int> sizes;
    int total = 0;
    for (const QString &part : parts) {
        bool ok = false;
        const int size = part.trimmed().toInt(&ok);
        // One bad part, whether negative, non-numeric or above 100000, rejects the whole value.
        if (!ok || size < 0 || size > 100000)
            return {};
        sizes.append(size);
        total += size;
    }
    // An all-zero value such as "0,0" is refused as well.
    return total > 0 ? sizes : QList<int>();
}

} // namespace

void SetSplitterSizesKept(QSplitter *splitter, bool kept)
{
    splitter->setProperty(KeptProperty, kept);
}

QString FormStateSection(const QWidget *form)
{
    const QString name = QString::fromLatin1(form->metaObject()->className());
    // Cut after the last "::", so "qd::TDBNav" gives "TDBNav"; a name without one stays whole.
    const qsizetype scope = name.lastIndexOf(QLatin1String("::"));
    return scope < 0 ? name : name.mid(scope + 2);
}

void SaveChildFormState(const QMdiSubWindow *frame, const QWidget *form, const QString &iniFile)
{
    if (!frame || !form)
        return;
    const QString section = FormStateSection(form);
    const Qt::WindowStates state = frame->windowState();
    // Minimised: no placement is written, so the file keeps the last size and state.
    if (!state.testFlag(Qt::WindowMinimized)) {
        SaveFormPlacement(state.testFlag(Qt::WindowMaximized)
                ? TPlacementParts(fpWindowState)
                : TPlacementParts(fpHeight | fpWidth | fpWindowState),
            frame, iniFile, section);
    }
    const QList<QSplitter *> splitters = namedSplitters(form);
    if (splitters.isEmpty())
        return;
    // All splitter keys go in one update; on an exception it is cancelled and the exception passed
    // on.
    TIniFile ini(iniFile);
    ini.beginUpdate();
    try {
        for (const QSplitter *splitter : splitters)
            ini.WriteString(section, splitter->objectName(), sizesText(splitter->sizes()));
    } catch (...) {
        ini.cancelUpdate();
        throw;
    }
    ini.endUpdate();
}

void LoadChildFormSize(QMdiSubWindow *frame, const QWidget *form, const QString &iniFile)
{
    if (!frame || !form)
        return;
    LoadFormPlacement(fpHeight | fpWidth, frame, iniFile, FormStateSection(form));
}

void LoadChildFormLayout(QMdiSubWindow *frame, QWidget *form, const QString &iniFile)
{
    if (!frame || !form)
        return;
    const QString section = FormStateSection(form);
    const TIniFile ini(iniFile);
    // A window that opens minimised would hide what it was opened for: only the maximised
    // state is taken over.
    if (ini.ReadString(section, QStringLiteral("WindowState"), QString()) == u"wsMaximized")
        frame->showMaximized();
    for (QSplitter *splitter : namedSplitters(form)) {
        const QList<int> sizes = sizesOf(
            ini.ReadString(section, splitter->objectName(), QString()), splitter->count());
        if (!sizes.isEmpty())
            splitter->setSizes(sizes);
    }
}

} // namespace qd
