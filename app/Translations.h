#pragma once

class QCoreApplication;

// Russian texts for Qt's own dialogs and buttons (file dialogs, context menus), from the
// Qt translation files installed with the system. Returns false when none could be loaded;
// the program then runs with Qt's English texts in those dialogs.
bool installQtTranslations(QCoreApplication& app);

// The program speaks Russian whatever the system locale is: Russian (Russia) becomes the default
// locale of every widget made afterwards (dates, month and day names, calendars, decimal comma),
// and Qt's own texts are translated. Returns what installQtTranslations returns.
bool installRussianLocale(QCoreApplication& app);
