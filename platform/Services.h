#pragma once
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

namespace vort {

enum class Answer { Yes, No, Cancel, Ok };
enum class Buttons { Ok, YesNo, YesNoCancel, OkCancel };
enum class Icon { Information, Warning, Error, Question };

// Message boxes and questions; the program shows real boxes, tests answer them.
class IMessageService {
public:
    virtual ~IMessageService() = default;
    virtual Answer show(const QString& caption, const QString& text, Icon icon, Buttons buttons) = 0;

    // The answer is dropped here and in the three calls below, since a box with only Ok leaves
    // nothing to decide.
    void info(const QString& text, const QString& caption = QStringLiteral("Информация")) {
        show(caption, text, Icon::Information, Buttons::Ok);
    }
    void message(const QString& text, const QString& caption = QStringLiteral("Сообщение")) {
        show(caption, text, Icon::Information, Buttons::Ok);
    }
    void warning(const QString& text, const QString& caption = QStringLiteral("Предупреждение")) {
        show(caption, text, Icon::Warning, Buttons::Ok);
    }
    void error(const QString& text, const QString& caption = QStringLiteral("Ошибка")) {
        show(caption, text, Icon::Error, Buttons::Ok);
    }
    Answer ask(const QString& caption, const QString& text, Buttons buttons = Buttons::YesNo) {
        return show(caption, text, Icon::Question, buttons);
    }
};

// Shell "open" of files, folders and links.
class IShellService {
public:
    virtual ~IShellService() = default;
    virtual bool open(const QString& pathOrUrl) = 0;
};

class IClock {
public:
    virtual ~IClock() = default;
    virtual QDateTime now() const = 0;
};

class SystemClock : public IClock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

// Test double: records every box and answers from a queue (default answer when empty).
class ScriptedMessages : public IMessageService {
public:
    struct Shown {
        QString caption, text;
        Icon icon;
        Buttons buttons;
    };
    Answer show(const QString& caption, const QString& text, Icon icon, Buttons buttons) override {
        // Recorded before the answer is chosen, so shown holds every box in call order.
        shown.push_back({caption, text, icon, buttons});
        // With Yes and No queued and the default Ok, three calls get Yes, No, Ok. The answer is
        // not matched against the buttons, so a test of a YesNo question should queue its answer
        // or change the default.
        if (!answers.isEmpty())
            return answers.takeFirst();
        return defaultAnswer;
    }
    QList<Answer> answers;
    Answer defaultAnswer = Answer::Ok;
    QList<Shown> shown;
    QString lastText() const { return shown.isEmpty() ? QString() : shown.last().text; }
};

class RecordingShell : public IShellService {
public:
    bool open(const QString& p) override {
        opened << p;
        return true;
    }
    QStringList opened;
};

} // namespace vort
