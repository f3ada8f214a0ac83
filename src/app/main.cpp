#include <QApplication>
#include <QLabel>

// Until the application shell lands: a plain window so the run command shows something.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("QUAV Vigilex"));
    QLabel window(QStringLiteral("QUAV Vigilex"));
    window.setObjectName(QStringLiteral("main"));
    window.resize(900, 600);
    window.show();
    return app.exec();
}
