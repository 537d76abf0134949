#pragma once
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

namespace vort {
class SqlDb;
class IMessageService;
}

// The coefficient editor's commands over table koef (the document's set or the default set of
// new documents) and the ready-made coefficients.
namespace vort::koef {

struct ReadyKoef {
    QString title, value, type, actionn, NumOrProc, comment, radio;
};
// The eight ready-made coefficients in list order.
const QVector<ReadyKoef>& readyKoefs();
QStringList readyKoefTitles();

// Numbers of a new row: rows = the rows the editor shows ("0" in an empty table), n = 1 + the
// number after "CheckBox" in the table's last row.
struct KoefNumber {
    QString rows;
    int n = 1;
};
KoefNumber nextKoefNumber(SqlDb& db, int panelRows);
bool koefTitleExists(SqlDb& db, const QString& title);

// The table emptied, keeping its layout, in one transaction.
void deleteAllKoef(SqlDb& db);
// The table emptied and the eight ready-made rows written (rows 0..7, names 1..8), one transaction.
void restoreReadyKoefs(SqlDb& db);
// The ready-made row `index` added (without its comment). Refuses a title already there.
void addReadyKoef(SqlDb& db, int index, int panelRows);

// The user tab of the add dialog.
struct KoefForm {
    QString name;
    bool percent = false;          // "Процент, %" (else "Число")
    QString number = QStringLiteral("1,10");
    int decimals = 2;
    int group = -1;                // "Работа", "Материалы", "Общий"
    int relation = -1;             // "Удорожание", "Скидка", "В том числе"
};
void Edit1Change(KoefForm& f);
void chooseNumber(KoefForm& f);  // "Число"
void choosePercent(KoefForm& f);  // "Процент, %"
void Edit1Exit(KoefForm& f);
// The refusal of Button2Click (empty when the row can be added) and the field to focus.
struct Refusal {
    QString text;
    bool focusName = false;
};
Refusal userKoefRefusal(SqlDb& db, const KoefForm& f);
// Adds the user's coefficient (checks first; AppError with the refusal text and caption
// "Предупреждение").
void addUserKoef(SqlDb& db, const KoefForm& f, int panelRows);

// The editor's two table-wide commands with their questions. After either the totals are
// recomputed at once and the document is marked changed (unless it was never saved).
class TKoefEditorCommands {
public:
    TKoefEditorCommands(SqlDb& db, IMessageService& msg) : db_(db), msg_(msg) {}
    std::function<void()> recalcTotals;  // Calculated2 then Calculated1
    std::function<void()> markChanged;   // EnableSave unless the document is new
    std::function<void()> afterDeleteAll;  // e.g. RadioGroupNDS := 1

    // "Удалить все коэффициенты?": true when done.
    bool deleteAll();
    // "Восстановить набор готовых коэффициентов?": true when done.
    bool restoreReadySet();

private:
    SqlDb& db_;
    IMessageService& msg_;
};

} // namespace vort::koef
