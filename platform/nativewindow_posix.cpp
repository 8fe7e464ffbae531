// Without the Windows window manager the native window calls do nothing.
#include "platform/nativewindow.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace Platform {

bool setupNativeFrame(WId) { return false; }
void applyDarkCaption(WId) { }
void applyPopupAttributes(WId) { }
int resizeBorderThickness() { return 0; }
void leaveMaximizedStyle(WId) { }
qreal windowScale(WId, qreal fallback) { return fallback; }
void writeNormalPlacement(WId, const QRect &) { }

bool showInFolder(const QString &filePath)
{
    // No common way to select a file across Linux file managers: the folder.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(filePath).absolutePath()));
}

void setTaskbarProgress(WId, TaskbarState, qint64, qint64) { }
void flashWindow(WId) { }

} // namespace Platform
