#pragma once
#include "parties/PartyStore.h"

#include <QString>
#include <exception>
#include <QStringList>
#include <functional>
#include <optional>

class IDocumentWindow;
class QWidget;
class TModuleSQL;
struct TMainState;

namespace vort {
class IMessageService;
}

namespace vort::parties {

// Shows a failure of a party operation with its own Russian text when it carries one.
void reportError(vort::IMessageService& msg, const std::exception& e);

// Names a control, so that tests and the main window's hooks find it.
template <class W>
W* named(W* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// Text input boxes ("Новый заказчик" / "Добавить заказчика"); the program asks with a dialog,
// tests answer from a queue. nullopt is Cancel.
class IInputService {
public:
    virtual ~IInputService() = default;
    virtual std::optional<QString> input(QWidget* parent, const QString& caption, const QString& prompt,
                                         const QString& value) = 0;
};

class DialogInput : public IInputService {
public:
    std::optional<QString> input(QWidget* parent, const QString& caption, const QString& prompt,
                                 const QString& value) override;
};

class ScriptedInput : public IInputService {
public:
    struct Asked {
        QString caption, prompt, value;
    };
    std::optional<QString> input(QWidget*, const QString& caption, const QString& prompt,
                                 const QString& value) override {
        asked.push_back({caption, prompt, value});
        if (answers.isEmpty())
            return acceptProposed ? std::optional<QString>(value) : std::nullopt;
        return answers.takeFirst();
    }
    QList<std::optional<QString>> answers;
    bool acceptProposed = false;  // with no answer queued: OK on the value the program proposed
    QList<Asked> asked;
};

// What the party windows share: the bases, the main window's state, the services and the document
// window whose party boxes they fill (null where there is no main window).
struct TPartyEnv {
    TModuleSQL& m;
    TMainState& state;
    vort::IMessageService& msg;
    IInputService& input;
    IDocumentWindow* doc = nullptr;

    // ReadCustomerAndObject into the main window's boxes (their texts kept).
    void WriteCustomerAndObject();
    // WriteContractorBox: the main window's contractor items (left alone when there is none).
    void WriteContractorBox();
    // Settings of section View, failures ignored.
    bool readView(const QString& key, bool def = false) const;
    void writeView(const QString& key, bool value) const;
};

} // namespace vort::parties
