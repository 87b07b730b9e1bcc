#include "app/jolking_dorvel.h"
#include "base/failure.h"
#include "base/regular_file.h"
#include "settings/settings_file.h"
#include "windows/child_windows.h"

#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>

void JolkingDorvel::load_settings()
{
    // Both values are taken from one complete read, so either both change or neither does.
    const DataPlaces &places = services.places;
    QString problem;
    const auto settings = read_settings_file(
        own_or_shipped(places.settings_file, places.shipped_settings), &problem);
    if (!problem.isEmpty())
        report_file_problem(problem);
    if (settings) {
        min_interval = settings->min_interval.value_or(min_interval);
        max_interval = settings->max_interval.value_or(max_interval);
    }
}

void JolkingDorvel::save_settings()
{
    write_settings_file(services.places.settings_file, min_interval, max_interval);
}

void JolkingDorvel::show_settings_window()
{
    QWidget *window = new_child_window(root, QStringLiteral("Settings"), { 300, 200 });
    if (window == nullptr)
        return;
    // Each label names its entry for screen readers.
    const auto add_entry = [window](const QString &label, qint64 value) {
        QLabel *name = add_centred(window, new QLabel(label));
        QLineEdit *entry = add_centred(window, new QLineEdit(QString::number(value)));
        name->setBuddy(entry);
        return entry;
    };
    QLineEdit *min_entry = add_entry(QStringLiteral("Minimum Interval (seconds):"), min_interval);
    QLineEdit *max_entry = add_entry(QStringLiteral("Maximum Interval (seconds):"), max_interval);
    QPushButton *save_button = add_centred(window, new QPushButton(QStringLiteral("Save")), 5);
    QPushButton *close_button = add_centred(window, new QPushButton(QStringLiteral("Close")));
    static_cast<QBoxLayout *>(window->layout())->addStretch();

    const auto save = [this, window, min_entry, max_entry] {
        // The minimum takes effect as soon as it parses, before the maximum is looked at.
        const auto minimum = parse_typed_integer(min_entry->text());
        if (minimum)
            min_interval = *minimum;
        const auto maximum = minimum ? parse_typed_integer(max_entry->text()) : std::nullopt;
        if (!maximum) {
            QMessageBox::critical(
                window, QStringLiteral("Error"), QStringLiteral("Enter valid integers"));
            return;
        }
        max_interval = *maximum;
        // The next phrase comes within the new intervals, whether or not they can be kept.
        wake_chatter();
        try {
            save_settings();
        } catch (const std::exception &failure) {
            // The window stays open with what was typed, so it can be saved again.
            QMessageBox::critical(window, QStringLiteral("Error"),
                QString::fromUtf8(failure.what())
                    + QStringLiteral(".\n\nThe new intervals are in use now, but they could not "
                                     "be kept: the next start will not have them."));
            return;
        }
        window->close();
    };
    QObject::connect(
        save_button, &QPushButton::clicked, window, [save] { guarded("Settings: Save", save); });
    QObject::connect(close_button, &QPushButton::clicked, window, &QWidget::close);
    window->show();
}
