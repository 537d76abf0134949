/*
 * Shows a text document page by page as it would print, and prints it through the same drawing
 * path. The constructor joins one QPrinter to a QPrintPreviewWidget, whose paintRequested signal
 * is answered by rendering doc_ onto the given printer, for screen and paper alike. The page
 * buttons and zoom box steer that widget, and showPage() copies its position into the label.
 * printClick() asks the printDialog callback, prints on consent and emits closeRequested; the
 * owner decides how the window goes away.
 */
#include "parties/ui/Contract_Preview_frame.h"
#include "platform/richtext/RichText.h"
#include "platform/NumText.h"
#include "platform/Services.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

// doc and msgs are kept as references, so both must outlive this widget. The document is read anew
// at each paint request.
TContract_Preview::TContract_Preview(const QTextDocument& doc, vort::IMessageService& msgs, QWidget* parent)
    : QWidget(parent), doc_(doc), msgs_(msgs)
{
    setObjectName(QStringLiteral("Contract_Preview"));
    Printer = new QPrinter(QPrinter::HighResolution);
    // QMarginsF takes left, top, right, bottom: one inch on the left, half an inch elsewhere. It
    // is set before the preview widget starts laying out pages from this printer.
    Printer->setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(1, 0.5, 0.5, 0.5),
                                       QPageLayout::Inch));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QWidget(this);
    auto* h = new QHBoxLayout(bar);
    h->setContentsMargins(4, 2, 4, 2);
    h->addStretch();  // the buttons stay centred
    ZoomBox = new QComboBox(bar);
    ZoomBox->setObjectName(QStringLiteral("ZoomBox"));
    ZoomBox->setEditable(true);
    ZoomBox->addItems({QStringLiteral("200%"), QStringLiteral("150%"), QStringLiteral("100%"), QStringLiteral("75%"),
                       QStringLiteral("50%"), QStringLiteral("25%"), QStringLiteral("10%"), QStringLiteral("По ширине страницы"),
                       QStringLiteral("Страница целиком")});
    // No entry is selected at the start, so the text is empty, the placeholder shows and
    // applyZoom() returns without touching the zoom.
    ZoomBox->setCurrentIndex(-1);
    ZoomBox->lineEdit()->setPlaceholderText(QStringLiteral("Масштаб"));
    ZoomBox->setMinimumWidth(100);
    h->addWidget(ZoomBox);
    auto button = [&](const char* name, const QString& hint, const char* icon, void (TContract_Preview::*slot)()) {
        auto* b = new QToolButton(bar);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(hint);
        b->setIcon(QIcon::fromTheme(QString::fromLatin1(icon)));
        b->setText(hint);
        connect(b, &QToolButton::clicked, this, slot);
        h->addWidget(b);
        return b;
    };
    button("btnFirst", QStringLiteral("Первая страница"), "go-first", &TContract_Preview::firstPage);
    button("btnPrev", QStringLiteral("Предыдущая страница"), "go-previous", &TContract_Preview::prevPage);
    PageLabel = new QLabel(bar);
    PageLabel->setObjectName(QStringLiteral("PageLabel"));
    h->addWidget(PageLabel);
    button("btnNext", QStringLiteral("Следующая страница"), "go-next", &TContract_Preview::nextPage);
    button("btnLast", QStringLiteral("Последняя страница"), "go-last", &TContract_Preview::lastPage);
    auto* print = new QToolButton(bar);
    print->setObjectName(QStringLiteral("btnPrint"));
    print->setText(QStringLiteral("Печать"));
    print->setIcon(QIcon::fromTheme(QStringLiteral("document-print")));
    print->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(print, &QToolButton::clicked, this, [this] { printClick(); });
    h->addWidget(print);
    auto* close = new QToolButton(bar);
    close->setObjectName(QStringLiteral("btnClose"));
    close->setText(QStringLiteral("Закрыть"));
    connect(close, &QToolButton::clicked, this, &TContract_Preview::closeRequested);
    h->addWidget(close);
    h->addStretch();
    v->addWidget(bar);

    Preview = new QPrintPreviewWidget(Printer, this);
    Preview->setObjectName(QStringLiteral("Preview"));
    connect(Preview, &QPrintPreviewWidget::paintRequested, this,
            [this](QPrinter* p) { vort::richtext::printTo(doc_, *p); });
    connect(Preview, &QPrintPreviewWidget::previewChanged, this, &TContract_Preview::showPage);
    v->addWidget(Preview, 1);

    connect(ZoomBox, &QComboBox::activated, this, [this] { applyZoom(); });
    connect(ZoomBox->lineEdit(), &QLineEdit::editingFinished, this, [this] { applyZoom(); });
    // This update emits paintRequested, so the connections above have to be in place before it.
    Preview->updatePreview();
    Preview->setCurrentPage(1);
    showPage();
    setFocusProxy(Preview);
}

