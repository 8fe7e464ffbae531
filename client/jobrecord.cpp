#include "client/jobrecord.h"

#include "client/jobfiles.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>

#include <cmath>

namespace {

// A record is a few KB with the set's file list; anything far larger is not
// ours.
constexpr qint64 RecordSizeLimit = 1024 * 1024;
// More files than any set has, and more bytes than any set is.
constexpr qsizetype FileCountLimit = 5000;
constexpr double SetBytesLimit = 1099511627776.0; // 1 TiB
// Later than any record this program writes (the year 3000).
constexpr double LatestStart = 32503680000000.0;

const char *const LiveStates[] = { "requesting", "preparing", "running", "handing-off" };
const char *const EndedStates[] = { "completed", "failed", "cancelled", "timed-out", "stale" };

bool knownState(const QString &state)
{
    for (const char *known : LiveStates) {
        if (state == QLatin1String(known))
            return true;
    }
    for (const char *known : EndedStates) {
        if (state == QLatin1String(known))
            return true;
    }
    return false;
}

// A whole number in [0, limit], absent counting as 0.
bool readWhole(const QJsonObject &object, const char *key, double limit, double *value)
{
    const QJsonValue field = object.value(QLatin1String(key));
    if (field.isUndefined() || field.isNull()) {
        *value = 0;
        return true;
    }
    if (!field.isDouble())
        return false;
    const double number = field.toDouble();
    if (!std::isfinite(number) || number < 0 || number > limit || std::floor(number) != number)
        return false;
    *value = number;
    return true;
}

// The run's identity: a start time in decimal digits (it may not fit a
// double) and a boot id, both absent for a record from before the launch.
bool readIdentity(const QJsonObject &object, Platform::ProcessIdentity *identity)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,20}$"));
    static const QRegularExpression bootId(QStringLiteral("^[0-9a-fA-F-]{0,64}$"));
    const QJsonValue start = object.value(QLatin1String("runStart"));
    const QJsonValue boot = object.value(QLatin1String("bootId"));
    if (!start.isUndefined() && !start.isString())
        return false;
    if (!boot.isUndefined() && !boot.isString())
        return false;
    const QString startText = start.toString();
    const QString bootText = boot.toString();
    if (!startText.isEmpty()) {
        bool ok = false;
        identity->startTime = startText.toULongLong(&ok);
        if (!ok || !digits.match(startText).hasMatch())
            return false;
    }
    if (!bootId.match(bootText).hasMatch())
        return false;
    identity->bootId = bootText;
    return true;
}

// A list of edition names: absent (an empty list), or an array of a few
// names in the service's letters.
bool readNames(const QJsonObject &object, const char *key, QStringList *names)
{
    static const QRegularExpression name(QStringLiteral("^[A-Za-z0-9_]{1,64}$"));
    const QJsonValue field = object.value(QLatin1String(key));
    names->clear();
    if (field.isUndefined())
        return true;
    if (!field.isArray() || field.toArray().size() > 32)
        return false;
    for (const QJsonValue &item : field.toArray()) {
        if (!name.match(item.toString()).hasMatch())
            return false;
        *names << item.toString();
    }
    return true;
}

// The set's files: names that stay inside the download folder, whole sizes
// in range, checksums in hex. False for anything else.
bool readFiles(const QJsonValue &value, QList<UupFile> *files)
{
    if (value.isUndefined())
        return true;
    if (!value.isArray() || value.toArray().size() > FileCountLimit)
        return false;
    static const QRegularExpression hex(QStringLiteral("^([0-9a-f]{64})?$"));
    double total = 0;
    QList<UupFile> read;
    for (const QJsonValue &entry : value.toArray()) {
        const QJsonObject object = entry.toObject();
        const QString name = object.value(QLatin1String("name")).toString();
        const QString sha256 = object.value(QLatin1String("sha256")).toString();
        double size = 0;
        if (!entry.isObject() || name.isEmpty() || name.size() > 255 || name.contains(QLatin1Char('/'))
            || name.contains(QLatin1Char('\\')) || name == QLatin1String(".") || name == QLatin1String("..")
            || !readWhole(object, "size", SetBytesLimit, &size) || !object.value(QLatin1String("size")).isDouble()
            || !hex.match(sha256).hasMatch())
            return false;
        total += size;
        if (total > SetBytesLimit)
            return false;
        read.append(UupFile{ name, qint64(size), sha256 });
    }
    *files = read;
    return true;
}

