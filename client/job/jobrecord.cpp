#include "client/job/jobrecord.h"

#include "client/catalogue/catalogueoffer.h"
#include "client/job/jobfiles.h"
#include "client/job/workfolderrule.h"
#include "platform/platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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

// A list of edition names: absent (an empty list), or an array of names the
// request's rules hold.
bool readNames(const QJsonObject &object, const char *key, QStringList *names)
{
    const QJsonValue field = object.value(QLatin1String(key));
    names->clear();
    if (field.isUndefined())
        return true;
    if (!field.isArray() || field.toArray().size() > JobRequest::MaxEditions)
        return false;
    for (const QJsonValue &item : field.toArray()) {
        if (!item.isString() || !JobRequest::isEditionName(item.toString()))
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

// An optional string of at most limit characters; false for anything else.
bool readText(const QJsonObject &object, const char *key, int limit, QString *text)
{
    const QJsonValue field = object.value(QLatin1String(key));
    text->clear();
    if (field.isUndefined() || field.isNull())
        return true;
    if (!field.isString() || field.toString().size() > limit)
        return false;
    *text = field.toString();
    return true;
}

// The request of a version 1 record without a whole one: its names alone,
// read by the same rules.
bool readNamesOnly(const QJsonObject &object, JobRequest *request)
{
    QString build;
    QString lang;
    QString edition;
    QStringList editions;
    QStringList extras;
    if (!readText(object, "build", 128, &build) || !readText(object, "lang", 32, &lang)
        || !readText(object, "edition", 64, &edition) || !readNames(object, "editions", &editions)
        || !readNames(object, "extraEditions", &extras))
        return false;
    if ((!lang.isEmpty() && !JobRequest::isLanguageCode(lang))
        || (!edition.isEmpty() && !JobRequest::isEditionName(edition))
        || editions.size() + extras.size() > JobRequest::MaxEditions)
        return false;
    if (editions.isEmpty() && !edition.isEmpty())
        editions = QStringList{ edition };
    request->build.build = build;
    request->lang = lang;
    request->editions = editions;
    request->extraEditions = extras;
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
    const QString path = workDir + QLatin1Char('/') + JobFiles::recordFileName();
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return std::nullopt;
    const auto unusable = [ignored]() -> std::optional<JobRecord> {
        if (ignored)
            *ignored = true;
        return std::nullopt;
    };
    // Only a regular file is read: a link may lead anywhere, and a FIFO
    // would never answer.
    QFile file(path);
    if (Platform::isLink(path) || !info.isFile() || !file.open(QIODevice::ReadOnly) || file.size() > RecordSizeLimit)
        return unusable();
    const QJsonDocument document = QJsonDocument::fromJson(file.read(RecordSizeLimit));
    if (!document.isObject())
        return unusable();
    const QJsonObject object = document.object();
    double version = 1;
    if (object.contains(QLatin1String("version"))
        && (!readWhole(object, "version", Version, &version) || version < 1))
        return unusable();
    const std::optional<JobState> state = JobStates::fromWord(object.value(QLatin1String("state")).toString());
    JobRecord record;
    double pid = 0;
    double startedAt = 0;
    if (!state || !readWhole(object, "pid", 4294967295.0, &pid)
        || !readWhole(object, "startedAt", LatestStart, &startedAt) || !readIdentity(object, &record.runIdentity)
        || !readText(object, "exitCode", 64, &record.exitCode) || !readText(object, "iso", 255, &record.isoName)
        || !readText(object, "output", 4096, &record.outputDir)
        || !readText(object, "isoCopiedTo", 4096, &record.isoCopiedTo)
        || !readFiles(object.value(QLatin1String("files")), &record.files))
        return unusable();
    record.state = *state;
    record.pid = quint32(pid);
    record.startedAt = qint64(startedAt);

    // The request: whole, and one the job's own rules would start (the
    // offered lists aside, which only the catalogue knows). Only a version 1
    // record may have none, and then gives its names alone.
    const QJsonValue requestField = object.value(QLatin1String("request"));
    if (requestField.isUndefined() && version < 2) {
        if (!readNamesOnly(object, &record.request))
            return unusable();
    } else if (!requestField.isObject() || !JobRequest::fromJson(requestField.toObject(), &record.request)
               || !CatalogueOffer::requestProblem(record.request).isEmpty()) {
        return unusable();
    }

    // The ISO is a bare name of a regular file in the work directory: the
    // record may move it, so it may name nothing elsewhere, and no link.
    if (!record.isoName.isEmpty()) {
        if (!isIsoName(record.isoName))
            return unusable();
        const QString isoPath = workDir + QLatin1Char('/') + record.isoName;
        const QFileInfo iso(isoPath);
        if (Platform::isLink(isoPath) || (iso.exists() && !iso.isFile()))
            return unusable();
    }
    // The output folder passes the rules a chosen one passes; an empty one
    // only in a record from before the launch had one (the ISO then stays).
    if (!record.outputDir.isEmpty() && !isOutputFolder(workDir, record.outputDir))
        return unusable();
    if (record.hasWholeRequest() && record.request.outputDir != record.outputDir
        && !isOutputFolder(workDir, record.request.outputDir))
        return unusable();
    return record;
}

bool JobRecord::isIsoName(const QString &name)
{
    // The ".iso" checked here, the rest below: letters a path could make
    // something else of are refused whatever the system.
    if (name.size() <= 4 || name.size() > 255 || !name.endsWith(QLatin1String(".iso"), Qt::CaseInsensitive))
        return false;
    if (name.startsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' ')))
        return false;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c.unicode() < 0x20)
            return false;
    }
    return !name.contains(QLatin1String(".."));
}

bool JobRecord::isInside(const QString &workDir, const QString &directory)
{
    // QFileInfo compares paths the way the file system does (without case
    // on Windows), so the directory and each of its parents are compared
    // whole.
    const QFileInfo work(WorkFolderRule::realPath(workDir));
    QString path = WorkFolderRule::realPath(directory);
    for (;;) {
        if (QFileInfo(path) == work)
            return true;
        const QString parent = QFileInfo(path).path();
        if (parent == path)
            return false;
        path = parent;
    }
}

bool JobRecord::isOutputFolder(const QString &workDir, const QString &outputDir)
{
    return CatalogueOffer::isFullPath(outputDir) && !isInside(workDir, outputDir);
}

bool JobRecord::write(const QString &workDir) const
{
    QJsonObject object;
    object.insert(QLatin1String("state"), JobStates::word(state));
    if (hasWholeRequest()) {
        object.insert(QLatin1String("version"), Version);
        object.insert(QLatin1String("request"), request.toJson());
    } else {
        // A version 1 record's names, written back as it had them so that
        // they read back alike.
        object.insert(QLatin1String("build"), request.build.build);
        object.insert(QLatin1String("lang"), request.lang);
        object.insert(QLatin1String("edition"), request.edition());
        object.insert(QLatin1String("editions"), QJsonArray::fromStringList(request.editions));
        object.insert(QLatin1String("extraEditions"), QJsonArray::fromStringList(request.extraEditions));
    }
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
    if (!files.isEmpty())
        object.insert(QLatin1String("files"), filesJson(files));
    const QString path = workDir + QLatin1Char('/') + JobFiles::recordFileName();
    // A link in the record's place is replaced by the record, never written
    // through (QSaveFile would replace the file the link names).
    if (Platform::isLink(path) && !QFile::remove(path))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = QJsonDocument(object).toJson();
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
