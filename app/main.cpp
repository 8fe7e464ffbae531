#include "app/mainwindow.h"
#include "i18n/uilanguage.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Where the window keeps its settings (the registry on Windows).
    QApplication::setOrganizationName(QStringLiteral("Kilnworth"));
    QApplication::setApplicationName(QStringLiteral("Kilnworth"));
    QApplication::setApplicationVersion(QStringLiteral("1.0.0"));
    QApplication::setStyle(QStringLiteral("Fusion"));
    // From the program's resources: an icon read from the executable's path
    // has no pixmaps on Windows, and the tray and notifications show it too.
    QIcon icon;
    for (int size : { 16, 20, 24, 32, 48, 64, 256 })
        icon.addFile(QStringLiteral(":/icons/kilnworth-%1.png").arg(size), QSize(size, size));
    QApplication::setWindowIcon(icon);
    UiLanguage::apply();

    MainWindow window;
    window.show();
    return app.exec();
}
