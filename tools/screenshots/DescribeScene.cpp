// The popup description of EMP over a worksheet, opened with Ctrl+D on the name at the caret,
// and the text window showing a long CLOB value.
#include "Scene.h"

#include "browsers/OracleDescriber.h"
#include "browsers/PopupDesc.h"
#include "oracle/OracleClientLibrary.h"
#include "worksheet/EditorPane.h"
#include "worksheet/MemoDisplay.h"
#include "worksheet/SQLForm.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTabWidget>

namespace {

// Offscreen windows have no frames: the popup gets a drawn title bar with its caption.
QPixmap withTitleBar(QWidget *window)
{
    // The frame adds one pixel on each side and a 22-pixel bar on top. For example, a 300x200 grab
    // gives a 302x224 pixmap with the body at (1, 23), and the caption is inset 8 pixels and
    // centred in the bar.
    const QPixmap body = window->grab();
    const int bar = 22;
    QPixmap framed(body.width() + 2, body.height() + bar + 2);
    framed.fill(QColor(0x3a, 0x5f, 0x9f));
    QPainter painter(&framed);
    painter.setPen(Qt::white);
    QFont font = window->font();
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRect(8, 0, framed.width() - 16, bar), Qt::AlignVCenter | Qt::AlignLeft,
        window->windowTitle());
    painter.drawPixmap(1, bar + 1, body);
    return framed;
}

} // namespace

QD_SCREENSHOT_SCENE(popupDescribe, "popup-describe", QSize(1000, 640))
{
    qd::SetOCIDLL(context.standinLibrary);
    qd::InstallOracleDescriber();
    const QString script = QStringLiteral("select ename, job, sal\n"
                                          "  from emp\n"
                                          " where deptno = 20;\n");
    // The form is held by QPointer so the check below notices if it is deleted. The picture's
    // destruction deletes it.
    QPointer<qd::TSQLForm> form = qd::TSQLForm::CreateWorksheet(nullptr,
        qd::TLogonValues {
            QStringLiteral("DEMO"), QStringLiteral("DEMO"), QStringLiteral("DEMO"), QString() },
        script, false);
    form->resize(1000, 640);
    form->show();
    // The script is run first so the output holds rows before the description opens.
    form->RunSQL(qd::kpmAll, 0);
    auto *picture = new QLabel;
    picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QObject::connect(picture, &QObject::destroyed, [form] { delete form.data(); });
    // Each call waits while the form is gone or still running. The first ready call places the
    // caret and triggers Ctrl+D's action, and a later call finds the popup and composes the
    // picture.
    return { picture, [form, picture]() {
                if (!form || form->Running())
                    return false;
                form->OutputPages()->setCurrentIndex(0);
                qd::TPopupDesc *popup = form->findChild<qd::TPopupDesc *>();
                if (!popup) {
                    // Ctrl+D with the caret in "emp".
                    form->Editor()->setCaret(1, 8);
                    form->Action(QStringLiteral("PopupDescribe1"))->trigger();
                    return false;
                }
                QPixmap scene = form->grab();
                QPainter painter(&scene);
                // The popup's offset within the form is moved by the border and bar (1, 22 + 1),
                // so after framing its body lands where the popup stood.
                const QPoint at = popup->pos() - form->geometry().topLeft() - QPoint(1, 23);
                painter.drawPixmap(at, withTitleBar(popup));
                painter.end();
                picture->setPixmap(scene);
                return true;
            } };
}

QD_SCREENSHOT_SCENE(memoDisplay, "memo-display", QSize(542, 373))
{
    // Sixty line elements make the text long enough to scroll. For i = 1 the element reads
    // PART-4007, quantity 2 and price 13.50.
    QString text = QStringLiteral("<?xml version=\"1.0\"?>\n<order id=\"10422\">\n");
    for (int i = 1; i <= 60; ++i)
        text += QStringLiteral("  <line no=\"%1\" item=\"PART-%2\" quantity=\"%3\" "
                               "price=\"%4.50\" note=\"shipped from the main warehouse\"/>\n")
                    .arg(i)
                    .arg(4000 + i * 7)
                    .arg(1 + i % 9)
                    .arg(10 + i * 3);
    text += QStringLiteral("</order>\n");
    QPointer<qd::TMemoDisplay> display
        = new qd::TMemoDisplay(nullptr, QStringLiteral("CLOB Display"), text, QString());
    auto *picture = new QLabel;
    picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The display is deleted together with the picture.
    QObject::connect(picture, &QObject::destroyed, [display] { delete display.data(); });
    return { picture, [display, picture]() {
                // The scene is ready once the display is visible; its framed grab then becomes the
                // picture.
                if (!display || !display->isVisible())
                    return false;
                picture->setPixmap(withTitleBar(display));
                return true;
            } };
}
