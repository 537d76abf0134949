#pragma once
#include "schemes/SchemeStore.h"

#include <QVector>
#include <QWidget>
#include <functional>

class QCheckBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QSpinBox;

namespace vort::schemes::ui {

class TWallSketch;

// Editor of one wall: length, height, doors and windows with reveals and sills, the balcony
// block. Every input goes into the store at once; the scheme frame then refreshes every editor
// from the store (that is how lengths and heights reach the other walls) and recomputes.
class TFrameL : public QWidget {
    Q_OBJECT
public:
    TFrameL(TSchemeStore& store, std::function<QString()> schemeName, int wall, QWidget* parent = nullptr);

    int wall() const { return wall_; }
    // Shows the wall; door and window counts as given (the editor keeps them: a door of zero size
    // is still a door while the user works on it).
    void fill(const TWall& w, int doors, int windows);
    // Shows the stored wall with the counts the editor already has.
    void refresh(const TWall& w) { fill(w, doorCount_, winCount_); }
    int doorCount() const { return doorCount_; }
    int windowCount() const { return winCount_; }
    // Counts of a stored wall as reading a document gives them: an opening 1 of zero size means none.
    static int storedDoors(const TWall& w);
    static int storedWindows(const TWall& w);

    // The picture edits: door 1 and window 1 on the wall's picture, always equal to row 1 of
    // their tables.
    QLineEdit* DW;
    QLineEdit* DH;
    QLineEdit* WW;
    QLineEdit* WH;
    QGroupBox* GroupL;
    QLineEdit* LW;
    QLineEdit* LH;
    QLabel* LabelLH;
    QCheckBox* CheckDoor;
    QSpinBox* CountDoor;
    QCheckBox* CheckWindow;
    QSpinBox* CountWin;
    QCheckBox* CheckWindowSill;
    QCheckBox* CheckBalconBlock;
    QCheckBox* CheckOtkosBBlock;

    struct DoorRow {
        QLabel* DN;
        QLineEdit *DW, *DH;
        QCheckBox* DT;
    };
    struct WinRow {
        QLabel* WN;
        QLineEdit *WW, *WH;
        QCheckBox *WT, *WS;
    };
    const QVector<DoorRow>& doorRows() const { return doors_; }
    const QVector<WinRow>& winRows() const { return wins_; }

Q_SIGNALS:
    // Something went into the store; floor: the floor totals change too (lengths, door widths).
    void stored(bool floor);

private:
    void setRows(int doors, int windows);
    void setDoorCount(int n);
    void setWinCount(int n);
    void enableCells();
    void put(const std::function<void(const QString&)>& write, bool floor);
    void placePictureEdits();
    void markOpenings();

    TSchemeStore& store_;
    std::function<QString()> name_;
    int wall_;
    int doorCount_ = 0, winCount_ = 0;
    bool filling_ = false;
    QGridLayout* doorGrid_;
    QGridLayout* winGrid_;
    QVector<DoorRow> doors_;
    QVector<WinRow> wins_;
    QVector<DoorRow> spareDoors_;  // hidden rows beyond the count, highest first
    QVector<WinRow> spareWins_;
    TWallSketch* sketch_;
};

} // namespace vort::schemes::ui
