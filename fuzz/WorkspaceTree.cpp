// A workspace file (".qdk") opened as the program opens it: the workspace tree reads the file under
// its stated limits and builds its rows from the document, and every row is read as a view would
// show it. Any file either opens (the tree then belongs to the file and has no more entries than
// the document has elements) or is refused with one message, leaving an empty tree that belongs
// to no file (an entry of an unknown type raises, keeping the entries before it, and the file is
// not taken either); the file itself is never changed.
//
// One tree serves every input, as one serves every file a user opens, and is closed after each
// so that an input finds it as the first did. The read runs on the fuzzer's thread rather than a
// worker (shell/FileLoad.h), and the file lies in memory (ScratchDir.h): a thread, an event loop
// and a widget per input held the target to some 70 inputs a second.
#include "GuiApplication.h"
#include "ScratchDir.h"
#include "browsers/QDWorkspaceTreeView.h"
#include "oracle/ScreenServices.h"
#include "shell/FileLoad.h"

#include <QFile>

#include <cstddef>
#include <cstdint>

namespace {

int messages = 0;
bool opened = false;
qd::TQDWorkspaceTreeView *tree = nullptr;
QString file;

void installScreens()
{
    qd::ScreenServices services;
    services.message = [](qd::TMessageKind, const QString &) { ++messages; };
    services.showException = [](std::exception_ptr) { ++messages; };
    services.confirm = [](const QString &, const QString &) { return qd::mrNo; };
    qd::InstallScreenServices(services);
}

int entries(const qd::TQDWorkspaceTreeView &tree)
{
    int count = 0;
    for (int c = qd::TQDWorkspaceTreeView::catSQL; c <= qd::TQDWorkspaceTreeView::catOtherFiles;
         ++c)
        count += tree.EntryCount(qd::TQDWorkspaceTreeView::Category(c));
    return count;
}

// Every row read as a view shows it, expanded or not: each gives its caption and icon, and each
// row's parent gives it back at its place.
void readEveryRow(const qd::TQDWorkspaceTreeView &tree)
{
    const QAbstractItemModel &model = *tree.model();
    std::vector<QModelIndex> pending { QModelIndex() };
    while (!pending.empty()) {
        const QModelIndex parent = pending.back();
        pending.pop_back();
        for (int row = 0; row < model.rowCount(parent); ++row) {
            const QModelIndex node = model.index(row, 0, parent);
            if (!node.isValid() || node.parent() != parent)
                __builtin_trap();
            node.data(Qt::DisplayRole);
            node.data(Qt::DecorationRole);
            tree.ObjectInfo(node);
            pending.push_back(node);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qd::fuzz::StartGuiApplication("fuzz_WorkspaceTree");
    installScreens();
    qd::FileLoadInPlace = true;
    file = qd::fuzz::ScratchDir().filePath(QStringLiteral("input.qdk"));
    tree = new qd::TQDWorkspaceTreeView; // lives to the process's end, as the application does
    tree->InitRootNodes();
    tree->SetEvents({ [](bool ok) { opened = ok; }, {}, {}, {}, {} });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 65536)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        out.write(bytes);
    }
    messages = 0;
    opened = false;
    bool raised = false;
    try {
        tree->Open(file, false);
    } catch (const std::exception &) {
        // An entry of a type the tree does not know: the entries before it stay, the file is
        // not taken.
        raised = true;
    }
    if (raised) {
        if (opened || !tree->FileName().isEmpty())
            __builtin_trap();
        readEveryRow(*tree);
    } else if (opened) {
        if (tree->FileName() != file || entries(*tree) > tree->Document().Nodes.Count())
            __builtin_trap();
        readEveryRow(*tree);
    } else if (messages != 1 || !tree->FileName().isEmpty() || entries(*tree) != 0) {
        __builtin_trap();
    }
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly) || in.readAll() != bytes)
        __builtin_trap();
    // Unmodified, so no question; the next input finds an empty tree of no file.
    if (!tree->Close(false) || !tree->FileName().isEmpty() || entries(*tree) != 0
        || tree->Document().Nodes.Count() != 0)
        __builtin_trap();
    return 0;
}
