/*
 * Keeps the build list as one compact JSON object holding a format version, the fetch time and the
 * builds. Writing leaves out single builds whose fields reading would refuse, because reading is
 * all or nothing: one bad field discards the whole file. The helpers at the top check one JSON
 * value each and report failure by returning false, which read turns into "ignored". The text
 * functions only word the age of a list from two times the caller supplies, so nothing here reads
 * the clock.
 */
#include "client/cataloguecache.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

#include <cmath>

namespace {

// Written to the file and required back exactly, so raising it makes read refuse every file
// written before.
constexpr int FormatVersion = 1;
// Later than any build's date (the year 3000), in seconds.
constexpr double LatestCreated = 32503680000.0;
// A clock may be set back a little between two starts; a list from further
// in the future than this was not written by this program.
constexpr qint64 FutureSlackMs = 24 * 60 * 60 * 1000;
constexpr qint64 MinuteMs = 60 * 1000;
constexpr qint64 HourMs = 60 * MinuteMs;
constexpr qint64 DayMs = 24 * HourMs;

// Accepts a JSON number from low to high, both included, without a fraction: 5 passes, 5.5 and "5"
// do not. A missing key is not a number and fails too. *number is set only on success.
bool wholeNumber(const QJsonValue &value, double low, double high, double *number)
{
    if (!value.isDouble())
        return false;
    const double read = value.toDouble();
    if (!std::isfinite(read) || read < low || read > high || std::floor(read) != read)
        return false;
    *number = read;
    return true;
}

// The limit counts UTF-16 units: 1024 pass, 1025 do not. A missing key fails even where an empty
// string is allowed.
bool text(const QJsonValue &value, bool mayBeEmpty, QString *field)
{
    if (!value.isString())
        return false;
    const QString read = value.toString();
    if (read.size() > CatalogueCache::FieldLimit || (!mayBeEmpty && read.isEmpty()))
        return false;
    *field = read;
    return true;
}

// May leave build partly filled when it returns false, so the caller has to discard it then. Only
// uuid must not be empty, since later queries need it; a created of 0 passes as unknown.
bool toBuild(const QJsonValue &value, UupBuild *build)
{
    if (!value.isObject())
        return false;
    const QJsonObject object = value.toObject();
    double created = 0;
    if (!text(object.value(QLatin1String("title")), true, &build->title)
        || !text(object.value(QLatin1String("build")), true, &build->build)
        || !text(object.value(QLatin1String("arch")), true, &build->arch)
        || !text(object.value(QLatin1String("uuid")), false, &build->uuid)
        || !wholeNumber(object.value(QLatin1String("created")), 0, LatestCreated, &created))
        return false;
    build->created = qint64(created);
    return true;
}

} // namespace

// The folder is settled here once; a later change of the platform's cache location does not move
// this object's file.
CatalogueCache::CatalogueCache(const QString &cacheFolder)
    : folder(cacheFolder.isEmpty() ? defaultFolder() : cacheFolder)
{
}

QString CatalogueCache::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
}

QString CatalogueCache::filePath() const
{
    return folder + QLatin1Char('/') + fileName();
}

