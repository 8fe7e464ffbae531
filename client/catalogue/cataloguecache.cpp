#include "client/catalogue/cataloguecache.h"

#include "platform/regularfile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QThread>
#include <QUrl>

#include <cmath>

namespace {

// 2: the file names the service it came from.
constexpr int FormatVersion = 2;
// How long a writer waits, attempt by attempt, for a program that holds the
// file open to let it be replaced: an antivirus scan or a reader's moment.
constexpr int ReplaceWaitsMs[] = { 50, 100, 200, 400, 800, 1600 };
// Later than any build's date (the year 3000), in seconds.
constexpr double LatestCreated = 32503680000.0;
// A clock may be set back a little between two starts; a list from further
// in the future than this was not written by this program.
constexpr qint64 FutureSlackMs = 24 * 60 * 60 * 1000;
constexpr qint64 MinuteMs = 60 * 1000;
constexpr qint64 HourMs = 60 * MinuteMs;
constexpr qint64 DayMs = 24 * HourMs;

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

QString normalService(const QString &service)
{
    return QUrl(service).adjusted(QUrl::StripTrailingSlash | QUrl::NormalizePathSegments).toString();
}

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

// text as a JSON string, in UTF-8: quotes, backslashes and control
// characters escaped, everything else as it is.
void appendJsonString(QByteArray *out, const QString &text)
{
    static const char hex[] = "0123456789abcdef";
    out->append('"');
    const QByteArray utf8 = text.toUtf8();
    for (const char c : utf8) {
        if (c == '"' || c == '\\') {
            out->append('\\');
            out->append(c);
        } else if (uchar(c) < 0x20) {
            out->append("\\u00");
            out->append(hex[uchar(c) >> 4]);
            out->append(hex[uchar(c) & 0xf]);
        } else {
            out->append(c);
        }
    }
    out->append('"');
}

} // namespace

CatalogueCache::CatalogueCache(const QString &cacheFolder, const QString &serviceUrl)
    : folder(cacheFolder.isEmpty() ? defaultFolder() : cacheFolder)
    , service(normalService(serviceUrl))
{
}

QString CatalogueCache::fileName(const QString &service)
{
    const QByteArray digest = QCryptographicHash::hash(normalService(service).toUtf8(), QCryptographicHash::Sha256);
    return QStringLiteral("builds-%1.json").arg(QString::fromLatin1(digest.toHex().left(16)));
}

QString CatalogueCache::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
}

QString CatalogueCache::filePath() const
{
    return folder + QLatin1Char('/') + fileName(service);
}

std::optional<CatalogueCache::Contents> CatalogueCache::read(qint64 nowMs, bool *ignored) const
{
    if (ignored)
        *ignored = false;
    const auto unusable = [ignored]() -> std::optional<Contents> {
        if (ignored)
            *ignored = true;
        return std::nullopt;
    };
    QJsonDocument document;
    {
        // The bytes go as soon as they are parsed: the two together are the
        // read's peak.
        const Platform::RegularFileRead file = Platform::readRegularFile(filePath(), SizeLimit);
        if (file.status == Platform::RegularFileRead::Missing)
            return std::nullopt;
        if (file.status != Platform::RegularFileRead::Read)
            return unusable();
        document = QJsonDocument::fromJson(file.bytes);
    }
    if (!document.isObject())
        return unusable();
    const QJsonObject object = document.object();
    double version = 0;
    double fetchedAt = 0;
    if (!wholeNumber(object.value(QLatin1String("version")), FormatVersion, FormatVersion, &version)
        || !wholeNumber(object.value(QLatin1String("fetchedAt")), 1, double(nowMs + FutureSlackMs), &fetchedAt)
        || object.value(QLatin1String("service")).toString() != service)
        return unusable();
    const QJsonValue list = object.value(QLatin1String("builds"));
    if (!list.isArray())
        return unusable();
    const QJsonArray array = list.toArray();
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
    return contents;
}

