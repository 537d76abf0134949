#pragma once
#include "schemes/LinkValues.h"
#include "schemes/SchemeStore.h"
#include "schemes/ui/ShemaFrame_frame.h"

#include <QDialog>
#include <QHash>
#include <functional>
#include <optional>

class QAction;
class QLabel;
class QTabBar;
class QToolBar;
class TSqlConnection;

namespace vort {
class IMessageService;
}

namespace vort::schemes::ui {

struct TFormShemHooks {
    std::function<void()> EnableSave;
    // File dialogs: the proposed file in, the chosen file out (empty when cancelled).
    std::function<QString(const QString&)> askOpenFile, askSaveFile;
    std::function<std::optional<QString>(const QString&, const QString&, const QString&)> askText;
    // The scheme list changed (names, count): the link panel refills, selecting item (tab + 1).
    std::function<void(const QStringList&, int)> schemesChanged;
    // The active tab changed while the window is shown.
    std::function<void(int)> activeChanged;
    // The electrics list workbook of all schemes: 0 print, 1 PDF, 2 opened.
    std::function<void(int)> electroOutput;
    // The document holds scheme rows the store could not take (kept to be saved back as they
    // are); a new scheme or a scheme file replaces them after the question.
    std::function<bool()> keepsRows;
    std::function<void()> rowsReplaced;
};

// The window "Схемы помещений": one tab per scheme of the open document, the scheme file
// commands, and the values the link panel shows. The store is the scheme base of the data
// module. One scheme frame below the tabs shows the scheme of the tab chosen: a tab switch
// refills its editors instead of laying out and painting a frame of its own per scheme.
class TFormShem : public QDialog {
    Q_OBJECT
public:
    TFormShem(TSqlConnection& shema, const QString& homeDir, vort::IMessageService& messages, TFormShemHooks hooks,
              QWidget* parent = nullptr);

    TSchemeStore& store() { return store_; }
    QStringList captions() const;
    // The scheme frame showing the scheme on that tab, which it selects; null for a bad index.
    TShemaFrame* frame(int tab);

    // Rebuilds every tab from the store; writes nothing but the correction rows older stores lack.
    void OpenShem();
    // Removes every tab (new document, before a replace); the store is left to the caller.
    void clearTabs();
    bool hasSchemes() const;

    void spdNewShemClick();
    void spdDelShemClick();
    void spdOpenShemClick();
    void spdSaveShemClick();

    // Values of the link panel: item 0 "Все", item k the scheme on tab k.
    TLinkValues linkValues(int item);

    QToolBar* ToolBar1;
    QAction* spdOpenShem;
    QAction* spdSaveShem;
    QAction* spdDelShem;
    QAction* spdNewShem;
    QLabel* Label1;
    QTabBar* TabControl1;

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    // The question before the kept rows of the document (or its schemes) are replaced.
    bool mayReplace(const QString& caption);
    int addTab(const QString& name, int tag, bool fresh);
    void listChanged();
    // The frame takes the scheme of tab i; the one it showed keeps how it was left.
    void showTab(int i);
    void makeFrame();

    // What a tab carries besides its caption: the number in its frame's name, whether the scheme
    // was just made, and how its editors were left when another tab was chosen.
    struct TSchemeTab {
        int tag = 0;
        bool fresh = false;
        std::optional<TShemaView> view;
    };

    TSqlConnection& conn_;
    TSchemeStore store_;
    vort::IMessageService& messages_;
    TFormShemHooks hooks_;
    QString lastFile_;
    QVector<TSchemeTab> tabs_;  // by tab index
    QWidget* body_;             // below the tabs, holding the frame
    TShemaFrame* frame_ = nullptr;
    int shown_ = -1;            // the tab whose scheme the frame shows
    // The schemes as read when the tabs were made, by name; any write to the store drops them.
    QHash<QString, TScheme> opened_;
};

} // namespace vort::schemes::ui
