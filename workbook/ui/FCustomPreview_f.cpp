/*
 * Shows a workbook as pages in a dialog and runs printing and PDF export as jobs on threads of
 * their own. LoadFile reads the workbook into xls_, and refreshPages lays it out and hands one
 * shared set of pages to the thumbnails and the main view. Changes of page or zoom come back from
 * the main view as signals and update the page field, the zoom label and the slider. Each job
 * takes a hold on the common actions when it starts and gives it back in its final feedback.
 * Serial numbers keep a replaced job from writing into the panels of the newer one.
 */
#include "workbook/ui/FCustomPreview_f.h"
#include "platform/Failure.h"

#include "platform/Errors.h"

#include <QAction>
#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace vort::sheet {

namespace {

// The pages shown by the previewers, with the workbook they are drawn from.
struct ShownBook {
    // Declared before pages, because members are built in this order and pages is built from *wb.
    // On destruction the order is reversed, so the pages go before their workbook.
    std::shared_ptr<Workbook> wb;
    BookPages pages;
    // The pages must be built from the member wb: the parameter w is already empty after the move.
    explicit ShownBook(std::shared_ptr<Workbook> w) : wb(std::move(w)), pages(*wb, false) {}
};

// Builds a hidden framed row. A null label or bar leaves that part out, otherwise the new widget
// is returned through the pointer. The widgets are children of the panel, so Qt deletes them with
// it.
QWidget* makePanel(QWidget* parent, const QString& caption, QLabel** label, QProgressBar** bar,
                   QList<QPushButton*>& buttons, const QStringList& buttonTexts) {
    auto* panel = new QFrame(parent);
    panel->setFrameShape(QFrame::StyledPanel);
    auto* lay = new QHBoxLayout(panel);
    if (!caption.isEmpty()) lay->addWidget(new QLabel(caption, panel));
    if (label) {
        *label = new QLabel(panel);
        lay->addWidget(*label, 1);
    }
    if (bar) {
        *bar = new QProgressBar(panel);
        (*bar)->setRange(0, 100);
        lay->addWidget(*bar, 1);
    }
    for (const QString& t : buttonTexts) {
        auto* b = new QPushButton(t, panel);
        lay->addWidget(b);
        // Buttons are added to whatever the list already holds, in the order of buttonTexts. The
        // caller has to take them all out before the next panel, or takeFirst() would return a
        // button of the earlier one.
        buttons << b;
    }
    panel->hide();
    return panel;
}

} // namespace