QJsonArray filesJson(const QList<UupFile> &files)
{
    QJsonArray array;
    for (const UupFile &file : files)
        array.append(QJsonObject{ { QStringLiteral("name"), file.name },
                                  { QStringLiteral("size"), double(file.size) },
                                  { QStringLiteral("sha256"), file.sha256 } });
    return array;
}

} // namespace

std::optional<JobRecord> JobRecord::read(const QString &workDir, bool *ignored)
{
    if (ignored)
        *ignored = false;
    QFile file(workDir + QLatin1Char('/') + JobFiles::recordFileName());
    if (!file.exists())
        return std::nullopt;
    const auto unusable = [ignored]() -> std::optional<JobRecord> {
        if (ignored)
            *ignored = true;
        return std::nullopt;
    };
    if (!file.open(QIODevice::ReadOnly) || file.size() > RecordSizeLimit)
        return unusable();
    const QJsonDocument document = QJsonDocument::fromJson(file.read(RecordSizeLimit));
    if (!document.isObject())
        return unusable();
    const QJsonObject object = document.object();
    JobRecord record;
    record.state = object.value(QLatin1String("state")).toString();
    record.build = object.value(QLatin1String("build")).toString();
    record.lang = object.value(QLatin1String("lang")).toString();
    record.edition = object.value(QLatin1String("edition")).toString();
    double pid = 0;
    double startedAt = 0;
    if (!knownState(record.state) || !readWhole(object, "pid", 4294967295.0, &pid)
        || !readWhole(object, "startedAt", LatestStart, &startedAt) || !readIdentity(object, &record.runIdentity)
        || !readNames(object, "editions", &record.editions) || !readNames(object, "extraEditions", &record.extraEditions))
        return unusable();
    if (record.editions.isEmpty() && !record.edition.isEmpty())
        record.editions = QStringList{ record.edition };
    record.pid = quint32(pid);
    record.startedAt = qint64(startedAt);
    record.exitCode = object.value(QLatin1String("exitCode")).toString();
    record.isoName = object.value(QLatin1String("iso")).toString();
    record.outputDir = object.value(QLatin1String("output")).toString();
    record.isoCopiedTo = object.value(QLatin1String("isoCopiedTo")).toString();
    // The request and the file list only add to what is shown: one that
    // does not read is left out, and the record still names its run.
    JobRequest request;
    if (JobRequest::fromJson(object.value(QLatin1String("request")).toObject(), &request))
        record.request = request;
    if (!readFiles(object.value(QLatin1String("files")), &record.files))
        record.files.clear();
    return record;
}

bool JobRecord::write(const QString &workDir) const
{
    QJsonObject object;
    object.insert(QLatin1String("state"), state);
    object.insert(QLatin1String("build"), build);
    object.insert(QLatin1String("lang"), lang);
    object.insert(QLatin1String("edition"), edition);
    object.insert(QLatin1String("editions"), QJsonArray::fromStringList(editions));
    object.insert(QLatin1String("extraEditions"), QJsonArray::fromStringList(extraEditions));
    object.insert(QLatin1String("pid"), double(pid));
    if (!runIdentity.isNull()) {
        object.insert(QLatin1String("runStart"), QString::number(runIdentity.startTime));
        object.insert(QLatin1String("bootId"), runIdentity.bootId);
    }
    object.insert(QLatin1String("startedAt"), double(startedAt));
    object.insert(QLatin1String("exitCode"), exitCode);
    object.insert(QLatin1String("iso"), isoName);
    object.insert(QLatin1String("output"), outputDir);
    if (!isoCopiedTo.isEmpty())
        object.insert(QLatin1String("isoCopiedTo"), isoCopiedTo);
    if (request)
        object.insert(QLatin1String("request"), request->toJson());
    if (!files.isEmpty())
        object.insert(QLatin1String("files"), filesJson(files));
    QSaveFile file(workDir + QLatin1Char('/') + JobFiles::recordFileName());
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = QJsonDocument(object).toJson();
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool JobRecord::live() const
{
    for (const char *known : LiveStates) {
        if (state == QLatin1String(known))
            return true;
    }
    return false;
}
