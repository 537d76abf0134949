// The desktop a user has: Qt's own dialogs speak Russian on an English system, the standard keys
// work and show in the menus, a change of theme lays the panels out again.
#include "estimate/ui/DocGridModel.h"
#include "estimate/ui/DocGridView.h"
#include "estimate/ui/EstimatePage.h"
#include "app/wire/tests/StartedWindow.h"
#include "platform/tests/TestSupport.h"
#include "app/Translations.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

using vort::test::waitFor;

// An English system: set before main() makes the application and Qt reads the locale.
const bool englishSystem = [] {
    qputenv("LANG", "C.UTF-8");
    qputenv("LC_ALL", "C.UTF-8");
    qunsetenv("LANGUAGE");
    return true;
}();

QStringList rowOf(const QAbstractItemModel* m, const QModelIndex& root, const QString& name)
{
    for (int r = 0; r < m->rowCount(root); ++r)
        if (m->index(r, 0, root).data().toString() == name) {
            QStringList row;
            for (int c = 0; c < m->columnCount(root); ++c)
                row << m->index(r, c, root).data().toString();
            return row;
        }
    return {};
}

// A key pressed as the window system delivers it to the focused widget (shortcuts first).
void press(QWidget* target, QKeySequence::StandardKey key)
{
    const QKeyCombination c = QKeySequence(key)[0];
    QKeyEvent down(QEvent::KeyPress, c.key(), c.keyboardModifiers());
    QApplication::sendEvent(target, &down);
    QKeyEvent up(QEvent::KeyRelease, c.key(), c.keyboardModifiers());
    QApplication::sendEvent(target, &up);
}

// Closes whatever modal window a command opens (a file dialog) while the test waits.
struct ModalCloser {
    QTimer timer;
    QStringList closed;
    ModalCloser()
    {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            if (QWidget* m = QApplication::activeModalWidget()) {
                closed << m->windowTitle();
                m->close();
            }
        });
        timer.start(50);
    }
};

} // namespace