// Starts with an empty workbook, so xls_ can be dereferenced before any file is loaded. Printing,
// PDF, zoom and Excel stay disabled until LoadFile succeeds.
TFCustomPreview::TFCustomPreview(IMessageService& messages, IShellService& shell, QWidget* parent)
    : QDialog(parent), messages_(messages), shell_(shell), xls_(std::make_shared<Workbook>()) {
    setWindowTitle(QStringLiteral("Просмотр"));
    setWindowState(Qt::WindowMaximized);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    root->addWidget(bar);

    ActionOpen = bar->addAction(QStringLiteral("&Открыть файл"), this, [this] { ActionOpenExecute(); });
    ActionPrint = bar->addAction(QStringLiteral("&Печать"), this, [this] { ActionPrintExecute(); });
    ActionPdf = bar->addAction(QStringLiteral("PDF"), this, [this] { ActionPdfExecute(); });
    ActionPdf->setToolTip(QStringLiteral("Экспорт в PDF"));
    tlbXLS = new QToolButton(bar);
    tlbXLS->setText(QStringLiteral("Excel"));
    tlbXLS->setToolTip(QStringLiteral("Экспорт в Excel"));
    tlbXLS->setEnabled(false);
    connect(tlbXLS, &QToolButton::clicked, this, [this] { tlbXLSClick(); });
    bar->addWidget(tlbXLS);
    bar->addSeparator();

    PageBox = new QWidget(bar);
    auto* pb = new QHBoxLayout(PageBox);
    pb->setContentsMargins(4, 0, 4, 0);
    pb->addWidget(new QLabel(QStringLiteral("Страница"), PageBox));
    edPage = new QLineEdit(PageBox);
    edPage->setMaximumWidth(60);
    // Enter, Escape and the loss of focus in the page field are handled in eventFilter().
    edPage->installEventFilter(this);
    pb->addWidget(edPage);
    lblTotalPages = new QLabel(QStringLiteral("из 0"), PageBox);
    pb->addWidget(lblTotalPages);
    PageBox->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);  // not spread over the bar
    bar->addWidget(PageBox);
    PageBox->hide();

    ActionZoom = new QAction(QStringLiteral("100%"), this);
    connect(ActionZoom, &QAction::triggered, this, [this] { ActionZoomExecute(); });
    ToolButtonZoom = new QToolButton(bar);
    ToolButtonZoom->setDefaultAction(ActionZoom);
    bar->addWidget(ToolButtonZoom);
    bar->addSeparator();
    ActionClose = bar->addAction(QStringLiteral("Закрыть"), this, [this] { ActionCloseExecute(); });

    cbAllSheets = new QCheckBox(QStringLiteral("Все листы"), this);
    cbAllSheets->setChecked(true);
    // Hidden and in no layout, yet its state is still read when a print or PDF job is created;
    // checked is the value the jobs get by default.
    cbAllSheets->hide();

    // Status panels.
    QList<QPushButton*> b;
    PanelPrinting = makePanel(this, QStringLiteral("Печать...."), &lblPrintPage, &PrintProgressBar, b, {QStringLiteral("Отмена")});
    btnPrintCancel = b.takeFirst();
    connect(btnPrintCancel, &QPushButton::clicked, this, [this] { btnPrintCancelClick(); });
    PanelPdf = makePanel(this, QStringLiteral("Экспорт в PDF...."), &lblPdfPage, &PdfProgressBar, b, {QStringLiteral("Отмена")});
    btnPdfCancel = b.takeFirst();
    connect(btnPdfCancel, &QPushButton::clicked, this, [this] { btnPdfCancelClick(); });
    PanelPdfError = makePanel(this, {}, &lblPdfError, nullptr, b, {QStringLiteral("Закрыть")});
    connect(b.takeFirst(), &QPushButton::clicked, PanelPdfError, &QWidget::hide);
    PanelPrintingError = makePanel(this, {}, &lblPrintingError, nullptr, b, {QStringLiteral("Закрыть")});
    connect(b.takeFirst(), &QPushButton::clicked, PanelPrintingError, &QWidget::hide);
    PanelPrintingOk = makePanel(this, QStringLiteral("Отправлено на печать"), nullptr, nullptr, b, {QStringLiteral("Закрыть")});
    connect(b.takeFirst(), &QPushButton::clicked, PanelPrintingOk, &QWidget::hide);
    PanelPdfOk = makePanel(this, QStringLiteral("Файл PDF создан"), nullptr, nullptr, b,
                           {QStringLiteral("Закрыть"), QStringLiteral("Открыть готовый файл")});
    // The buttons come out in the order of their texts: first the one that closes the panel, then
    // the one that opens the file.
    connect(b.takeFirst(), &QPushButton::clicked, PanelPdfOk, &QWidget::hide);
    connect(b.takeFirst(), &QPushButton::clicked, this, [this] { btnOpenGeneratedFileClick(); });
    lblPrintPage->setText(QStringLiteral("Страница 1 из 1"));
    for (QWidget* w : {PanelPrinting, PanelPdf, PanelPdfError, PanelPrintingError, PanelPrintingOk, PanelPdfOk})
        root->addWidget(w);

    auto* split = new QSplitter(Qt::Horizontal, this);
    Thumbs = new TSheetPreviewer(split);
    Thumbs->setThumbnailMode(true);
    Thumbs->setZoom(0.1);
    Thumbs->setMinimumWidth(110);
    MainPreview = new TSheetPreviewer(split);
    split->addWidget(Thumbs);
    split->addWidget(MainPreview);
    // Only the main view has a stretch factor, so it takes the extra width when the window grows.
    split->setStretchFactor(1, 1);
    split->setSizes({140, 900});
    root->addWidget(split, 1);
    // A click on a thumbnail only moves the main view. The page field and the thumbnail mark are
    // updated from the main view's own signal, so they follow page changes from other sources too.
    connect(Thumbs, &TSheetPreviewer::pageClicked, MainPreview, &TSheetPreviewer::setStartPage);
    connect(MainPreview, &TSheetPreviewer::startPageChanged, this, [this](int p) { showStartPage(p); });
    connect(MainPreview, &TSheetPreviewer::zoomChanged, this, [this](double z) { showZoom(z); });

    // Zoom panel: a popup, so that it closes when it loses the focus.
    PanelZoom = new QFrame(this, Qt::Popup);
    PanelZoom->setFrameShape(QFrame::StyledPanel);
    auto* zl = new QHBoxLayout(PanelZoom);
    TrackBarZoom = new QSlider(Qt::Vertical, PanelZoom);
    // The slider counts whole percent, so 10 to 400 stands for a zoom of 0.1 to 4.0.
    TrackBarZoom->setRange(10, 400);
    TrackBarZoom->setPageStep(10);
    TrackBarZoom->setValue(100);
    zl->addWidget(TrackBarZoom);
    connect(TrackBarZoom, &QSlider::valueChanged, this, [this](int v) {
        // Skipped while showZoom() moves the slider. Otherwise the rounded or clamped value would
        // go back to the view: a zoom of 0.333 would be shown as 33 and then set to 0.33.
        if (!ChangingZoom) MainPreview->setZoom(v / 100.0);
    });
    auto* zb = new QVBoxLayout;
    for (int pct : {25, 50, 75, 100, 150}) {
        auto* btn = new QPushButton(QStringLiteral("%1%").arg(pct), PanelZoom);
        // pct is captured by value, as the loop variable is gone by the time of a click.
        connect(btn, &QPushButton::clicked, this, [this, pct] { zoomButtonClick(pct); });
        zb->addWidget(btn);
    }
    zl->addLayout(zb);
    PanelZoom->hide();

    ActionPrint->setEnabled(false);
    ActionPdf->setEnabled(false);
    ActionZoom->setEnabled(false);
    showZoom(1.0);
}

