/*
 * Maps the object names of actions and tool buttons to icon names and loads the icons through Qt's
 * theme lookup. A name passes from table() through iconNameFor() to iconFor(), which returns a
 * null icon when either the table or the themes have nothing for it. apply() walks an object tree,
 * sets the icons it finds and leaves the other objects as they are. install() switches the
 * application-wide icon theme and has to run before a lookup, so both iconFor() and apply() call
 * it themselves.
 */
#include "platform/ui/Icons.h"

#include <QAction>
#include <QHash>
#include <QToolButton>

namespace vort::icons {

namespace {

// Has to match the name of the theme's directory under the search path, since Qt finds a theme by
// that name.
const QString kTheme = QStringLiteral("vort-tango");

// Commands by meaning; the names are the standard freedesktop icon names.
const QHash<QString, QString>& table()
{
    // Built once, on the first call, and shared afterwards. Keys are compared exactly, including
    // case, so each has to be spelled just as the object name is set: "spdPreView" and "MPreview"
    // are separate entries. Several keys may share one icon, as a menu item and its button do for
    // "document-save".
    static const QHash<QString, QString> t{
        {QStringLiteral("MCreate"), QStringLiteral("document-new")},
        {QStringLiteral("spdCreate"), QStringLiteral("document-new")},
        {QStringLiteral("MNewDraft"), QStringLiteral("document-new")},
        {QStringLiteral("spdNewDdaft"), QStringLiteral("document-new")},
        {QStringLiteral("MOpen"), QStringLiteral("document-open")},
        {QStringLiteral("spdOpen"), QStringLiteral("document-open")},
        {QStringLiteral("MOpenDraft"), QStringLiteral("document-open")},
        {QStringLiteral("spdOpenDdaft"), QStringLiteral("document-open")},
        {QStringLiteral("MSave"), QStringLiteral("document-save")},
        {QStringLiteral("spdSave"), QStringLiteral("document-save")},
        {QStringLiteral("MSaveKak"), QStringLiteral("document-save-as")},
        {QStringLiteral("spdSaveKak"), QStringLiteral("document-save-as")},
        {QStringLiteral("MExcel"), QStringLiteral("x-office-spreadsheet")},
        {QStringLiteral("spdExcel"), QStringLiteral("x-office-spreadsheet")},
        {QStringLiteral("MPreview"), QStringLiteral("document-print-preview")},
        {QStringLiteral("spdPreView"), QStringLiteral("document-print-preview")},
        {QStringLiteral("MPrint"), QStringLiteral("document-print")},
        {QStringLiteral("spdPrint"), QStringLiteral("document-print")},
        {QStringLiteral("MPDF"), QStringLiteral("application-pdf")},
        {QStringLiteral("spdPDF"), QStringLiteral("application-pdf")},
        {QStringLiteral("spdFind"), QStringLiteral("edit-find")},
        {QStringLiteral("ToolAddRowDoc"), QStringLiteral("list-add")},
        {QStringLiteral("ToolRasAddRow"), QStringLiteral("list-add")},
        {QStringLiteral("ToolAddRow"), QStringLiteral("list-add")},
        {QStringLiteral("ToolInsertRowDoc"), QStringLiteral("format-indent-more")},
        {QStringLiteral("ToolRasInsRow"), QStringLiteral("format-indent-more")},
        {QStringLiteral("ToolDeleteRowDoc"), QStringLiteral("list-remove")},
        {QStringLiteral("ToolRasDelRow"), QStringLiteral("list-remove")},
        {QStringLiteral("ToolDelRow"), QStringLiteral("list-remove")},
        {QStringLiteral("ToolClear"), QStringLiteral("edit-clear")},
        {QStringLiteral("ToolClearMat"), QStringLiteral("edit-clear")},
        {QStringLiteral("ToolFirstRowDoc"), QStringLiteral("go-top")},
        {QStringLiteral("ToolRasFirstRow"), QStringLiteral("go-top")},
        {QStringLiteral("ToolLastRowDoc"), QStringLiteral("go-bottom")},
        {QStringLiteral("ToolRasLastRow"), QStringLiteral("go-bottom")},
        {QStringLiteral("ToolReturn"), QStringLiteral("edit-undo")},
        {QStringLiteral("ToolEditRasRight"), QStringLiteral("accessories-text-editor")},
        {QStringLiteral("spdSettengs"), QStringLiteral("preferences-system")},
        {QStringLiteral("spdOpenPicture"), QStringLiteral("image-x-generic")},
        {QStringLiteral("spdEditAktSmeta"), QStringLiteral("x-office-document-template")},
        {QStringLiteral("spdEditorKoef"), QStringLiteral("accessories-calculator")},
        {QStringLiteral("spdAccount"), QStringLiteral("x-office-document")},
        {QStringLiteral("spdActRequest"), QStringLiteral("document-properties")},
        {QStringLiteral("spdListMat"), QStringLiteral("x-office-address-book")},
        {QStringLiteral("MExit"), QStringLiteral("system-log-out")},
        {QStringLiteral("spdMyDoc"), QStringLiteral("folder")},
        {QStringLiteral("MMyDocuments"), QStringLiteral("folder")},
        {QStringLiteral("ToolPackage"), QStringLiteral("package-x-generic")},
        {QStringLiteral("ToolOpen"), QStringLiteral("document-open")},
        {QStringLiteral("ToolPreView"), QStringLiteral("document-print-preview")},
        {QStringLiteral("ToolPrint"), QStringLiteral("document-print")},
        {QStringLiteral("ToolPDF"), QStringLiteral("application-pdf")},
        {QStringLiteral("ToolXLS"), QStringLiteral("x-office-spreadsheet")},
        {QStringLiteral("ToolAccount"), QStringLiteral("x-office-document")},
        {QStringLiteral("NEdit"), QStringLiteral("document-properties")},
        {QStringLiteral("NDelete"), QStringLiteral("list-remove")},
        {QStringLiteral("toolFirst"), QStringLiteral("go-top")},
        {QStringLiteral("toolLast"), QStringLiteral("go-bottom")},
        {QStringLiteral("ButtonFirst"), QStringLiteral("go-top")},
        {QStringLiteral("ButtonLast"), QStringLiteral("go-bottom")},
        {QStringLiteral("ToolOpenRas"), QStringLiteral("document-open")},
        {QStringLiteral("ToolCalcRas"), QStringLiteral("accessories-calculator")},
        {QStringLiteral("ToolPrintRas"), QStringLiteral("document-print")},
        {QStringLiteral("ToolXlsRas"), QStringLiteral("x-office-spreadsheet")},
        {QStringLiteral("ToolEditPrimRas"), QStringLiteral("accessories-text-editor")},
        {QStringLiteral("ToolFind"), QStringLiteral("edit-find")},
    };
    return t;
}

} // namespace

void install()
{
    // Besides saving work, this keeps a second call from reading the built-in theme's own name
    // below as the desktop's and possibly making it its own fallback.
    if (QIcon::themeName() == kTheme)
        return;
    QStringList paths = QIcon::themeSearchPaths();
    // Qt searches the paths in order, so the resource directory goes first and a theme of the same
    // name on disk does not take its place. The paths already set are kept, because the fallback
    // theme is found through them.
    if (!paths.contains(QStringLiteral(":/icons")))
        paths.prepend(QStringLiteral(":/icons"));
    QIcon::setThemeSearchPaths(paths);
    // Read before setThemeName() below, after which themeName() would no longer give the desktop's
    // theme.
    const QString desktop = QIcon::themeName();
    // A fallback that is already set is respected, and without a desktop theme none is set.
    if (!desktop.isEmpty() && QIcon::fallbackThemeName().isEmpty())
        QIcon::setFallbackThemeName(desktop);
    QIcon::setThemeName(kTheme);
}

QString iconNameFor(const QString& objectName)
{
    // An unknown object name, including an empty one, gives an empty string, which callers take as
    // "no icon".
    return table().value(objectName);
}

QIcon iconFor(const QString& objectName)
{
    const QString name = iconNameFor(objectName);
    // Leaves before install(), so asking about an unknown command does not switch the theme.
    if (name.isEmpty())
        return {};
    install();
    // Looks in the built-in theme first, then in the fallback. The result is still null when
    // neither has the name.
    return QIcon::fromTheme(name);
}

int apply(QObject* root)
{
    // A null root is accepted and counts as nothing changed.
    if (!root)
        return 0;
    install();
    int done = 0;
    // findChildren() searches all levels below root but not root itself, so a root that is an
    // action is added by hand.
    QList<QAction*> actions = root->findChildren<QAction*>();
    if (auto* a = qobject_cast<QAction*>(root))
        actions.prepend(a);
    for (QAction* a : actions) {
        const QIcon icon = iconFor(a->objectName());
        // An action without a matching icon keeps whatever icon it had and is not counted.
        if (icon.isNull())
            continue;
        a->setIcon(icon);
        ++done;
    }
    for (QToolButton* b : root->findChildren<QToolButton*>()) {
        // A button with a default action takes its icon, text and tooltip from that action.
        // Setting them here as well would override the action's and count the command twice.
        if (b->defaultAction())
            continue;
        const QIcon icon = iconFor(b->objectName());
        if (icon.isNull())
            continue;
        // The style set below hides the text, so it is copied to the tooltip first. A tooltip set
        // earlier is kept, and a button without an icon is skipped above, so it goes on showing
        // its text.
        if (b->toolTip().isEmpty())
            b->setToolTip(b->text());
        b->setIcon(icon);
        b->setToolButtonStyle(Qt::ToolButtonIconOnly);
        ++done;
    }
    // Actions and buttons are counted separately: an action "MSave" and a plain button "spdSave"
    // under one root make 2.
    return done;
}

} // namespace vort::icons
