#include "platform/platform.h"

namespace {
std::optional<bool> forcedAnimation;
bool animationForced = false;
}

namespace Platform {

void forceClientAreaAnimation(std::optional<bool> value)
{
    animationForced = value.has_value();
    forcedAnimation = value;
}

// Implemented per platform.
std::optional<bool> queryClientAreaAnimation();

std::optional<bool> clientAreaAnimation()
{
    if (animationForced)
        return forcedAnimation;
    return queryClientAreaAnimation();
}

} // namespace Platform

bool animationsEnabled()
{
    // Only a successful query that reports "off" turns animations off.
    const std::optional<bool> setting = Platform::clientAreaAnimation();
    return !setting.has_value() || *setting;
}