TFCustomPreview::~TFCustomPreview() {
    // Jobs first (they stop between pages), then the views, then the workbook.
    printingThread_.reset();
    // The feedback callbacks hold a plain pointer to this window, so the jobs are dropped here,
    // while the window's other members still exist.
    pdfThread_.reset();
    retiredPdf_.clear();
}

// The geometry is set only on the change from hidden to visible and only for a maximized window; a
// repeated show leaves it alone.
void TFCustomPreview::setVisible(bool visible) {
    if (visible && !isVisible() && (windowState() & Qt::WindowMaximized)) {
        // Without a window manager nobody maximizes the window: it takes the screen's free area
        // itself (a window manager still maximizes it as usual).
        QScreen* scr = parentWidget() ? parentWidget()->screen() : screen();
        if (scr) {
            // The state is saved and set again around the geometry change, so that the window
            // stays maximized whatever setGeometry() does to the flag.
            const Qt::WindowStates st = windowState();
            setGeometry(scr->availableGeometry());
            setWindowState(st);
        }
    }
    QDialog::setVisible(visible);
    // Mapping a window does not restack it: one created before its parent was last raised would
    // open underneath it when no window manager raises it.
    if (visible) raise();
}

void TFCustomPreview::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    MainPreview->setFocus();
}

// Counts holds instead of setting a flag, because printing and PDF export can overlap. With both
// running the count is 2; when one ends it drops to 1 and Open stays disabled until the other
// ends. Each call needs exactly one matching enableCommonActions().
void TFCustomPreview::disableCommonActions() {
    ++DisabledCount;
    ActionOpen->setEnabled(false);
}

void TFCustomPreview::enableCommonActions() {
    // Never below zero: from -1, the next disable and enable would go to 0 and back to -1, and
    // Open would stay disabled.
    DisabledCount = std::max(0, DisabledCount - 1);
    if (DisabledCount == 0) ActionOpen->setEnabled(true);
}

