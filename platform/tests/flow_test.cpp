// A row of tool buttons in the flow layout: one line when there is room, more lines when the
// width runs out, never wider than its widest button.
#include "platform/ui/FlowLayout.h"

#include <QApplication>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

TEST(FlowLayout, WrapsInsteadOfWidening)
{
    QWidget top;
    auto* v = new QVBoxLayout(&top);
    v->setContentsMargins(10, 10, 10, 10);
    auto* row = new QWidget;
    auto* flow = new vort::ui::FlowLayout(row, 2);
    QList<QToolButton*> buttons;
    for (const char* t : {"Редактировать список", "Импорт из файлов Excel", "Отправить список в Excel", "Поиск"}) {
        auto* b = new QToolButton;
        b->setText(QString::fromUtf8(t));
        flow->addWidget(b);
        buttons << b;
    }
    // Sits between two visible buttons but is left out of `buttons`, so the expected widths and
    // line counts hold only if a hidden item takes neither width nor a gap.
    auto* hidden = new QToolButton;
    hidden->setText(QStringLiteral("Скрытая"));
    flow->insertWidget(1, hidden);
    hidden->hide();
    v->addWidget(row);
    // The stretch takes the spare part of the 400 px height; without it the row could be made
    // taller than its lines.
    v->addStretch(1);

    int widest = 0, all = 0;
    for (QToolButton* b : buttons) {
        widest = std::max(widest, b->sizeHint().width());
        all += b->sizeHint().width();
    }
    EXPECT_EQ(row->minimumSizeHint().width(), widest);
    // Four buttons have three gaps of 2, so one line needs all + 6.
    EXPECT_EQ(flow->sizeHint().width(), all + 2 * (int(buttons.size()) - 1));

    struct Case {
        int width;
        int lines;
    };
    const int h = buttons[0]->sizeHint().height();
    // The side margins take 20: all + 60 leaves all + 40, enough for one line, while widest + 30
    // leaves widest + 10, where each button should get its own line.
    for (const Case& c : {Case{all + 60, 1}, Case{widest + 30, int(buttons.size())}}) {
        SCOPED_TRACE(c.width);
        top.resize(c.width, 400);
        top.show();
        QCoreApplication::processEvents();
        // Four lines give 4 * h + 6.
        EXPECT_EQ(row->height(), c.lines * h + (c.lines - 1) * 2);
        for (QToolButton* b : buttons) {
            EXPECT_TRUE(row->rect().contains(b->geometry())) << b->text().toStdString();
            EXPECT_GE(b->width(), b->sizeHint().width());
        }
    }
}
