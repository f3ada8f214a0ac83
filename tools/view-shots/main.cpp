// view-shots <view-name> <out.png> [--dark] [--theme-icons] [--width <px>]
// view-shots --list
//
// Renders one console view, filled with fixture data, to a PNG: offscreen (QT_QPA_PLATFORM=offscreen)
// or under Xvfb. Fixture data lives in memory only; nothing of the user's settings is read or written.
// Each console area registers its views in its own file (Areas.h).
#include "Areas.h"
#include "ShotRegistry.h"

#include "console/kit/ConsoleStyle.h"
#include "console/kit/SymbolIcons.h"

#include <QApplication>
#include <QPalette>
#include <QPixmap>
#include <QStyle>
#include <QStyleFactory>
#include <QTextStream>
#include <QWidget>

#include <memory>

using namespace vigilex;

namespace {

// Sets a fixed dark palette for the whole application; roles not set here keep the values of a
// default-constructed QPalette.
void applyDarkPalette()
{
    QPalette p;
    p.setColor(QPalette::Window, QColor(40, 40, 42));
    p.setColor(QPalette::WindowText, QColor(235, 235, 240));
    p.setColor(QPalette::Base, QColor(30, 30, 32));
    p.setColor(QPalette::AlternateBase, QColor(48, 48, 50));
    p.setColor(QPalette::Text, QColor(235, 235, 240));
    p.setColor(QPalette::Button, QColor(58, 58, 60));
    p.setColor(QPalette::ButtonText, QColor(235, 235, 240));
    p.setColor(QPalette::Highlight, QColor(10, 132, 255));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::PlaceholderText, QColor(150, 150, 155));
    // The bevel shades a dark desktop theme gives, so frames and dividers are drawn as there.
    p.setColor(QPalette::Light, QColor(72, 72, 75));
    p.setColor(QPalette::Midlight, QColor(60, 60, 63));
    p.setColor(QPalette::Mid, QColor(34, 34, 36));
    p.setColor(QPalette::Dark, QColor(24, 24, 26));
    p.setColor(QPalette::Shadow, QColor(10, 10, 12));
    QApplication::setPalette(p);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Set before any view is made, so every shot is drawn with ConsoleStyle.
    QApplication::setStyle(new kit::ConsoleStyle);
    QTextStream out(stdout);
    QTextStream err(stderr);

    QStringList args = QApplication::arguments().mid(1);
    bool dark = false;
    bool themeIcons = false;
    int width = 0;
    // Strips the flags wherever they stand and keeps the positional arguments in order; i advances
    // only when nothing was removed. A trailing --width with no value stays in args and fails the
    // count check, and a non-numeric width becomes 0, meaning no override.
    for (int i = 0; i < args.size();) {
        if (args[i] == QLatin1String("--dark")) {
            dark = true;
            args.removeAt(i);
        } else if (args[i] == QLatin1String("--theme-icons")) {
            themeIcons = true;
            args.removeAt(i);
        } else if (args[i] == QLatin1String("--width") && i + 1 < args.size()) {
            width = args[i + 1].toInt();
            args.remove(i, 2);
        } else {
            ++i;
        }
    }
    shots::ShotRegistry registry;
    shots::registerAllShots(registry);
    // Checked after the flags are stripped; names print in map order, each followed by a tab and
    // its description.
    if (args.value(0) == QLatin1String("--list")) {
        for (const auto &[name, shot] : registry.all()) {
            out << name << "\t" << shot.description << "\n";
        }
        return 0;
    }
    // Exactly two positional arguments are required; an unknown name or any other count prints the
    // usage text and exits with 2.
    const shots::Shot *found = args.size() == 2 ? registry.find(args[0]) : nullptr;
    if (!found) {
        err << "usage: view-shots <view-name> <out.png> [--dark] [--theme-icons] [--width <px>]\n"
               "       view-shots --list\n";
        return 2;
    }
    if (dark) {
        applyDarkPalette();
    } else {
        QApplication::setPalette(QApplication::style()->standardPalette());
    }
    kit::setThemeIconsEnabled(themeIcons);

    const shots::Shot &shot = *found;
    // The unique_ptr deletes the view on return, and with it the fixture objects parented to it.
    std::unique_ptr<QWidget> view(shot.make());
    // Keeps a close from deleting the view that the unique_ptr owns.
    view->setAttribute(Qt::WA_DeleteOnClose, false);
    view->setAutoFillBackground(true);
    // An empty shot size falls back to the size hint grown to the minimum size hint; e.g. a hint
    // of 300x200 and a minimum of 320x180 give 320x200.
    QSize size = shot.size.isEmpty() ? view->sizeHint().expandedTo(view->minimumSizeHint()) : shot.size;
    // --width replaces only the width; the height follows heightForWidth when the view has one,
    // otherwise the shot's or hinted height stays.
    if (width > 0) {
        size.setWidth(width);
        if (view->hasHeightForWidth()) {
            size.setHeight(view->heightForWidth(width));
        }
    }
    view->resize(size);
    view->show();
    // Events are processed twice before grab(), so work posted by show() and by the first pass has
    // run.
    QApplication::processEvents();
    QApplication::processEvents();
    const QPixmap picture = view->grab();
    // Saves args[1] as PNG whatever its extension; a failed write exits with 1.
    if (!picture.save(args[1], "PNG")) {
        err << "could not write " << args[1] << "\n";
        return 1;
    }
    out << "wrote " << args[1] << " (" << picture.width() << "x" << picture.height() << ")\n";
    return 0;
}