void TFCustomPreview::refreshPages() {
    auto shown = std::make_shared<ShownBook>(xls_);
    // This shared pointer points at the pages but owns the whole ShownBook. The workbook therefore
    // lives as long as a view holds its pages, even after xls_ has been replaced.
    std::shared_ptr<const BookPages> pages(shown, &shown->pages);
    MainPreview->setPages(pages);
    Thumbs->setPages(pages);
    // Called directly, since a new document can change the total while the start page stays the
    // same.
    showStartPage(MainPreview->startPage());
}

// Loads fileName and shows it under shownAs, if one is given. On failure the window is left with
// an empty workbook and the error goes to messages_; no exception from reading or recalculating a
// file that derives from std::exception leaves the method.
void TFCustomPreview::LoadFile(const QString& fileName, const QString& shownAs) {
    for (QWidget* w : {PanelPrinting, PanelPdf, PanelPdfError, PanelPrintingError, PanelPrintingOk, PanelPdfOk}) w->hide();
    openFileName_ = fileName;
    // The PDF is proposed under the name of the document shown, never under one an earlier
    // document left; in the silent mode the caller has named the file already.
    if (!silentPdf()) {
        // Only the last suffix is cut: "act.v2.xls" proposes "act.v2.pdf" in the folder of the
        // same document.
        const QFileInfo fi(shownAs.isEmpty() ? fileName : shownAs);
        PdfSaveDialog.InitialDir = fi.absolutePath();
        PdfSaveDialog.FileName = fi.completeBaseName() + QStringLiteral(".pdf");
    }
    try {
        // Read and recalculated in a local first, so xls_ never holds a half-prepared workbook.
        auto wb = std::make_shared<Workbook>(Workbook::fromFile(fileName));
        wb->recalculate();
        xls_ = std::move(wb);
    } catch (const std::exception& e) {
        // Several failed loads in a row disable the common actions once, so that a later good
        // load enables them again.
        if (!loadFailed_) disableCommonActions();
        loadFailed_ = true;
        ActionPrint->setEnabled(false);
        ActionPdf->setEnabled(false);
        ActionZoom->setEnabled(false);
        tlbXLS->setEnabled(false);
        // The hold of the failed load stays counted, but Open is enabled by hand, so that another
        // file can be chosen.
        ActionOpen->setEnabled(true);
        PageBox->hide();
        // An empty workbook rather than null: refreshPages() dereferences it, and the views drop
        // the pages of the earlier document.
        xls_ = std::make_shared<Workbook>();
        setWindowTitle(QStringLiteral("Предварительный просмотр:  "));
        refreshPages();
        messages_.error(QStringLiteral("Ошибка при открытии файла: ") + vort::failureText(e));
        return;
    }
    if (loadFailed_) {
        // Gives back the single hold taken by the first failure in the row.
        loadFailed_ = false;
        enableCommonActions();
    }
    ActionPrint->setEnabled(true);
    ActionPdf->setEnabled(true);
    tlbXLS->setEnabled(true);
    ActionZoom->setEnabled(true);
    // A document written for the preview is named as the document, not as its temporary copy.
    setWindowTitle(QStringLiteral("Предварительный просмотр:  ") +
                   (shownAs.isEmpty() ? fileName : QFileInfo(shownAs).completeBaseName()));
    PageBox->show();
    refreshPages();
}

// The code is kept as a dynamic property of the button, and tlbXLSClick() uses it as the key into
// ExcelActions. Until one is set, excelCode() returns 0.
void TFCustomPreview::setExcelCode(int code) { tlbXLS->setProperty("tag", code); }
int TFCustomPreview::excelCode() const { return tlbXLS->property("tag").toInt(); }

void TFCustomPreview::showStartPage(int page) {
    const int total = MainPreview->totalPages();
    // A book without pages shows 0 of 0, whatever page was passed in.
    edPage->setText(QString::number(total == 0 ? 0 : page));
    lblTotalPages->setText(QStringLiteral("из ") + QString::number(total));
    Thumbs->setCurrentPage(page);
}