bool CatalogueCache::write(const QList<UupBuild> &builds, qint64 fetchedAtMs, QString *failure) const
{
    const auto fail = [failure](const QString &reason) {
        if (failure)
            *failure = reason;
        return false;
    };
    if (builds.size() > BuildLimit)
        return fail(tr("构建列表有 %1 个构建，超过可保存的上限").arg(builds.size()));
    if (!QDir().mkpath(folder))
        return fail(tr("无法创建文件夹 %1").arg(QDir::toNativeSeparators(folder)));
    // Written straight as JSON text: a document built of objects first
    // costs several times as much for tens of thousands of builds, and the
    // console program's exit waits for the write.
    QByteArray bytes;
    bytes.reserve(256 + builds.size() * 200);
    bytes += "{\"version\":" + QByteArray::number(FormatVersion) + ",\"service\":";
    appendJsonString(&bytes, service);
    bytes += ",\"fetchedAt\":" + QByteArray::number(fetchedAtMs) + ",\"builds\":[";
    bool first = true;
    for (const UupBuild &build : builds) {
        // The service's values as they came; ones this program would refuse
        // on reading are not kept at all.
        if (build.uuid.isEmpty() || build.uuid.size() > FieldLimit || build.title.size() > FieldLimit
            || build.build.size() > FieldLimit || build.arch.size() > FieldLimit)
            continue;
        bytes += first ? "{\"title\":" : ",{\"title\":";
        first = false;
        appendJsonString(&bytes, build.title);
        bytes += ",\"build\":";
        appendJsonString(&bytes, build.build);
        bytes += ",\"arch\":";
        appendJsonString(&bytes, build.arch);
        bytes += ",\"uuid\":";
        appendJsonString(&bytes, build.uuid);
        bytes += ",\"created\":" + QByteArray::number(qBound<qint64>(0, build.created, qint64(LatestCreated))) + '}';
        if (bytes.size() > SizeLimit)
            break;
    }
    bytes += "]}";
    if (bytes.size() > SizeLimit)
        return fail(tr("构建列表超过可保存的大小上限"));

    // Written beside the file, then put in its place in one step: a link
    // there is replaced, not followed, and a reader sees the old list or the
    // new one, never a part.
    // QTemporaryFile holds its file open until it is destroyed, close() or
    // not, and Windows renames no file that is open without
    // FILE_SHARE_DELETE: the part is finished and let go before the rename.
    QString partPath;
    {
        QTemporaryFile part(folder + QStringLiteral("/builds-XXXXXX.part"));
        part.setAutoRemove(false);
        if (!part.open())
            return fail(part.errorString());
        partPath = part.fileName();
        const bool written = part.write(bytes) == bytes.size() && part.flush();
        if (!written) {
            const QString writeError = part.errorString();
            part.remove();
            return fail(writeError);
        }
    }
    Platform::MoveResult moved = Platform::replaceFile(partPath, filePath());
    for (const int waitMs : ReplaceWaitsMs) {
        if (moved != Platform::MoveResult::SharingViolation)
            break;
        QThread::msleep(waitMs);
        moved = Platform::replaceFile(partPath, filePath());
    }
    if (moved == Platform::MoveResult::Moved)
        return true;
    QFile::remove(partPath);
    return fail(moved == Platform::MoveResult::SharingViolation
                        ? tr("%1 被其他程序占用，无法替换").arg(QDir::toNativeSeparators(filePath()))
                        : tr("无法替换 %1").arg(QDir::toNativeSeparators(filePath())));
}

QString CatalogueCache::ageText(qint64 fetchedAtMs, qint64 nowMs)
{
    const qint64 age = nowMs - fetchedAtMs;
    if (age < MinuteMs)
        return tr("不到 1 分钟前");
    if (age < HourMs)
        return tr("%n 分钟前", nullptr, int(age / MinuteMs));
    if (age < 2 * DayMs)
        return tr("%n 小时前", nullptr, int(age / HourMs));
    return tr("%n 天前", nullptr, int(qMin<qint64>(age / DayMs, 1000000)));
}

QString CatalogueCache::refreshingText(qint64 fetchedAtMs, qint64 nowMs)
{
    return tr("显示的是保存的构建列表（%1），正在更新…").arg(ageText(fetchedAtMs, nowMs));
}

QString CatalogueCache::offlineText(qint64 fetchedAtMs, qint64 nowMs)
{
    return tr("无法更新构建列表，正在使用保存的列表（%1，离线）").arg(ageText(fetchedAtMs, nowMs));
}