// Checks run from cheap to costly: size, JSON, version and time, number of builds, then each
// build.
std::optional<CatalogueCache::Contents> CatalogueCache::read(qint64 nowMs, bool *ignored) const
{
    if (ignored)
        *ignored = false;
    QFile file(filePath());
    // No file is the ordinary first start, so *ignored stays false.
    if (!file.exists())
        return std::nullopt;
    const auto unusable = [ignored]() -> std::optional<Contents> {
        if (ignored)
            *ignored = true;
        return std::nullopt;
    };
    if (!file.open(QIODevice::ReadOnly) || file.size() > SizeLimit)
        return unusable();
    // The file may grow after its size was checked. Asking for one byte more than the limit shows
    // that without reading the rest.
    const QByteArray bytes = file.read(SizeLimit + 1);
    if (bytes.size() > SizeLimit)
        return unusable();
    // Text that does not parse gives a null document, which the object check below refuses.
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isObject())
        return unusable();
    const QJsonObject object = document.object();
    double version = 0;
    double fetchedAt = 0;
    // Low and high are both FormatVersion, so only that version passes. The fetch time must be at
    // least 1 and at most a day past nowMs.
    if (!wholeNumber(object.value(QLatin1String("version")), FormatVersion, FormatVersion, &version)
        || !wholeNumber(object.value(QLatin1String("fetchedAt")), 1, double(nowMs + FutureSlackMs), &fetchedAt))
        return unusable();
    const QJsonValue list = object.value(QLatin1String("builds"));
    if (!list.isArray())
        return unusable();
    const QJsonArray array = list.toArray();
    // Checked before reserve, so the file cannot make it set aside room for more than BuildLimit
    // builds.
    if (array.size() > BuildLimit)
        return unusable();
    Contents contents;
    contents.fetchedAtMs = qint64(fetchedAt);
    contents.builds.reserve(array.size());
    for (const QJsonValue &element : array) {
        UupBuild build;
        if (!toBuild(element, &build))
            return unusable();
        contents.builds.append(build);
    }
    // An empty array is a valid list and comes back as Contents without builds, not as nullopt.
    return contents;
}

bool CatalogueCache::write(const QList<UupBuild> &builds, qint64 fetchedAtMs) const
{
    // QSaveFile does not create folders, so the path has to exist before it opens.
    if (!QDir().mkpath(folder))
        return false;
    QJsonArray array;
    for (const UupBuild &build : builds) {
        // The service's values as they came; ones this program would refuse
        // on reading are not kept at all.
        if (build.uuid.isEmpty() || build.uuid.size() > FieldLimit || build.title.size() > FieldLimit
            || build.build.size() > FieldLimit || build.arch.size() > FieldLimit)
            continue;
        // created is clamped to the range read accepts: -5 is stored as 0, which means unknown.
        array.append(QJsonObject{ { QStringLiteral("title"), build.title },
                                  { QStringLiteral("build"), build.build },
                                  { QStringLiteral("arch"), build.arch },
                                  { QStringLiteral("uuid"), build.uuid },
                                  { QStringLiteral("created"), double(qBound<qint64>(0, build.created, qint64(LatestCreated))) } });
    }
    const QJsonObject object{ { QStringLiteral("version"), FormatVersion },
                              { QStringLiteral("fetchedAt"), double(fetchedAtMs) },
                              { QStringLiteral("builds"), array } };
    // Writes to a temporary file; the old list stays in place until commit, so a failure on the
    // way leaves it readable.
    QSaveFile file(filePath());
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Compact);
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

QString CatalogueCache::ageText(qint64 fetchedAtMs, qint64 nowMs)
{
    // Negative when the clock was set back since the fetch; that falls into the first case, under
    // a minute.
    const qint64 age = nowMs - fetchedAtMs;
    if (age < MinuteMs)
        return tr("不到 1 分钟前");
    if (age < HourMs)
        return tr("%n 分钟前", nullptr, int(age / MinuteMs));
    // Hours run up to two days, so 47 hours stays "47 小时前" and 48 hours becomes "2 天前". Each
    // division rounds down: 90 minutes is 1 hour.
    if (age < 2 * DayMs)
        return tr("%n 小时前", nullptr, int(age / HourMs));
    // Capped at a million so that the day count fits an int whatever the times are.
    return tr("%n 天前", nullptr, int(qMin<qint64>(age / DayMs, 1000000)));
}

// The age is worked out at the call, so a status left on screen keeps the age it had then.
QString CatalogueCache::refreshingText(qint64 fetchedAtMs, qint64 nowMs)
{
    return tr("显示的是保存的构建列表（%1），正在更新…").arg(ageText(fetchedAtMs, nowMs));
}

QString CatalogueCache::offlineText(qint64 fetchedAtMs, qint64 nowMs)
{
    return tr("无法更新构建列表，正在使用保存的列表（%1，离线）").arg(ageText(fetchedAtMs, nowMs));
}