void TFCustomPreview::showZoom(double zoom) {
    // Rounded, not cut: 0.29 * 100 is slightly below 29 in floating point, and a plain int() would
    // show 28%.
    ActionZoom->setText(QString::number(int(std::lround(zoom * 100))) + u'%');
    // setValue() emits valueChanged before it returns, so the flag has to be up only around this
    // call.
    ChangingZoom = true;
    TrackBarZoom->setValue(int(std::lround(zoom * 100)));
    ChangingZoom = false;
}

bool TFCustomPreview::eventFilter(QObject* o, QEvent* e) {
    if (o == edPage) {
        auto go = [this] {
            bool ok = false;
            const int page = edPage->text().trimmed().toInt(&ok);
            // Text that is not a number leaves the page as it is. Either way the field is then
            // rewritten from the view's actual start page, so a refused entry does not stay on
            // screen.
            if (ok) MainPreview->setStartPage(page);
            showStartPage(MainPreview->startPage());
        };
        if (e->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(e);
            // Enter and Escape are consumed here. Passed on, they would reach the dialog, where
            // Enter may press a default button and Escape closes the window.
            if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) { go(); return true; }
            if (k->key() == Qt::Key_Escape) { showStartPage(MainPreview->startPage()); return true; }
        } else if (e->type() == QEvent::FocusOut) {
            // Not consumed: the field still needs the event for its own focus handling.
            go();
        }
    }
    return QDialog::eventFilter(o, e);
}

void TFCustomPreview::ActionZoomExecute() {
    // The popup is a top-level window, so it is placed in global coordinates, just under the zoom
    // button, after it has taken its final size.
    PanelZoom->adjustSize();
    PanelZoom->move(ToolButtonZoom->mapToGlobal(QPoint(0, ToolButtonZoom->height())));
    PanelZoom->show();
    TrackBarZoom->setFocus();
}

void TFCustomPreview::zoomButtonClick(int percent) {
    MainPreview->setZoom(percent / 100.0);
    // Shows the zoom the view reports back, not the percent that was asked for.
    showZoom(MainPreview->zoom());
    PanelZoom->hide();
}

void TFCustomPreview::ActionOpenExecute() {
    // The hook, when set, replaces the dialog; from either one an empty name means that nothing
    // was chosen.
    QString file = OpenDialogHook ? OpenDialogHook()
                                  : QFileDialog::getOpenFileName(this, QStringLiteral("Выбор книги для просмотра"),
                                                                 QFileInfo(openFileName_).path(),
                                                                 QStringLiteral("Книги Excel (*.xls *.xlsx *.xlsm);;Все файлы (*)"));
    if (!file.isEmpty()) LoadFile(file);
}

// Only hides the window. A running job goes on and still reports through its callbacks.
void TFCustomPreview::ActionCloseExecute() { hide(); }

void TFCustomPreview::tlbXLSClick() {
    hide();
    // The window is already hidden when the action runs. A code with no entry, or with an empty
    // function, does nothing more.
    auto it = ExcelActions.find(excelCode());
    if (it != ExcelActions.end() && it->second) it->second();
}

