// Where windows open on a laptop's 1366 x 768 screen under a window manager that draws a title bar
// above the client area once it maps a window (the offscreen screen reports no such bar, so the
// manager's frame is modelled around the client area).
#include "platform/ui/Dynamic_Form_f.h"
#include "platform/tests/TestSupport.h"
#include "platform/ui/QtServices.h"
#include "platform/ui/ScreenFit.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using vort::test::waitFor;

// Openbox's title bar and border.
const QMargins kWmFrame(1, 21, 1, 1);

QRect framed(const QWidget* w)
{
    return w->geometry().marginsAdded(kWmFrame);
}

QWidget* shownBox()
{
    for (QWidget* t : QApplication::topLevelWidgets())
        if (qobject_cast<QMessageBox*>(t) && t->isVisible())
            return t;
    return nullptr;
}

// Shows a box through `show` and reports the offset of its frame's centre from `owner`'s.
QPoint boxOffset(QWidget* owner, const std::function<void()>& show)
{
    QPoint off(9999, 9999);
    QTimer::singleShot(0, [&] {
        waitFor([] { return shownBox() != nullptr; }, 2000);
        if (QWidget* box = shownBox()) {
            EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(framed(box)));
            off = framed(box).center() - framed(owner).center();
            box->close();
        }
    });
    show();
    return off;
}

} // namespace

TEST(ScreenPlace, TheScreenIsALaptops)
{
    EXPECT_EQ(QGuiApplication::primaryScreen()->size(), QSize(1366, 768));
}

// Every question and message opens centred on the window it belongs to: the main window, a host
// open over it, a dialog of Qt's own (the file dialog's "replace?").
TEST(ScreenPlace, BoxesOpenCentredOnTheirWindow)
{
    vort::ui::installDialogFit();
    QMainWindow main;
    main.setWindowTitle(QStringLiteral("Смета"));
    main.setCentralWidget(new QLabel(QStringLiteral("документ")));
    main.setGeometry(QRect(420, 150, 900, 560));
    main.show();
    ASSERT_TRUE(waitFor([&] { return main.isVisible(); }));
    vort::QtMessageService messages(&main);

    struct Case {
        const char* caption;
        vort::Icon icon;
        vort::Buttons buttons;
    };
    const Case cases[] = {{"Удаление", vort::Icon::Question, vort::Buttons::YesNo},
                          {"Данные изменялись", vort::Icon::Question, vort::Buttons::YesNoCancel},
                          {"Сумма = 0,00", vort::Icon::Warning, vort::Buttons::OkCancel},
                          {"Ошибка", vort::Icon::Error, vort::Buttons::Ok},
                          {"Информация", vort::Icon::Information, vort::Buttons::Ok}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        const QPoint off = boxOffset(&main, [&] {
            messages.show(QString::fromUtf8(c.caption), QStringLiteral("Удалить материал «Кирпич»?"), c.icon,
                          c.buttons);
        });
        EXPECT_LE(off.manhattanLength(), 4) << off.x() << ',' << off.y();
    }

    // A question asked while a host is open belongs to the host, which opens centred on the screen.
    QPoint hostOff(9999, 9999);
    launchInHost(
        &main, QStringLiteral("ZakazAndObject"), QStringLiteral("Заказчики и объекты"),
        [&](TDynamic_Form* host) {
            QTimer::singleShot(0, host, [&, host] {
                hostOff = boxOffset(host, [&] {
                    messages.show(QStringLiteral("Удаление"), QStringLiteral("Удалить заказчика?"),
                                  vort::Icon::Question, vort::Buttons::YesNo);
                });
                host->close();
            });
            auto* f = new QLabel(QStringLiteral("заказчики"));
            f->resize(640, 420);
            return f;
        },
        messages);
    EXPECT_LE(hostOff.manhattanLength(), 4) << hostOff.x() << ',' << hostOff.y();

    // Qt's own question from a dialog of its own.
    QDialog dialog(&main);
    dialog.setWindowTitle(QStringLiteral("Сохранить как"));
    dialog.resize(600, 400);
    dialog.show();
    const QPoint own = boxOffset(&dialog, [&] {
        QMessageBox::warning(&dialog, QStringLiteral("Сохранить как"), QStringLiteral("Файл уже существует. Заменить?"),
                             QMessageBox::Yes | QMessageBox::No);
    });
    EXPECT_LE(own.manhattanLength(), 4) << own.x() << ',' << own.y();
}

