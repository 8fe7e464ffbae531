#include "platform/platform.h"

#include <QFile>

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

QString keeperNoteName()
{
    return QStringLiteral("uup_keeper.txt");
}

bool readKeeperNote(const QString &workDir, quint32 *pid, ProcessIdentity *identity)
{
    QFile note(workDir + QLatin1Char('/') + keeperNoteName());
    if (!note.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> parts = note.read(256).trimmed().split(':');
    if (parts.size() != 3 || parts.at(0).size() > 64)
        return false;
    for (const char c : parts.at(0)) {
        if (!QChar::isLetterOrNumber(uchar(c)) && c != '-')
            return false;
    }
    bool pidOk = false;
    bool startOk = false;
    const quint32 number = parts.at(1).toUInt(&pidOk);
    const quint64 start = parts.at(2).toULongLong(&startOk);
    if (!pidOk || !startOk || number == 0 || start == 0)
        return false;
    *pid = number;
    identity->bootId = QString::fromLatin1(parts.at(0));
    identity->startTime = start;
    return true;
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
