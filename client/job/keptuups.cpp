#include "client/job/keptuups.h"

#include "client/job/jobfiles.h"
#include "client/job/jobrecord.h"
#include "platform/filelisting.h"
#include "platform/platform.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

namespace {

// The download tool keeps this beside a file it has not finished.
const QLatin1String ControlSuffix(".aria2");

} // namespace

bool KeptUups::Selection::operator==(const Selection &other) const
{
    return build == other.build && lang.compare(other.lang, Qt::CaseInsensitive) == 0
            && edition.compare(other.edition, Qt::CaseInsensitive) == 0;
}

KeptUups::Selection KeptUups::selectionOf(const JobRecord &record)
{
    // One edition names its set as it always has; several by all their
    // codes ("professional_core" in the folder's name).
    const QStringList editions = record.request.editions;
    const QString edition = editions.size() > 1 ? editions.join(QLatin1Char('_')) : record.edition();
    return { record.build(), record.lang(), edition };
}

KeptUups::KeptUups(const QString &directory, const Selection &selection)
    : workDir(directory)
    , uups(directory + QStringLiteral("/UUPs"))
    , chosen(selection)
{
}

QString KeptUups::keptRoot(const QString &workDir)
{
    return workDir + QStringLiteral("/UUPs-kept");
}

QString KeptUups::folderName(const Selection &selection)
{
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9._-]"));
    if (selection.isEmpty())
        return QStringLiteral("unknown");
    QString name = QStringLiteral("%1_%2_%3").arg(selection.build, selection.lang.toLower(), selection.edition.toLower());
    return name.replace(unsafe, QStringLiteral("_"));
}

bool KeptUups::moveInto(const QString &from, const QString &folder, const QString &name, QStringList *log)
{
    if (Platform::isLink(folder) || !QDir().mkpath(folder)) {
        *log << tr("[警告] 无法创建文件夹 %1，%2 留在原处").arg(QDir::toNativeSeparators(folder), name);
        return false;
    }
    // A file of that name there already is kept as well, under a free name.
    const QString target = JobFiles::freeFileName(name, [&folder](const QString &candidate) {
        return QFileInfo::exists(folder + QLatin1Char('/') + candidate);
    });
    if (!Platform::moveWithinVolume(from, folder + QLatin1Char('/') + target)) {
        *log << tr("[警告] 无法移动 %1").arg(QDir::toNativeSeparators(from));
        return false;
    }
    return true;
}

QStringList KeptUups::prepare(const QList<UupFile> &files, const Selection &previous)
{
    QStringList log;
    if (Platform::isLink(uups) || Platform::isLink(keptRoot(workDir)))
        return log; // refused before the launch; nothing is moved through a link
    const QString ownKept = keptRoot(workDir) + QLatin1Char('/') + folderName(chosen);
    const QString asideFolder = keptRoot(workDir) + QLatin1Char('/') + folderName(previous);
    const bool sameSelection = !previous.isEmpty() && previous == chosen;
    const bool sameBuild = !previous.isEmpty() && previous.build == chosen.build;

    QHash<QString, qint64> wanted; // lower-cased name -> size
    for (const UupFile &file : files)
        wanted.insert(file.name.toLower(), file.size);
    const bool listKnown = !wanted.isEmpty();

    // Whether a file in "UUPs" belongs to the chosen set.
    const auto belongs = [&](const Platform::ListedFile &file) {
        if (!listKnown)
            return previous.isEmpty() || sameSelection;
        QString key = file.name.toLower();
        if (key.endsWith(ControlSuffix))
            key.chop(ControlSuffix.size());
        const auto size = wanted.constFind(key);
        if (size == wanted.constEnd())
            return false;
        // Another build's file may carry the same name: only a download of
        // this build, finished or not, stays.
        return sameBuild || file.name.endsWith(ControlSuffix, Qt::CaseInsensitive) || file.size == *size;
    };

    int setAside = 0;
    {
        for (const Platform::ListedFile &file : Platform::listFiles(uups)) {
            if (belongs(file))
                continue;
            if (moveInto(uups + QLatin1Char('/') + file.name, asideFolder, file.name, &log))
                ++setAside;
        }
    }
    if (setAside > 0)
        log << tr("[提示] UUPs 中有 %n 个文件不属于本次所选的构建、语言和版本，已移到 %1（不会删除）", nullptr, setAside)
                        .arg(QDir::toNativeSeparators(asideFolder));

    // Files kept from an earlier job of this selection come back.
    int restored = 0;
    const QList<Platform::ListedFile> kept = Platform::listFiles(ownKept);
    if (!kept.isEmpty() && QDir().mkpath(uups)) {
        QHash<QString, bool> present;
        for (const Platform::ListedFile &file : Platform::listFiles(uups))
            present.insert(file.name.toLower(), true);
        for (const Platform::ListedFile &file : kept) {
            if (present.contains(file.name.toLower()))
                continue;
            if (listKnown && wanted.value(file.name.toLower(), -1) != file.size)
                continue;
            if (Platform::moveWithinVolume(ownKept + QLatin1Char('/') + file.name, uups + QLatin1Char('/') + file.name))
                ++restored;
        }
        QDir().rmdir(ownKept);
    }
    if (restored > 0)
        log << tr("[提示] 已从 %1 取回 %n 个之前保留的 UUP 文件", nullptr, restored).arg(QDir::toNativeSeparators(ownKept));
    return log;
}
