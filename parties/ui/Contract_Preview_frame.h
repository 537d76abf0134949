#pragma once
#include <QWidget>
#include <functional>

class QComboBox;
class QLabel;
class QPrintPreviewWidget;
class QPrinter;
class QTextDocument;
class QToolButton;

namespace vort {
class IMessageService;
}

// The contract's print preview: zoom box, page buttons with "%d из %d", print and close.
class TContract_Preview : public QWidget {
    Q_OBJECT
public:
    TContract_Preview(const QTextDocument& doc, vort::IMessageService& msgs, QWidget* parent = nullptr);
    ~TContract_Preview() override;

    // Applies the zoom box's text: "По ширине страницы", "Страница целиком" or a percentage 10…500.
    void applyZoom();
    void firstPage();
    void prevPage();
    void nextPage();
    void lastPage();
    // "Печать": the print dialog (page range 1…count); true when printed.
    bool printClick();
    int pageCount() const;
    int currentPage() const;
    double zoomFactor() const;

    QComboBox* ZoomBox = nullptr;
    QLabel* PageLabel = nullptr;
    QPrintPreviewWidget* Preview = nullptr;
    QPrinter* Printer = nullptr;
    // The print dialog; tests answer it.
    std::function<bool(QWidget*, QPrinter&, int pageCount)> printDialog;

Q_SIGNALS:
    void closeRequested();

private:
    void showPage();

    const QTextDocument& doc_;
    vort::IMessageService& msgs_;
};