TContract_Preview::~TContract_Preview()
{
    // The preview widget holds a pointer to Printer, so it goes first; left to the base
    // destructor, it would outlive Printer. QPrinter is not a QObject and has no parent to delete
    // it.
    delete Preview;
    delete Printer;
}

void TContract_Preview::applyZoom()
{
    const QString t = ZoomBox->currentText().trimmed();
    if (t.isEmpty())
        return;
    if (t == QStringLiteral("По ширине страницы")) {
        Preview->fitToWidth();
        return;
    }
    if (t == QStringLiteral("Страница целиком")) {
        Preview->fitInView();
        return;
    }
    // The percent sign is optional: "75%" and "75" both give z = 75 and a factor of 0.75. Both
    // limits are accepted; 9 or 501 brings the message and leaves the zoom as it was.
    QString n = t;
    if (n.endsWith(QLatin1Char('%')))
        n.chop(1);
    const long double z = vort::numtext::toNum(n, 0);
    if (z < 10 || z > 500) {
        msgs_.show(QStringLiteral("Scale"), QStringLiteral("Please enter number from 10 to 500"), vort::Icon::Error,
                   vort::Buttons::Ok);
        return;
    }
    Preview->setZoomMode(QPrintPreviewWidget::CustomZoom);
    Preview->setZoomFactor(double(z) / 100.0);
}

void TContract_Preview::firstPage() { Preview->setCurrentPage(1); showPage(); }
void TContract_Preview::prevPage() { Preview->setCurrentPage(std::max(1, Preview->currentPage() - 1)); showPage(); }
// Stepping is clamped to the ends: on page 3 of 3, min(3, 4) stays on 3, as max(1, 0) in
// prevPage() stays on 1.
void TContract_Preview::nextPage() { Preview->setCurrentPage(std::min(pageCount(), Preview->currentPage() + 1)); showPage(); }
void TContract_Preview::lastPage() { Preview->setCurrentPage(pageCount()); showPage(); }

int TContract_Preview::pageCount() const { return Preview->pageCount(); }
int TContract_Preview::currentPage() const { return Preview->currentPage(); }
double TContract_Preview::zoomFactor() const { return Preview->zoomFactor(); }

void TContract_Preview::showPage()
{
    PageLabel->setText(QString::asprintf("%d из %d", Preview->currentPage(), Preview->pageCount()));
}

bool TContract_Preview::printClick()
{
    const int n = pageCount();
    Printer->setFromTo(1, std::max(1, n));
    Printer->setCollateCopies(true);
    Printer->setDocName(QString());
    if (!printDialog || !printDialog(this, *Printer, n))
        return false;
    // An empty preview sends nothing to the printer, yet an accepted dialog still closes it and
    // returns true. A refused or unset dialog returns false and leaves the preview open.
    if (n > 0)
        Preview->print();
    Q_EMIT closeRequested();
    return true;
}
