#include "platform/platform.h"

namespace {
std::optional<bool> forcedAnimation;
bool animationForced = false;
std::optional<QVariant> forcedAccent;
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

void forceAccentColorValue(std::optional<QVariant> value)
{
    forcedAccent = std::move(value);
}

// Implemented per platform.
QVariant queryAccentColorValue();

QVariant accentColorValue()
{
    return forcedAccent ? *forcedAccent : queryAccentColorValue();
}

} // namespace Platform

bool animationsEnabled()
{
    // Only a successful query that reports "off" turns animations off.
    const std::optional<bool> setting = Platform::clientAreaAnimation();
    return !setting.has_value() || *setting;
}
