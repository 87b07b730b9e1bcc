/*
 * Builds the program's three child windows: the history list, the text entry and the about box.
 * Each comes from new_child_window, which returns null after raising a window already open under
 * the same title, so the title acts as the window's key. History differs in that it refreshes the
 * open list before returning. Phrases picked or typed go to say() inside guarded(), and closing a
 * window deletes it with its widgets.
 */
#include "app/jolking_dorvel.h"
#include "base/failure.h"
#include "speech/text_bound.h"
#include "windows/child_windows.h"
#include "windows/window_placement.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPushButton>
#include <QShortcut>

namespace {

// A list that takes only the primary button's double-click for one.
class HistoryList : public QListWidget
{
protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        // Other buttons stop here, so itemDoubleClicked is not emitted for them and no phrase is
        // repeated.
        if (event->button() == Qt::LeftButton)
            QListWidget::mouseDoubleClickEvent(event);
    }
};

// Replaces the rows while keeping the selection on the same entry, even if old entries have
// dropped off the start. With a, b, c shown and c selected (row 2), new lines b, c, d agree after
// one drop, so row 1 is selected.
void fill_history_list(QListWidget *list, const QStringList &lines)
{
    // The old texts and the selected row must be taken before clear(), which deletes the items.
    QStringList before;
    for (int row = 0; row < list->count(); ++row)
        before << list->item(row)->text();
    const QList<QListWidgetItem *> selected = list->selectedItems();
    const int row = selected.isEmpty() ? -1 : list->row(selected.first());
    list->clear();
    list->addItems(lines);
    // A result of -1 means nothing was selected or the entry is gone; the list is then left
    // without a selection.
    if (const int kept = row_after_reread(before, row, lines); kept >= 0)
        list->setCurrentRow(kept);
}

} // namespace

void JolkingDorvel::show_history()
{
    // Chosen again while open, it is brought forward with the history as it is now.
    if (QWidget *open = raise_open_window(root, QStringLiteral("History"))) {
        if (auto *list = open->findChild<QListWidget *>())
            fill_history_list(list, history());
        return;
    }
    // Not null here, since the lookup above has just found no open window with this title.
    QWidget *window = new_child_window(root, QStringLiteral("History"), { 400, 300 });
    auto *list = new HistoryList;
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setTextElideMode(Qt::ElideNone);
    fill_history_list(list, history());
    // The layout makes the window the list's parent, so the list is freed with it and findChild
    // can find it later.
    window->layout()->addWidget(list);

    const auto repeat_phrase = [this, list] {
        guarded("History: repeat", [&] {
            const QList<QListWidgetItem *> selected = list->selectedItems();
            if (!selected.isEmpty())
                say(selected.first()->text());
        });
    };
    QObject::connect(list, &QListWidget::itemDoubleClicked, window, repeat_phrase);
    auto *shortcut = new QShortcut(list);
    shortcut->setKeys({ QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter) });
    // Return and Enter act only while the list itself has the focus.
    shortcut->setContext(Qt::WidgetShortcut);
    QObject::connect(shortcut, &QShortcut::activated, window, repeat_phrase);
    window->show();
}

void JolkingDorvel::speak_text_window()
{
    QWidget *window = new_child_window(root, QStringLiteral("Speak Text"), { 300, 140 });
    if (window == nullptr)
        return;
    window->setFixedSize(300, 140);
    add_centred(window, new QLabel(QStringLiteral("Enter text:")), 5);
    auto *entry = add_centred(window, new QLineEdit, 10);
    entry->setMaxLength(int(MAX_TEXT_LENGTH));
    const QString limit = QStringLiteral("Up to %1 characters").arg(MAX_TEXT_LENGTH);
    entry->setPlaceholderText(limit);
    entry->setToolTip(limit);
    // Forty characters wide, as far as the 300-pixel window allows.
    const int frame = entry->sizeHint().width() - entry->fontMetrics().horizontalAdvance(u'x') * 17;
    // The size hint holds 17 widths of "x", so what remains is the frame. With digits 8 pixels
    // wide and a frame of 10, 330 is cut to 280; with digits of 6, 250 stands.
    entry->setFixedWidth(std::min(entry->fontMetrics().horizontalAdvance(u'0') * 40 + frame, 280));
    auto *say_button = add_centred(window, new QPushButton(QStringLiteral("Say It")), 5);
    static_cast<QBoxLayout *>(window->layout())->addStretch();

    // The text is read at each activation, and the window stays open for another phrase.
    const auto say_entry = [this, entry] { guarded("Speak Text", [&] { say(entry->text()); }); };
    QObject::connect(entry, &QLineEdit::returnPressed, window, say_entry);
    QObject::connect(say_button, &QPushButton::clicked, window, say_entry);
    // The entry waits to be clicked into: the window itself holds the focus when it opens.
    window->setFocusPolicy(Qt::StrongFocus);
    window->setFocus();
    window->show();
}

void JolkingDorvel::show_about()
{
    QWidget *window = new_child_window(root, QStringLiteral("About Dorvel"), { 300, 180 });
    if (window == nullptr)
        return;
    auto *heading = add_centred(window, new QLabel(QStringLiteral("Jolking Dorvel v1.0")), 5);
    heading->setFont(QFont(QStringLiteral("Arial"), 16, QFont::Bold));
    for (const char *line : { "Made by the Jolking Dorvel team",
             "Voice by your computer's speech synthesiser", "All rights reserved", "2026" })
        add_centred(window, new QLabel(QString::fromUtf8(line)));
    auto *close_button = add_centred(window, new QPushButton(QStringLiteral("Close")), 10);
    QObject::connect(close_button, &QPushButton::clicked, window, &QWidget::close);
    // The stretch takes the spare height, keeping the widgets together at the top.
    static_cast<QBoxLayout *>(window->layout())->addStretch();
    window->show();
}
