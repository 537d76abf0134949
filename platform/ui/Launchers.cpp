/*
 * Opens the program's secondary windows from a fixed table instead of separate code for each
 * command. runLauncher() looks a command up with findLauncher(), turns its row into host options,
 * lets the caller's caption and client size replace the row's, and hands everything to
 * launchInHost(). The content comes from the caller's makeFrame; the table holds only the host's
 * name, caption and size rules.
 */
#include "platform/ui/Launchers.h"

#include "platform/ui/Dynamic_Form_f.h"

const QList<LauncherInfo>& launcherTable() {
    // Fields go by position: command, host name, caption, resizable, extra, fixedClient. Those
    // left out keep their defaults, not resizable and with invalid sizes, so a row that sets only
    // fixedClient needs {} in the place of extra. Host names may repeat: "MHistoryVer" and
    // "MViewInfo" both open "News". The latter has no caption of its own, so its title has to come
    // through captionOverride.
    static const QList<LauncherInfo> table = {
        {QStringLiteral("spdSettengs"), QStringLiteral("Settings"), QStringLiteral("Установки")},
        {QStringLiteral("HelpMenuSmeta"), QStringLiteral("InfoMenuSmeta"), QStringLiteral("Информация")},
        {QStringLiteral("spdAccount"), QStringLiteral("FormFAccount"), QStringLiteral("Счёт"), false, QSize(10, 5)},
        {QStringLiteral("spdContract"), QStringLiteral("FormContract"), QStringLiteral("Договор"), true},
        {QStringLiteral("spdEditorKoef"), QStringLiteral("FormEditKoef"), QStringLiteral("Коэффициенты"), false, {},
         QSize(640, 360)},
        {QStringLiteral("spdDopOptions"), QStringLiteral("Parametrs"), QStringLiteral("Дополнительные данные сметы")},
        {QStringLiteral("spdSummaFit"), QStringLiteral("SummaFit"), QStringLiteral("Корректировка суммы сметы")},
        {QStringLiteral("spdEditAktSmeta"), QStringLiteral("FormEditAktSmeta"),
         QStringLiteral("Редактирование. Замена нименований в шаблонах")},
        {QStringLiteral("spdZakazAndObject"), QStringLiteral("ZakazAndObject"), QStringLiteral("Заказчики и объекты")},
        {QStringLiteral("spdPodryad"), QStringLiteral("FormPodryadList"), QStringLiteral("Данные подрядчика")},
        {QStringLiteral("spdMyDoc"), QStringLiteral("MyDocumentsForm"), QStringLiteral("Мои документы"), true},
        {QStringLiteral("spdKassaBook"), QStringLiteral("FormKassaBook"), QStringLiteral("Касса  ")},
        {QStringLiteral("ToolRasSklad"), QStringLiteral("FormSkladMat"), QStringLiteral("Склад материалов")},
        {QStringLiteral("spdMail"), QStringLiteral("FormEmail"), QStringLiteral("Почта"), true},
        {QStringLiteral("spdServerSave"), QStringLiteral("ServerSmeta"), QStringLiteral("Файлы на сервере Ворт"), true,
         {}, QSize(1000, 640)},
        {QStringLiteral("MHistoryVer"), QStringLiteral("News"), QStringLiteral("История версий"), false, {}, QSize(640, 480)},
        {QStringLiteral("MViewInfo"), QStringLiteral("News"), QString(), false, {}, QSize(640, 480)},
        {QStringLiteral("FExpenseMix"), QStringLiteral("FExpenseMix"), QStringLiteral("Расчёт строительных смесей")},
        {QStringLiteral("ToolCalcRas"), QStringLiteral("Konverter"), QStringLiteral("Пересчитать ")},
        {QStringLiteral("ToolCopyRas"), QStringLiteral("CopyRas"), QStringLiteral("Копирование расценок")},
        {QStringLiteral("ToolEditPrimRas"), QStringLiteral("RedPrimRas"), QStringLiteral("Примечание к расценкам")},
    };
    return table;
}

const LauncherInfo* findLauncher(const QString& command) {
    // The first row with the command wins, so a later duplicate would never be reached. The loop
    // goes by reference because the address of the row is returned; it stays valid since the table
    // is static and const.
    for (const LauncherInfo& s : launcherTable())
        if (s.command == command)
            return &s;
    return nullptr;
}

int runLauncher(QWidget* mainWindow, const QString& command, const std::function<QWidget*(TDynamic_Form*)>& makeFrame,
                vort::IMessageService& messages, const QString& captionOverride, const QSize& clientOverride) {
    const LauncherInfo* s = findLauncher(command);
    // An unknown command gives -1 before makeFrame is used or any host is opened.
    if (!s)
        return -1;
    HostOptions o;
    o.resizable = s->resizable;
    o.extra = s->extra;
    // A default QSize is -1 by -1 and invalid, which means "not given". Without an override
    // "spdEditorKoef" gets 640x360, while a row with no size passes an invalid one on. A size of 0
    // by 0 counts as valid and would replace the row's.
    o.fixedClient = clientOverride.isValid() ? clientOverride : s->fixedClient;
    // The override replaces the whole caption, so a caller that extends the row's text has to pass
    // that text too. An empty override means the row's caption, so it cannot be used to blank a
    // title.
    return launchInHost(mainWindow, s->hostName, captionOverride.isEmpty() ? s->caption : captionOverride, makeFrame,
                        messages, o);
}
