#pragma once
#include <QString>
#include <stdexcept>

namespace vort {

// A failure that carries the Russian text shown to the user and the caption of its box.
class AppError : public std::runtime_error {
public:
    explicit AppError(const QString& message, const QString& caption = QStringLiteral("Ошибка"))
        : std::runtime_error(message.toStdString()), message_(message), caption_(caption) {}
    const QString& message() const { return message_; }
    const QString& caption() const { return caption_; }

private:
    QString message_;
    QString caption_;
};

} // namespace vort
