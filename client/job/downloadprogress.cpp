#include "client/job/downloadprogress.h"

#include <cmath>
#include <vector>

namespace {

constexpr double GiB = 1073741824.0;
constexpr double MiB = 1048576.0;
// The download tool keeps this beside a file it has not finished.
const QLatin1String ControlSuffix(".aria2");

} // namespace

void DownloadProgress::setFiles(const QList<UupFile> &files)
{
    clear();
    for (const UupFile &file : files) {
        const QString key = file.name.toLower();
        const auto known = expected.constFind(key);
        if (known != expected.constEnd()) {
            sizes[*known] = file.size; // counted in the total once
            continue;
        }
        expected.insert(key, int(sizes.size()));
        sizes.append(file.size);
        totalBytes += file.size;
    }
}

void DownloadProgress::clear()
{
    expected.clear();
    sizes.clear();
    seenNames.clear();
    totalBytes = 0;
    samples.clear();
    startBytes = -1;
    seenIncomplete = false;
    converting = false;
}

int DownloadProgress::classify(const QString &name) const
{
    const auto seen = seenNames.constFind(name);
    if (seen != seenNames.constEnd())
        return *seen;
    QString key = name.toLower();
    int kind = NotInSet;
    if (key.endsWith(ControlSuffix)) {
        key.chop(ControlSuffix.size());
        const int index = expected.value(key, -1);
        if (index >= 0)
            kind = -1 - index;
    } else {
        kind = expected.value(key, NotInSet);
    }
    // A folder full of other files must not grow this without end.
    if (seenNames.size() >= 4 * sizes.size() + 1024)
        seenNames.clear();
    seenNames.insert(name, kind);
    return kind;
}

qint64 DownloadProgress::presentBytes(const QHash<QString, qint64> &listing, bool *complete) const
{
    // One pass over the folder: sizes of the set's files, and the files the
    // download tool has not finished yet.
    std::vector<qint64> present(size_t(sizes.size()), -1);
    std::vector<bool> unfinished(size_t(sizes.size()), false);
    for (auto it = listing.constBegin(); it != listing.constEnd(); ++it) {
        const int kind = classify(it.key());
        if (kind == NotInSet)
            continue;
        if (kind >= 0)
            present[size_t(kind)] = it.value();
        else
            unfinished[size_t(-1 - kind)] = true;
    }
    qint64 done = 0;
    bool all = true;
    for (size_t i = 0; i < present.size(); ++i) {
        if (present[i] < 0) {
            all = false;
            continue;
        }
        const qint64 wanted = sizes.at(qsizetype(i));
        all = all && present[i] >= wanted && !unfinished[i];
        if (unfinished[i] && present[i] >= wanted)
            continue; // space reserved in advance, not yet data
        done += qMin(present[i], wanted);
    }
    if (complete)
        *complete = all;
    return done;
}

DownloadProgress::Snapshot DownloadProgress::update(qint64 nowMs, const QHash<QString, qint64> &listing,
                                                    qint64 isoSize)
{
    Snapshot shot;
    shot.total = totalBytes;
    bool complete = false;
    shot.done = presentBytes(listing, &complete);
    // A file of the set replaced (the tool starts it again) moves the start
    // down: what it held is to be fetched once more.
    if (startBytes < 0 || shot.done < startBytes)
        startBytes = shot.done;
    shot.toFetch = totalBytes - startBytes;
    shot.fetched = shot.done - startBytes;
    shot.percent = shot.toFetch > 0 ? int(shot.fetched * 100 / shot.toFetch) : 100;

    // The conversion starts once the download has made the set whole, or the
    // ISO appears; it does not go back to downloading for the rest of the
    // run. A set found whole (a retry, a second job of the build) is still
    // checked by the run before it converts, which its log says.
    if (!complete)
        seenIncomplete = true;
    if (isoSize >= 0 || (totalBytes > 0 && complete && seenIncomplete))
        converting = true;
    if (converting) {
        shot.phase = Phase::Converting;
        samples.clear();
        shot.detail = isoSize >= 0 ? tr("ISO 已写入 %1 GiB").arg(gibText(isoSize))
                                   : tr("UUP 文件已下载完成（%1 GiB），正在转换").arg(gibText(shot.done));
        return shot;
    }

    // A shrinking total (files of the set replaced) restarts the window.
    if (!samples.empty() && (shot.done < samples.back().second || nowMs < samples.back().first))
        samples.clear();
    samples.emplace_back(nowMs, shot.done);
    while (samples.size() > 2 && nowMs - samples[1].first >= SpeedWindowMs)
        samples.pop_front();
    const qint64 span = nowMs - samples.front().first;
    if (span >= 1000) {
        shot.bytesPerSecond = double(shot.done - samples.front().second) * 1000.0 / double(span);
        if (shot.bytesPerSecond > 0)
            shot.secondsLeft = qint64(std::ceil(double(totalBytes - shot.done) / shot.bytesPerSecond));
    }

    shot.detail = tr("已下载 %1 / %2 GiB").arg(gibText(shot.done), gibText(totalBytes));
    if (shot.bytesPerSecond >= 0)
        shot.detail += tr(" · %1 MiB/s").arg(QString::number(shot.bytesPerSecond / MiB, 'f', 1));
    if (shot.secondsLeft >= 0)
        shot.detail += QStringLiteral(" · ") + timeLeftText(shot.secondsLeft);
    return shot;
}

QString DownloadProgress::gibText(qint64 bytes)
{
    return QString::number(bytes / GiB, 'f', 2);
}

QString DownloadProgress::timeLeftText(qint64 seconds)
{
    if (seconds < 60)
        return tr("剩余不到 1 分钟");
    const qint64 minutes = (seconds + 59) / 60;
    if (minutes < 60)
        return tr("剩余约 %1 分钟").arg(minutes);
    return tr("剩余约 %1 小时 %2 分钟").arg(minutes / 60).arg(minutes % 60);
}