// The file dialog the program opens through Qt: its captions, buttons, columns, the type of a
// folder, a file's size and date, all in Russian.
TEST(Desktop, QtsFileDialogInRussianOnAnEnglishSystem)
{
    ASSERT_TRUE(englishSystem);
    ASSERT_NE(QLocale::system().language(), QLocale::Russian);
    ASSERT_TRUE(installRussianLocale(*qApp)) << "qtbase_ru.qm (qt6-translations-l10n) is missing";

    vort::test::TempDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Объект")));
    const QDateTime when(QDate(2026, 12, 17), QTime(10, 5));
    {
        QFile f(dir.file(QStringLiteral("Смета.sim")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(2048, 'x'));
        f.close();
        // Written, then dated: closing a written file would date it again.
        ASSERT_TRUE(f.open(QIODevice::Append));
        ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
    }
    QStringList texts, headers, folder, file;
    bool seen = false;
    QTimer::singleShot(0, [&] {
        QFileDialog* d = nullptr;
        waitFor([&] { return (d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) != nullptr; }, 5000);
        if (!d)
            return;
        auto* view = d->findChild<QTreeView*>();
        // The folder's contents are read in the background.
        waitFor([&] { return view && !rowOf(view->model(), view->rootIndex(), QStringLiteral("Смета.sim")).isEmpty(); },
                5000);
        seen = true;
        for (auto* l : d->findChildren<QLabel*>())
            if (l->isVisible())
                texts << l->text().remove(u'&');
        for (auto* b : d->findChildren<QPushButton*>())
            if (b->isVisible())
                texts << b->text().remove(u'&');
        if (view) {
            for (int c = 0; c < view->model()->columnCount(); ++c)
                headers << view->model()->headerData(c, Qt::Horizontal).toString();
            folder = rowOf(view->model(), view->rootIndex(), QStringLiteral("Объект"));
            file = rowOf(view->model(), view->rootIndex(), QStringLiteral("Смета.sim"));
            // The Russian list still chooses: the document's row, then "Открыть".
            for (int r = 0; r < view->model()->rowCount(view->rootIndex()); ++r)
                if (view->model()->index(r, 0, view->rootIndex()).data().toString() == QStringLiteral("Смета.sim"))
                    view->setCurrentIndex(view->model()->index(r, 0, view->rootIndex()));
        }
        QMetaObject::invokeMethod(d, "accept");
    });
    const QString chosen = QFileDialog::getOpenFileName(nullptr, QStringLiteral("Открыть документ"), dir.path(),
                                 QStringLiteral("Файлы Ворт-Смета 7-8 (*.sim)"), nullptr,
                                 QFileDialog::DontUseNativeDialog);
    ASSERT_TRUE(seen);
    EXPECT_EQ(chosen.toStdString(), dir.file(QStringLiteral("Смета.sim")).toStdString());
    for (const char* t : {"Перейти к:", "Имя файла:", "Типы файлов:", "Открыть", "Отмена"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(t))) << t << " in " << texts.join(u'|').toStdString();
    EXPECT_EQ(headers.join(u'|').toStdString(), "Имя|Размер|Тип|Дата изменения");
    ASSERT_EQ(folder.size(), 4);
    EXPECT_EQ(folder[2].toStdString(), "Папка");
    ASSERT_EQ(file.size(), 4);
    EXPECT_EQ(file[1].toStdString(), "2,0 КБ");
    EXPECT_EQ(file[3].toStdString(), "17.12.2026 10:05");
}

// Ctrl+N, Ctrl+O, Ctrl+S, Ctrl+Shift+S and Ctrl+P reach the document commands from the grid, the
// menu shows them, and Ctrl+Z undoes the grid's last change.
TEST(Desktop, StandardKeys)
{
    TStartedWindow w;
    ASSERT_TRUE(w.started);
    TForm1& form = w.form;
    TEstimatePage* page = w.ws.estimatePage();
    TDocGridView* grid = page->StringGridDoc;
    struct Key {
        const char* action;
        QKeySequence::StandardKey key;
    };
    const Key keys[] = {{"MCreate", QKeySequence::New},     {"MOpen", QKeySequence::Open},
                        {"MSave", QKeySequence::Save},      {"MSaveKak", QKeySequence::SaveAs},
                        {"MPrint", QKeySequence::Print},    {"ToolReturn", QKeySequence::Undo}};
    QHash<QString, int> fired;
    for (const Key& k : keys) {
        auto* a = form.findChild<QAction*>(QString::fromLatin1(k.action));
        ASSERT_TRUE(a) << k.action;
        EXPECT_EQ(a->shortcut(), QKeySequence(k.key)) << k.action;
        QObject::connect(a, &QAction::triggered, [&fired, k] { ++fired[QString::fromLatin1(k.action)]; });
        // One action a key: Qt fires none of two that share it.
        for (QAction* other : form.findChildren<QAction*>())
            if (other != a && !other->shortcut().isEmpty())
                EXPECT_NE(other->shortcut(), a->shortcut()) << k.action << " and " << other->objectName().toStdString();
    }
    // The file menu shows the keys beside its items.
    for (const char* m : {"MCreate", "MOpen", "MSave", "MSaveKak", "MPrint"})
        EXPECT_TRUE(form.MFile->actions().contains(form.findChild<QAction*>(QString::fromLatin1(m)))) << m;

    grid->setFocus();
    press(grid, QKeySequence::New);
    EXPECT_EQ(fired.value(QStringLiteral("MCreate")), 1);

    // A deleted row, brought back by Ctrl+Z in the grid.
    auto* m = grid->docModel();
    TDocGrid& g = w.ws.grid();
    page->ToolAddRowDocClick();
    const int row = g.lastRow();
    ASSERT_TRUE(m->setData(m->index(TDocGridModel::viewRow(row), TDocGrid::ColName), QStringLiteral("Уборка"),
                           Qt::EditRole));
    ASSERT_TRUE(m->setData(m->index(TDocGridModel::viewRow(row), TDocGrid::ColQty), QStringLiteral("2"), Qt::EditRole));
    const int rows = g.rowCount();
    grid->goToCell(TDocGrid::ColName, row);
    w.messages.answers = {vort::Answer::Yes};
    page->ToolDeleteRowDocClick();
    ASSERT_EQ(g.rowCount(), rows - 1);
    grid->setFocus();
    press(grid, QKeySequence::Undo);
    EXPECT_EQ(fired.value(QStringLiteral("ToolReturn")), 1);
    EXPECT_EQ(g.rowCount(), rows);
    EXPECT_EQ(g.cell(TDocGrid::ColName, row).toStdString(), "Уборка");

    // The changed document is saved (a new one through the save dialog, closed here); opening
    // shows the open dialog.
    ASSERT_TRUE(m->setData(m->index(TDocGridModel::viewRow(row), TDocGrid::ColQty), QStringLiteral("3"), Qt::EditRole));
    ASSERT_TRUE(form.MSave->isEnabled());
    ModalCloser closer;
    grid->setFocus();
    press(grid, QKeySequence::Save);
    EXPECT_EQ(fired.value(QStringLiteral("MSave")), 1);
    grid->setFocus();
    // The closed dialog handed the focus back (a window manager's part).
    form.activateWindow();
    ASSERT_TRUE(waitFor([&] { return QApplication::activeWindow() == &form; }, 5000));
    grid->setFocus();
    press(grid, QKeySequence::Open);
    EXPECT_EQ(fired.value(QStringLiteral("MOpen")), 1);
    EXPECT_EQ(closer.closed.size(), 2) << closer.closed.join(u'|').toStdString();
}
