#include "client/jobrecord.h"

#include "client/jobfiles.h"
#include "platform/platform.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace {

// A record is a few hundred bytes; anything far larger is not ours.
constexpr qint64 RecordSizeLimit = 64 * 1024;

} // namespace

std::optional<JobRecord> JobRecord::read(const QString &workDir)
{
    QFile file(workDir + QLatin1Char('/') + JobFiles::recordFileName());
    if (!file.open(QIODevice::ReadOnly) || file.size() > RecordSizeLimit)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(file.read(RecordSizeLimit));
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    JobRecord record;
    record.state = object.value(QLatin1String("state")).toString();
    record.build = object.value(QLatin1String("build")).toString();
    record.lang = object.value(QLatin1String("lang")).toString();
    record.edition = object.value(QLatin1String("edition")).toString();
    const double pid = object.value(QLatin1String("pid")).toDouble();
    record.pid = pid > 0 && pid <= 4294967295.0 ? quint32(pid) : 0;
    record.startedAt = qint64(object.value(QLatin1String("startedAt")).toDouble());
    record.exitCode = object.value(QLatin1String("exitCode")).toString();
    record.isoName = object.value(QLatin1String("iso")).toString();
    record.outputDir = object.value(QLatin1String("output")).toString();
    if (record.state.isEmpty())
        return std::nullopt;
    return record;
}

bool JobRecord::write(const QString &workDir) const
{
    QJsonObject object;
    object.insert(QLatin1String("state"), state);
    object.insert(QLatin1String("build"), build);
    object.insert(QLatin1String("lang"), lang);
    object.insert(QLatin1String("edition"), edition);
    object.insert(QLatin1String("pid"), double(pid));
    object.insert(QLatin1String("startedAt"), double(startedAt));
    object.insert(QLatin1String("exitCode"), exitCode);
    object.insert(QLatin1String("iso"), isoName);
    object.insert(QLatin1String("output"), outputDir);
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
    return state == QLatin1String("requesting") || state == QLatin1String("preparing")
            || state == QLatin1String("running") || state == QLatin1String("handing-off");
}

bool JobRecord::runAlive() const
{
    return pid != 0 && Platform::processAlive(pid);
}

bool JobRecord::runAliveIn(const QString &workDir)
{
    const std::optional<JobRecord> record = read(workDir);
    return record && record->live() && record->runAlive();
}

