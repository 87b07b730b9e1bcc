#include "app/jolking_dorvel.h"
#include "base/failure.h"
#include "windows/child_windows.h"

#include "settings/settings_file.h"
#include "settings/settings_save.h"
#include "settings/typed_integer.h"
#include <QMainWindow>

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString save_failure_message(const QString &reason)
{
    return reason
        + QStringLiteral(".\n\nThe new intervals are in use now, but they could not be kept: "
                         "the next start will not have them.");
}

} // namespace

void JolkingDorvel::load_settings()
{
    // Both values are taken from one complete read, so either both change or neither does.
    // A user who has never saved gets the file shipped beside the program, if any.
    const DataPlaces &places = services.places;
    const bool use_shipped
        = !places.shipped_settings.isEmpty() && !QFileInfo::exists(places.settings_file);
    QString problem;
    const auto settings = read_settings_file(
        use_shipped ? places.shipped_settings : places.settings_file, &problem);
    if (!problem.isEmpty())
        report_file_problem(problem);
    if (!settings)
        return;
    if (settings->min_interval)
        min_interval = *settings->min_interval;
    if (settings->max_interval)
        max_interval = *settings->max_interval;
}

void JolkingDorvel::save_settings()
{
    write_settings_file(services.places.settings_file, min_interval, max_interval);
}

void JolkingDorvel::show_settings_window()
{
    if (raise_open_window(root, QStringLiteral("Settings")) != nullptr)
        return;
    QWidget *window = new_child_window(root, QStringLiteral("Settings"), { 300, 200 });
    place_beside_parent(window);
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const auto add = [layout](QWidget *widget) {
        layout->addWidget(widget, 0, Qt::AlignHCenter);
        return widget;
    };
    // Each label names its entry for screen readers.
    auto *min_label = new QLabel(QStringLiteral("Minimum Interval (seconds):"));
    auto *min_entry = new QLineEdit(QString::number(min_interval.load()));
    min_label->setBuddy(min_entry);
    add(min_label);
    add(min_entry);
    auto *max_label = new QLabel(QStringLiteral("Maximum Interval (seconds):"));
    auto *max_entry = new QLineEdit(QString::number(max_interval.load()));
    max_label->setBuddy(max_entry);
    add(max_label);
    add(max_entry);
    layout->addSpacing(5);
    auto *save_button = new QPushButton(QStringLiteral("Save"));
    add(save_button);
    layout->addSpacing(5);
    auto *close_button = new QPushButton(QStringLiteral("Close"));
    add(close_button);
    layout->addStretch();

    const auto save = [this, window, min_entry, max_entry] {
        // The minimum takes effect as soon as it parses, before the maximum is looked at.
        const auto minimum = parse_typed_integer(min_entry->text());
        if (minimum) {
            min_interval = *minimum;
            if (const auto maximum = parse_typed_integer(max_entry->text())) {
                max_interval = *maximum;
                // From now on the next phrase comes within the new intervals, whether or not
                // they can be kept.
                wake_chatter();
                try {
                    save_settings();
                } catch (const std::exception &failure) {
                    // The window stays open with what was typed, so it can be saved again.
                    QMessageBox::critical(window, QStringLiteral("Error"),
                        save_failure_message(QString::fromUtf8(failure.what())));
                    return;
                }
                window->close();
                return;
            }
        }
        QMessageBox::critical(
            window, QStringLiteral("Error"), QStringLiteral("Enter valid integers"));
    };
    QObject::connect(
        save_button, &QPushButton::clicked, window, [save] { guarded("Settings: Save", save); });
    QObject::connect(close_button, &QPushButton::clicked, window, &QWidget::close);
    window->show();
}