void TFCustomPreview::ActionPrintExecute() {
    const int total = MainPreview->totalPages();
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    bool range = false;
    int from = 1, to = total;
    bool accepted;
    if (PrintDialogHook) {
        accepted = PrintDialogHook(*printer, total, range, from, to);
    } else {
        QPrintDialog dlg(printer.get(), this);
        dlg.setOption(QAbstractPrintDialog::PrintPageRange, true);
        // The upper limit is at least 1, so a book without pages does not give the dialog a range
        // of 1 to 0.
        dlg.setMinMax(1, std::max(1, total));
        printer->setFromTo(1, std::max(1, total));
        accepted = dlg.exec() == QDialog::Accepted;
        range = printer->printRange() == QPrinter::PageRange;
        from = printer->fromPage();
        to = printer->toPage();
    }
    if (!accepted) return;
    int first = 1, count = total;
    if (range) {
        // Both ends are included: pages 3 to 5 give first = 3 and count = 5 - 3 + 1 = 3.
        first = from;
        count = to - from + 1;
    }
    PrintProgressBar->setValue(0);
    lblPrintPage->setText(QStringLiteral("Подготовка..."));
    // Given back once per job, by printFinished() or, for a replaced job, by the other branch of
    // FinalFeedback.
    disableCommonActions();
    ActionPrint->setEnabled(false);
    btnPrintCancel->setEnabled(true);
    btnPrintCancel->setText(QStringLiteral("Отмена"));
    PanelPrintingOk->hide();
    PanelPrintingError->hide();
    PanelPrinting->show();
    if (printingThread_) printingThread_->wait();  // the previous job ends as it would alone
    printingThread_.reset();
    printingThread_ = std::make_unique<TPrintingThread>(this, *xls_, cbAllSheets->isChecked(), std::move(printer));
    // The page range and both callbacks are set before start(), as the thread may use them from
    // then on.
    printingThread_->FirstPage = first;
    printingThread_->TotalPages = count;
    // Each job's callbacks keep the number it started with. If a report of job 1 arrives when
    // printSerial_ is already 2, the numbers differ and its progress is dropped.
    const int serial = ++printSerial_;
    printingThread_->ProgressFeedback = [this, serial](int pct, const QString& t) {
        if (serial == printSerial_) printProgress(pct, t);
    };
    printingThread_->FinalFeedback = [this, serial](bool ok, const QString& m) {
        if (serial == printSerial_) printFinished(ok, m);
        else enableCommonActions();  // a replaced job only gives back its hold on the actions
    };
    printingThread_->start();
}

void TFCustomPreview::printProgress(int percent, const QString& text) {
    PrintProgressBar->setValue(percent);
    lblPrintPage->setText(text);
}

void TFCustomPreview::printFinished(bool ok, const QString& message) {
    PanelPrinting->hide();
    if (ok) {
        PanelPrintingOk->show();
    } else {
        lblPrintingError->setText(QStringLiteral("Ошибка при печати: ") + message);
        PanelPrintingError->show();
    }
    // Returns the hold taken in ActionPrintExecute(), which also disabled printing for the length
    // of the job.
    enableCommonActions();
    ActionPrint->setEnabled(true);
}

void TFCustomPreview::btnPrintCancelClick() {
    if (!printingThread_ || printingThread_->isFinished()) {
        PanelPrinting->hide();
        return;
    }
    // Cancelling is only a request, so the panel stays until the job reports its end. The disabled
    // button prevents a second request, and the next print resets its state and text.
    btnPrintCancel->setEnabled(false);
    btnPrintCancel->setText(QStringLiteral("Прерывание..."));
    printingThread_->cancel();
}