// A dialog made by a window that is not on the screen (the print preview that writes a PDF for the
// main window's command, or a dialog with no parent) opens centred on the window the user acted in,
// not in the screen's corner or its middle.
TEST(ScreenPlace, DialogsOfAnOffScreenWindowOpenCentredOnTheShownOne)
{
    vort::ui::installDialogFit();
    QMainWindow main;
    main.setWindowTitle(QStringLiteral("Смета"));
    main.setCentralWidget(new QLabel(QStringLiteral("документ")));
    main.setGeometry(QRect(420, 150, 900, 560));
    main.show();
    main.activateWindow();
    ASSERT_TRUE(waitFor([&] { return main.isVisible(); }));
    QDialog preview(&main);  // never shown
    preview.setWindowTitle(QStringLiteral("Просмотр"));

    // Shows `dialog` modally and reports the offset of its frame's centre from the main window's.
    const auto offset = [&](QDialog& dialog) {
        QPoint off(9999, 9999);
        QTimer::singleShot(0, &main, [&] {
            waitFor([&] { return dialog.isVisible(); }, 2000);
            off = framed(&dialog).center() - framed(&main).center();
            EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(framed(&dialog)));
            dialog.reject();
        });
        dialog.exec();
        return off;
    };
    {
        QFileDialog save(&preview, QStringLiteral("Сохранить в PDF"), QString(), QStringLiteral("Файлы PDF (*.pdf)"));
        save.setOption(QFileDialog::DontUseNativeDialog);
        save.setAcceptMode(QFileDialog::AcceptSave);
        const QPoint off = offset(save);
        EXPECT_LE(off.manhattanLength(), 4) << "save dialog of a hidden preview " << off.x() << ',' << off.y();
    }
    {
        QDialog orphan;
        orphan.setWindowTitle(QStringLiteral("Выбор"));
        orphan.resize(300, 200);
        const QPoint off = offset(orphan);
        EXPECT_LE(off.manhattanLength(), 4) << "dialog without a parent " << off.x() << ',' << off.y();
    }
    // A question the hidden preview asks.
    const QPoint box = boxOffset(&main, [&] {
        QMessageBox::question(&preview, QStringLiteral("Сохранить как"), QStringLiteral("Файл уже существует. Заменить?"));
    });
    EXPECT_LE(box.manhattanLength(), 4) << box.x() << ',' << box.y();
}

// A question's box is wide enough for the window manager to show its whole caption beside its
// icon and buttons, also once the box has laid its text out again after being shown (a short
// question with a long caption: "Данные изменялись" over "Сохранить файл?").
TEST(ScreenPlace, BoxesAreWideEnoughForTheirCaption)
{
    vort::ui::installDialogFit();
    QMainWindow main;
    main.setWindowTitle(QStringLiteral("Смета"));
    main.setGeometry(QRect(100, 100, 900, 560));
    main.show();
    ASSERT_TRUE(waitFor([&] { return main.isVisible(); }));
    vort::QtMessageService messages(&main);
    const struct {
        const char* caption;
        const char* text;
        vort::Buttons buttons;
    } cases[] = {{"Данные изменялись", "Сохранить файл?", vort::Buttons::YesNoCancel},
                 {"Данные изменялись", "Сохранить?", vort::Buttons::YesNo},
                 {"Удаление материала со склада", "Удалить?", vort::Buttons::OkCancel},
                 {"Ошибка", "Нет", vort::Buttons::Ok}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        int width = 0, need = 0;
        QTimer::singleShot(0, [&] {
            waitFor([] { return shownBox() != nullptr; }, 2000);
            if (QWidget* box = shownBox()) {
                // Whatever the box does after it is shown (its text laid out again) is done.
                waitFor([] { return false; }, 150);
                QFont bold = box->font();
                bold.setBold(true);
                need = QFontMetrics(bold).horizontalAdvance(box->windowTitle()) + 96;
                width = box->width();
                box->close();
            }
        });
        messages.show(QString::fromUtf8(c.caption), QString::fromUtf8(c.text), vort::Icon::Question, c.buttons);
        EXPECT_GT(need, 96);
        EXPECT_GE(width, need);
    }
}

// A host whose frame needs about the screen's height keeps its title bar on the screen: the window
// manager's frame, title bar included, is within the work area, not only its client area.
TEST(ScreenPlace, TallHostsKeepTheirTitleBarOnTheScreen)
{
    QMainWindow main;
    main.setWindowTitle(QStringLiteral("Смета"));
    main.setGeometry(QRect(100, 100, 900, 560));
    main.show();
    vort::ScriptedMessages messages;
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    for (const int height : {500, 700, 730, 760, 900}) {
        for (const bool resizable : {false, true}) {
            SCOPED_TRACE(std::to_string(height) + (resizable ? " resizable" : " fixed"));
            QRect seen;
            launchInHost(
                &main, QStringLiteral("MyDocumentsForm"), QStringLiteral("Мои документы"),
                [&](TDynamic_Form* host) {
                    QTimer::singleShot(0, host, [&, host] {
                        seen = framed(host);
                        host->close();
                    });
                    auto* f = new QLabel(QStringLiteral("документы"));
                    f->resize(900, height);
                    return f;
                },
                messages, HostOptions{resizable, {}, {}});
            EXPECT_TRUE(area.contains(seen)) << seen.x() << ',' << seen.y() << ' ' << seen.width() << 'x'
                                             << seen.height();
        }
    }
}
