/*
 * Turns a subject into a usable file name, builds the quoted text of a reply, writes chosen
 * attachments to a folder and holds a fixed list of greetings. Saving cleans and fits each
 * attachment's name, asks for a numbered variant when the name is empty or already used, and
 * commits the file before turning to the next one. That order matters, because the numbering looks
 * at the files on disk. Failures are collected in the result, so one attachment that cannot be
 * written does not stop the rest.
 */
#include "online/mail/MessageFile.h"
#include "online/mail/AttachmentFiles.h"
#include "online/mail/MailSession.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>

namespace vort::mail {

QString ProposedMessageFileName(const QString& subject, const QDateTime& now)
{
    QString s = subject.trimmed();
    // A blank subject gives a time stamp of 14 digits, exact to the second.
    if (s.isEmpty())
        return now.toString(QStringLiteral("yyyyMMddHHmmss"));
    // These characters, which Windows forbids in file names, become back-quotes, and the colon
    // becomes a blank: "Re: a/b" turns into "Re", two blanks and "a`b".
    for (QChar c : {u'\\', u'/', u'"', u'|', u'*', u'?', u'<', u'>'})
        s.replace(c, u'`');
    s.replace(u':', u' ');
    s.remove(u'%');
    // Line breaks and other control characters cannot stand in a file name either.
    for (QChar& c : s)
        if (c.unicode() < 0x20)
            c = u' ';
    // Room is left for the ".eml" the dialog adds.
    return FitNameBase(s, QStringLiteral(".eml")).trimmed();
}

QString ReplyQuote(const MessageRow& row, const MimeView& view)
{
    // The address stands in for a sender without a display name.
    const QString who = row.namefrom.isEmpty() ? row.emailfrom : row.namefrom;
    return row.date + QStringLiteral(", ") + who + QStringLiteral(" пишет:\n---\n\n") + view.bodyText().trimmed();
}

QString UniqueFileName(const QString& folder, const QString& name)
{
    // Only the last dot starts the extension: "a.tar.gz" splits into "a.tar" and ".gz", while
    // ".dat" has an empty base and leads to "(1).dat".
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString base = dot >= 0 ? name.left(dot) : name;
    const QString ext = dot >= 0 ? name.mid(dot) : QString();
    const QDir dir(folder);
    // Numbering starts at 1 and the plain name is never tried, so this is for callers that already
    // know the name is taken or missing.
    for (int n = 1;; ++n) {
        const QString tail = u'(' + QString::number(n) + u')' + ext;
        const QString candidate = FitNameBase(base, tail) + tail;
        if (!QFileInfo::exists(dir.filePath(candidate)))
            return candidate;
    }
}

// Three attachments named "image.jpg", saved to an empty folder, become "image.jpg",
// "image(1).jpg" and "image(2).jpg".
SavedAttachments SaveAttachmentsTo(const QString& folder, const MimeView& view, const QList<int>& which)
{
    SavedAttachments out;
    QSet<QString> names;  // taken by this save
    for (int i : which) {
        // An index outside the list is skipped and appears in neither result list.
        if (i < 0 || size_t(i) >= view.attachments.size())
            continue;
        const MimeAttachment& a = view.attachments[size_t(i)];
        QString name = FitFileName(CleanAttachmentName(a.rawName));
        // Only names written by this save count as taken; an older file of the same name in the
        // folder is replaced.
        if (name.isEmpty())
            name = UniqueFileName(folder, QStringLiteral(".dat"));
        else if (names.contains(name))
            name = UniqueFileName(folder, name);  // phones send every photo as "image.jpg"
        const QString path = AttachmentPathIn(folder, name);
        QSaveFile f(path);
        // QSaveFile writes to a temporary file and replaces the target only in commit(), so a
        // failed write leaves no partial file under the final name. The empty path is tested
        // first, which keeps open() from being called without a target.
        if (path.isEmpty() || !f.open(QIODevice::WriteOnly) || f.write(a.data) != a.data.size() || !f.commit()) {
            out.failed << (path.isEmpty() ? QDir(folder).filePath(name) : path);
            continue;
        }
        names.insert(QFileInfo(path).fileName());
        out.written << path;
    }
    return out;
}

const QStringList& MailWishes()
{
    // Built once, on the first call, and kept until the program ends, so callers may hold on to
    // the returned reference.
    static const QStringList wishes = [] {
        static const char* const w[] = {
            "Безоблачного счастья!", "Крепкого здоровья!", "Понимания и тепла!", "Ясной улыбки!", "Светлой судьбы!",
            "Свежего ветра!", "Славы и признания!", "Фантастического везения!", "Доброты и нежности!",
            "Хрустальных надежд!", "Уверенности в себе!", "Отличного настроения!", "Тёплого отношения окружающих!",
            "Больших успехов!", "Оптимизма!", "Внимания и заботы!", "Увлекательной жизни!", "Приятных открытий!",
            "Замечательных друзей!", "Исполнения желаний!", "Вечной молодости!", "Чуткости!",
            "Побольше свободного времени!", "Волшебных рассветов!", "Прекрасных встреч!", "Веры в хорошее!",
            "Комфорта и уюта!", "Сияющего солнца!", "Максимум позитива!", "Нескучной повседневности!",
            "Интересных идей!", "Чувства полёта!", "Увлекательных воспоминаний!", "Радужной мечты!",
            "Подарков+ и побольше!", "Красивых чувств!", "Ярких ощущений!", "Интересных бесед!",
            "Приятных людей рядом!", "Понимания и поддержки!", "Удачи во всех начинаниях!",
            "Лёгкого отношения к жизни!", "Потрясающих сюрпризов!", "Восхитительных закатов!",
            "Превосходных новостей!", "Кругосветных путешествий!", "Процветания!", "Дома, где любят и ждут!",
            "Чувства юмора!", "Красивых минут!", "Добрых слов!", "Благополучия!", "Бескорыстной дружбы!",
            "Вдохновения!", "Бодрости духа!", "Стабильности!", "Творчества и созидания!",
            "Много поводов отлично повеселиться!", "Важных и желанных событий!", "Жизнелюбия!", "Любви!",
            "Крепкого здоровья!", "Исполнения всех желаний!", "Хорошего настроения!", "Душевного спокойствия!",
            "Благополучия во всем!", "Процветания!", "Успехов в работе!", "Радостей жизни!", "Настоящих друзей!",
            "Сказочных мгновений!", "Свершений!", "Возможности почаще расслабиться!",
            "Понимания своей уникальности!", "Дерзких планов!", "Отличной формы!", "Активных и насыщенных дней!",
            "Цветущих садов и пения птиц!", "Только счастливых случаев!", "Мудрости и опыта!", "Душевной красоты!",
            "Столько денег, сколько захочется!", "Чистого неба!", "Улыбок Фортуны!", "Огонька и задора!",
            "Увлекательного общения!", "Хороших фильмов и книг!", "Превосходного самочувствия!",
            "Настойчивости и упорства!", "Желания идти вперёд!", "Ласковой песни прибоя!", "Уважения!",
            "Всего наилучшего - и по высшему классу!", "Фейерверка эмоций!", "Весёлых и вкусных пиров!",
            "Бесценного вкуса жизни!", "Ласки и заботы!", "Широких возможностей!", "Долголетия!",
            "Прекрасного праздника!",
        };
        QStringList out;
        for (const char* s : w)
            out << QString::fromUtf8(s);
        return out;
    }();
    return wishes;
}

} // namespace vort::mail
