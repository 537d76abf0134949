#pragma once
#include <QIcon>
#include <QString>

class QObject;

// The program's icons: a freedesktop icon theme built into the resources, so that the tool
// buttons and menus look the same on every desktop and need no theme installed.
namespace vort::icons {

// Makes the built-in theme the one QIcon::fromTheme reads; the desktop's theme stays the fallback
// for names the built-in one lacks. Safe to call more than once.
void install();

// The icon standing for a command of the program by its object name ("spdSave" -> the
// "document-save" icon); null when the command has none.
QString iconNameFor(const QString& objectName);
QIcon iconFor(const QString& objectName);

// Gives every action and tool button below `root` whose object name stands for a command its icon;
// a tool button keeps its text as the tooltip. Returns how many got one.
int apply(QObject* root);

} // namespace vort::icons
