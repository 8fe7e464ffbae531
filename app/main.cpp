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
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/kilnworth.png")));
    UiLanguage::apply();

    MainWindow window;
    window.show();
    return app.exec();
}
