#include "platform/drivetype.h"

#include <qt_windows.h>

#include <string>

namespace Platform {

bool onNetworkDrive(const QString &path)
{
    if (path.size() < 2 || path.at(1) != QLatin1Char(':') || !path.at(0).isLetter())
        return false;
    const std::wstring root = path.left(2).toStdWString() + L"\\";
    return GetDriveTypeW(root.c_str()) == DRIVE_REMOTE;
}

} // namespace Platform
