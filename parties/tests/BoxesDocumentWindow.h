/*
 * Gives party tests real combo boxes in place of the fake window's party handling. Signals of a
 * box are passed on as the window's own party signals, and the overridden getters and setters work
 * straight on the same box, so a test and the code under test see one state. Every access finds
 * its box through box(). Focus and key events arrive by the event filter, which works after
 * watch() has been called.
 */
#pragma once
#include "estimate/tests/FakeDocumentWindow.h"

#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QSignalBlocker>

// The document window for the party tests: the fake window with three real party boxes that
// announce what the program's window announces, so that a test types, chooses and leaves.
class BoxesDocumentWindow : public FakeDocumentWindow {
public:
    QComboBox* zakaz = new QComboBox(place(Place::DocumentLeftTop));
    QComboBox* object = new QComboBox(place(Place::DocumentLeftTop));
    QComboBox* podryad = new QComboBox(place(Place::DocumentLeftTop));

    BoxesDocumentWindow() {
        for (Party p : {Party::Customer, Party::Object, Party::Contractor}) {
            QComboBox* b = box(p);
            QObject::connect(b, &QComboBox::activated, this, [this, p](int i) { Q_EMIT partyChosen(p, i); });
            // Announces the single party first and the general change second. Qt sends this signal
            // for editable boxes alone.
            QObject::connect(b, &QComboBox::editTextChanged, this, [this, p](const QString& t) {
                Q_EMIT partyTextChanged(p, t);
                Q_EMIT partiesChanged();
            });
            QObject::connect(b, &QComboBox::currentIndexChanged, this,
                             [this, p](int i) { Q_EMIT partyIndexChanged(p, i); });
        }
    }
    // Boxes made editable after the start are watched as well.
    void watch() {
        // Call it once the boxes are editable, because a box has no line edit before that. Qt
        // keeps a filter once per object, so a repeated call does not double the events.
        for (QComboBox* b : {zakaz, object, podryad}) {
            b->installEventFilter(this);
            if (b->lineEdit())
                b->lineEdit()->installEventFilter(this);
        }
    }

    QString partyText(Party p) const override { return box(p)->currentText(); }
    void setPartyText(Party p, const QString& text, bool quiet = false) override {
        // A blocker on a null pointer does nothing, so one line serves both modes; when quiet, the
        // lambdas of the constructor do not run.
        const QSignalBlocker block(quiet ? box(p) : nullptr);
        box(p)->setEditText(text);
    }
    QStringList partyItems(Party p) const override {
        QStringList out;
        for (int i = 0; i < box(p)->count(); ++i)
            out << box(p)->itemText(i);
        return out;
    }
    void setPartyItems(Party p, const QStringList& items, bool keepText = true) override {
        fillPartyBox(box(p), items, keepText);
    }
    void addPartyItem(Party p, const QString& item) override { box(p)->addItem(item); }
    int partyIndex(Party p) const override { return box(p)->currentIndex(); }
    void setPartyIndex(Party p, int index, bool quiet = false) override {
        const QSignalBlocker block(quiet ? box(p) : nullptr);
        box(p)->setCurrentIndex(index);
    }
    bool partyHasFocus(Party p) const override { return box(p)->hasFocus(); }
    void focusParty(Party p) override { box(p)->setFocus(); }
    void clearParty(Party p) override { box(p)->clear(); }
    bool placeBesideParty(Party p, QWidget* w) override {
        w->setParent(box(p)->parentWidget());
        return true;
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        // The event is reported first and then left to the base class, which decides whether it
        // goes on to the widget.
        tellPartyBoxEvent(o, e, [this](Party p) { return box(p); });
        return FakeDocumentWindow::eventFilter(o, e);
    }

private:
    QComboBox* box(Party p) const {
        return p == Party::Customer ? zakaz : p == Party::Object ? object : podryad;
    }
};
