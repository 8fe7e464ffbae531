// Without the Windows window manager the native window calls do nothing.
#include "platform/nativewindow.h"

namespace Platform {

bool setupNativeFrame(WId) { return false; }
void applyDarkCaption(WId) { }
void applyPopupAttributes(WId) { }
int resizeBorderThickness() { return 0; }
void leaveMaximizedStyle(WId) { }
qreal windowScale(WId, qreal fallback) { return fallback; }
void writeNormalPlacement(WId, const QRect &) { }

} // namespace Platform
