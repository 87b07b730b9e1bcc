// The floor the program's start-up, memory and idle figures are compared with: a plain window
// of Dorvel's size holding the same nine images, one label each, decoded once, and nothing
// else (no menu bar, no bubble, no phrases, no settings, no tasks). Like the program it shows
// two layers, the face and a mouth, and keeps the other images in hidden labels.
//
// With --menu-bar it also gets Dorvel's three menus, titled "Jolking Dorvel floor with menus":
// a reference that shows what the first text on screen costs (the font stack), not a floor.

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPixmap>
#include <QWidget>

#include <cstdio>
#include <cstring>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const bool menus = argc > 1 && std::strcmp(argv[1], "--menu-bar") == 0;
    const QDir images(QCoreApplication::applicationDirPath() + QStringLiteral("/Dorvels"));
    const char *const files[] = { "0.png", "mm.png", "uh.png", "oo.png", "ee.png", "ah.png",
        "Sleeping_1.png", "Sleeping_2.png", "Sleeping_3.png" };

    // Made on the heap and never freed: the program ends with the event loop.
    QWidget *window = nullptr;
    QWidget *content = nullptr;
    if (menus) {
        auto *main_window = new QMainWindow;
        content = new QWidget;
        main_window->setCentralWidget(content);
        auto *bar = new QMenuBar;
        bar->addMenu(QStringLiteral("Jolking Dorvel"))->addAction(QStringLiteral("Quit"));
        bar->addMenu(QStringLiteral("File"))->addAction(QStringLiteral("History"));
        bar->addMenu(QStringLiteral("Special"))->addAction(QStringLiteral("Jolk Now"));
        main_window->setMenuBar(bar);
        window = main_window;
    } else {
        window = content = new QWidget;
    }
    window->setWindowTitle(menus ? QStringLiteral("Jolking Dorvel floor with menus")
                                 : QStringLiteral("Jolking Dorvel floor"));
    content->setFixedSize(250, 200);
    int shown = 0;
    for (const char *file : files) {
        const QPixmap image(images.filePath(QString::fromLatin1(file)));
        if (image.isNull()) {
            std::fprintf(stderr, "floor: cannot read %s\n", file);
            return 1;
        }
        auto *label = new QLabel(content);
        label->setPixmap(image);
        label->setGeometry(-200, -100, image.width(), image.height());
        label->setVisible(shown++ < 2);
    }
    window->show();
    return QApplication::exec();
}
