#ifndef KILNWORTH_DRIVETYPE_H
#define KILNWORTH_DRIVETYPE_H

#include <QString>

namespace Platform {

// Whether path lies on a mapped network drive ("Z:" bound to a share). A
// mapped drive belongs to the logon session that mapped it: an elevated
// process does not see it. False where the platform has no drive letters.
bool onNetworkDrive(const QString &path);

} // namespace Platform

#endif
