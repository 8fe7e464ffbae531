#include "platform/drivetype.h"

namespace Platform {

bool onNetworkDrive(const QString &)
{
    return false; // no drive letters; a network mount is an ordinary folder here
}

} // namespace Platform
