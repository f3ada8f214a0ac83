// view-shots <view-name> <out.png> [--dark] [--theme-icons] [--width <px>]
// view-shots --list
//
// Renders one console view, filled with fixture data, to a PNG: offscreen (QT_QPA_PLATFORM=offscreen)
// or under Xvfb. Fixture data lives in memory only; nothing of the user's settings is read or written.
#include "console/kit/SymbolIcons.h"
#include "console/kit/SymbolLabel.h"
#include "console/kit/TextStyles.h"

#include <QApplication>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPixmap>
#include <QStyle>
#include <QStyleFactory>
#include <QTextStream>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>
#include <map>
#include <memory>

using namespace vigilex;

namespace {

struct Shot
{
    QString description;
    std::function<QWidget *()> make;
};

QWidget *symbolSheet()
{
    auto *sheet = new QWidget;
    auto *grid = new QGridLayout(sheet);
    grid->setSpacing(6);
    const QStringList names = kit::symbolNames();
    const QList<QColor> colours{QColor(), kit::systemBlue(), kit::systemGreen(), kit::systemOrange(), kit::systemRed()};
    constexpr int kColumns = 4;
    for (int i = 0; i < names.size(); ++i) {
        auto *cell = new QWidget;
        auto *row = new QHBoxLayout(cell);
        row->setContentsMargins(2, 2, 2, 2);
        row->addWidget(new kit::SymbolLabel(names[i], colours[i % colours.size()], 22));
        auto *label = new QLabel(names[i]);
        label->setFont(kit::textFont(kit::TextStyle::caption));
        row->addWidget(label, 1);
        grid->addWidget(cell, i / kColumns, i % kColumns);
    }
    return sheet;
}

// The symbols of the tray and the credential views, large enough to judge their drawing.
QWidget *largeSymbolSheet()
{
    auto *sheet = new QWidget;
    auto *grid = new QGridLayout(sheet);
    const QStringList names{"shield.checkered", "exclamationmark.triangle.fill", "checkmark.circle.fill",
                            "xmark.circle.fill", "clock.fill", "clock.badge.exclamationmark.fill",
                            "exclamationmark.circle.fill", "nosign", "questionmark.circle.fill", "arrow.clockwise",
                            "folder.badge.questionmark", "doc.badge.plus", "circle", "circle.inset.filled", "pencil",
                            "trash", "desktopcomputer", "bell", "gearshape", "arrow.triangle.2.circlepath"};
    constexpr int kColumns = 5;
    for (int i = 0; i < names.size(); ++i) {
        auto *cell = new QVBoxLayout;
        cell->addWidget(new kit::SymbolLabel(names[i], QColor(), 60), 0, Qt::AlignHCenter);
        auto *label = new QLabel(names[i]);
        label->setFont(kit::textFont(kit::TextStyle::caption));
        cell->addWidget(label, 0, Qt::AlignHCenter);
        grid->addLayout(cell, i / kColumns, i % kColumns);
    }
    return sheet;
}

std::map<QString, Shot> &shots()
{
    static std::map<QString, Shot> all = {
        {QStringLiteral("symbols"), {QStringLiteral("every symbol of the icon table"), symbolSheet}},
        {QStringLiteral("symbols-large"), {QStringLiteral("the tray's and credential views' symbols, large"), largeSymbolSheet}},
    };
    return all;
}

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
    QApplication::setPalette(p);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QTextStream out(stdout);
    QTextStream err(stderr);

    QStringList args = QApplication::arguments().mid(1);
    bool dark = false;
    bool themeIcons = false;
    int width = 0;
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
    if (args.value(0) == QLatin1String("--list")) {
        for (const auto &[name, shot] : shots()) {
            out << name << "\t" << shot.description << "\n";
        }
        return 0;
    }
    if (args.size() != 2 || !shots().count(args[0])) {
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

    std::unique_ptr<QWidget> view(shots().at(args[0]).make());
    view->setAttribute(Qt::WA_DontShowOnScreen, false);
    view->setAutoFillBackground(true);
    QSize size = view->sizeHint().expandedTo(view->minimumSizeHint());
    if (width > 0) {
        size.setWidth(width);
        if (view->hasHeightForWidth()) {
            size.setHeight(view->heightForWidth(width));
        }
    }
    view->resize(size);
    view->show();
    QApplication::processEvents();
    QApplication::processEvents();
    const QPixmap picture = view->grab();
    if (!picture.save(args[1], "PNG")) {
        err << "could not write " << args[1] << "\n";
        return 1;
    }
    out << "wrote " << args[1] << " (" << picture.width() << "x" << picture.height() << ")\n";
    return 0;
}