void TFCustomPreview::ActionPdfExecute() {
    if (!silentPdf()) {
        QString file;
        if (PdfDialogHook) {
            file = PdfDialogHook(PdfSaveDialog.InitialDir, PdfSaveDialog.FileName);
        } else {
            QFileDialog dlg(this, QString(), PdfSaveDialog.InitialDir, QStringLiteral("Файлы PDF (*.pdf)"));
            dlg.setAcceptMode(QFileDialog::AcceptSave);
            dlg.setDefaultSuffix(QStringLiteral("pdf"));
            if (!PdfSaveDialog.FileName.isEmpty()) dlg.selectFile(PdfSaveDialog.FileName);
            if (dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty()) file = dlg.selectedFiles().first();
        }
        if (file.isEmpty()) return;
        // The chosen path replaces the proposed name, so btnOpenGeneratedFileClick() can find the
        // file later.
        PdfSaveDialog.FileName = file;
    }
    QString target = PdfSaveDialog.FileName;
    // A relative name is joined to the initial folder: "out" and "act.pdf" give "out/act.pdf". An
    // absolute path is used as it is.
    if (QFileInfo(target).isRelative() && !PdfSaveDialog.InitialDir.isEmpty())
        target = QDir(PdfSaveDialog.InitialDir).filePath(target);
    PdfProgressBar->setValue(0);
    lblPdfPage->setText(QStringLiteral("Подготовка..."));
    disableCommonActions();
    ActionPdf->setEnabled(false);
    btnPdfCancel->setEnabled(true);
    btnPdfCancel->setText(QStringLiteral("Отмена"));
    PanelPdfOk->hide();
    PanelPdfError->hide();
    PanelPdf->show();
    if (!silentPdf()) {
        if (pdfThread_) pdfThread_->wait();  // the previous job ends as it would alone
        pdfThread_.reset();
    } else if (pdfThread_) {
        // A silent caller is not made to wait: the earlier job moves to the retired list and runs
        // on beside the new one.
        retiredPdf_.push_back(std::move(pdfThread_));
    }
    pdfThread_ = std::make_unique<TPdfThread>(this, *xls_, cbAllSheets->isChecked());
    pdfThread_->FileName = target;
    // A silent job replaced by the next one goes as soon as it ends.
    TPdfThread* job = pdfThread_.get();
    // Queued, so the cleanup runs in the window's thread and not in the job that is ending. The
    // pointer only serves to find the job in the retired list; the current job is not there and
    // stays in pdfThread_.
    connect(job, &QThread::finished, this, [this, job] {
        for (auto it = retiredPdf_.begin(); it != retiredPdf_.end(); ++it)
            if (it->get() == job) {
                // Ownership passes from the list to Qt's event loop, so that the erase below
                // removes an empty entry and does not delete the thread inside the handler of its
                // own signal.
                it->release()->deleteLater();
                retiredPdf_.erase(it);
                return;
            }
    }, Qt::QueuedConnection);
    const int serial = ++pdfSerial_;
    pdfThread_->ProgressFeedback = [this, serial](int pct, const QString& t) {
        if (serial == pdfSerial_) pdfProgress(pct, t);
    };
    // target is captured by value, since PdfSaveDialog may name another file by the time the job
    // ends.
    pdfThread_->FinalFeedback = [this, serial, target](bool ok, const QString& m) {
        // Emitted before the serial check, so a silent caller also hears of replaced jobs and can
        // tell them apart by serial.
        Q_EMIT pdfJobFinished(serial, ok, target);
        if (serial != pdfSerial_) {
            enableCommonActions();  // a replaced job only gives back its hold on the actions
            return;
        }
        pdfFinished(ok, m);
        if (isVisible() || silentPdf())
            return;  // the window's own panel says it; a silent caller reports for itself
        // Reached when the window is hidden and the mode is not silent. Success opens the file, a
        // failure is shown as a message, and a cancelled job ends without one.
        if (ok) {
            shell_.open(target);
            hide();
        } else if (!(pdfThread_ && pdfThread_->canceled())) {
            // Started without the window on screen: its error panel would go unseen.
            messages_.error(QStringLiteral("Ошибка экспорта в PDF: ") + m, QStringLiteral("Экспорт в PDF"));
        }
    };
    pdfThread_->start();
}

void TFCustomPreview::pdfProgress(int percent, const QString& text) {
    PdfProgressBar->setValue(percent);
    lblPdfPage->setText(text);
}

void TFCustomPreview::pdfFinished(bool ok, const QString& message) {
    PanelPdf->hide();
    if (ok) {
        PanelPdfOk->show();
    } else {
        lblPdfError->setText(QStringLiteral("Ошибка экспорта в PDF: ") + message);
        PanelPdfError->show();
    }
    // Returns the hold taken in ActionPdfExecute(); replaced jobs do not come here and return
    // theirs in FinalFeedback.
    enableCommonActions();
    ActionPdf->setEnabled(true);
}

// Works like the print button and reaches only the current job; retired ones are not cancelled.
void TFCustomPreview::btnPdfCancelClick() {
    if (!pdfThread_ || pdfThread_->isFinished()) {
        PanelPdf->hide();
        return;
    }
    btnPdfCancel->setEnabled(false);
    btnPdfCancel->setText(QStringLiteral("Прерывание..."));
    pdfThread_->cancel();
}

void TFCustomPreview::btnOpenGeneratedFileClick() {
    // Builds the path by the same rule as ActionPdfExecute(); the two have to change together, or
    // the button would open a different file from the one written.
    QString target = PdfSaveDialog.FileName;
    if (QFileInfo(target).isRelative() && !PdfSaveDialog.InitialDir.isEmpty())
        target = QDir(PdfSaveDialog.InitialDir).filePath(target);
    shell_.open(target);
    hide();
}

} // namespace vort::sheet
