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

QString elevatedCmdParameters(const QString &autorunPath, const RunEnvironment &environment)
{
    // /d: no AutoRun command from the registry runs, elevated, before the
    // script (one that switches the code page would garble its log).
    if (environment.isEmpty())
        return QStringLiteral("/d /c \"\"%1\"\"").arg(autorunPath);
    // Not starting with a quote, the line is taken as it stands: each set
    // command, then the quoted script.
    QString line = QStringLiteral("/d /c ");
    for (const auto &variable : environment)
        line += QStringLiteral("set \"%1=%2\"&").arg(QString::fromLatin1(variable.first),
                                                      QString::fromLatin1(variable.second));
    return line + QStringLiteral("\"%1\"").arg(autorunPath);
}

} // namespace Platform

bool animationsEnabled()
{
    // Only a successful query that reports "off" turns animations off.
    const std::optional<bool> setting = Platform::clientAreaAnimation();
    return !setting.has_value() || *setting;
}
