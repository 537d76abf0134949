#pragma once
#include "estimate/DocKind.h"

#include <QDate>
#include <QString>

// Main-window state of the open document that the totals, the grid commands and the document
// files share. Plain fields named after the window's controls; money fields hold the value as
// shown (rounded to two decimals), so a later read gets what the user sees.
struct TDocState {
    DocKind kind = DocKind::Estimate;
    QString kindCaption = QStringLiteral("СМЕТА");  // the kind box's text
    DocLayout layout = DocLayout::Standard;
    // Page shown in the document window: 0 estimate, 1 brigade, 2 extras, 3 KS page.
    int shownPage = 0;
    // Caption of the first document page; "Новый документ"/"Новый черновик" for a never-saved one.
    QString TabSheet1Caption = QStringLiteral("Новый документ");

    // Totals.
    long double materialsTotal = 0;        // materials after the materials coefficients
    bool materialsTotalVisible = false;    // materialsTotal and labSumMat shown
    long double documentTotal = 0;        // document total
    QString documentTotalLabel = QStringLiteral("Сметная стоимость");
    long double worksTotal = 0;        // work rows before coefficients
    long double EditSumBrig = 0;  // brigade rows before coefficients
    long double MatBase = 0;      // M: materials before the materials coefficients
    long double SummaNDS = 0;     // VAT amount of the last total
    long double MatInc = 0;       // materials increases of the last Calculated2
    long double MatDec = 0;       // materials decreases of the last Calculated2

    // VAT mode under the coefficient panel: 0 "Сумма + НДС", 1 "В том числе".
    int RadioGroupNDS = 0;
    bool RadioGroupNDSVisible = false;

    // Extras page (Form2); Form2Exists false while the page was never made.
    bool Form2Exists = false;
    QString EditAvans, EditPodem, EditZakupka, EditOstatok;
    bool CheckBoxOstatok = false;
    QString EditPrihod, EditDostavka, EditZarplata, EditCheki, EditProchii;
    QString CheckBoxProverilCaption = QStringLiteral("Проверил");
    QString CheckBoxSostavilCaption = QStringLiteral("Составил");

    // Currency item 0..4 ("Рубль РФ", "Доллар США", "Гривна", "Белорусский рубль", "Тенге").
    int EditValuta = 0;
    // Amount in words as last computed.
    QString SummaWord;

    // Date and the date-based number word.
    QDate DateEdit = QDate::currentDate();
    bool spdDateNumericSmetaWord = false;
    QString NumericSmetaWord;

    // Grid cursor and section state.
    int CurDocRow = 2;
    int CurDocCol = 1;
    bool LastSectionClosed = true;
    bool AddModeSection = true;  // ToolAddRazdel: true "Создать раздел", false "Создать подраздел"
    bool UndoSuppressed = false;
    bool DocLoading = false;

    bool isNewDocument() const
    {
        return TabSheet1Caption == QStringLiteral("Новый документ") ||
               TabSheet1Caption == QStringLiteral("Новый черновик");
    }
    bool isAct() const { return kind == DocKind::Act; }
    bool hasMaterialsInRows() const { return layout == DocLayout::MaterialsInRows; }
    QString addModeHint() const
    {
        return AddModeSection ? QStringLiteral("Создать раздел") : QStringLiteral("Создать подраздел");
    }
};
