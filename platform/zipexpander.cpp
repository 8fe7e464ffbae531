/*
 * Expands a ZIP archive in two passes. The first reads each entry's name, size and attributes,
 * refuses the whole pack on the first bad one and collects the rest in a plan; the second writes
 * the plan in archive order through ExpandTarget, creating parent folders before each file.
 * Between them the destination is created and the declared total is compared with the space.
 * Cancellation and the deadline are polled only in the second pass, before each entry and after
 * each piece written. A failure there drops the current file, while entries already finished stay.
 */
#include "platform/zipexpander.h"

#include "platform/expandtarget.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <zip.h>

#include <limits>

namespace ZipExpander {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("ZipExpander", text);
}

// libzip takes names in UTF-8 on Windows, in the file system's encoding elsewhere.
QByteArray zipFileName(const QString &path)
{
#ifdef Q_OS_WIN
    return path.toUtf8();
#else
    return QFile::encodeName(path);
#endif
}

// Owns the libzip handle, so that each early return of expand closes the archive. Discarding
// closes it without writing any changes.
struct Archive
{
    zip_t *handle = nullptr;
    ~Archive()
    {
        if (handle)
            zip_discard(handle);
    }
};

// What the checking pass hands to the writing pass. The index finds the entry's data again, and
// size is the declared length the copy loop holds it to.
struct Planned
{
    zip_uint64_t index = 0;
    QString name;
    ZipCheck::Kind kind = ZipCheck::Kind::File;
    zip_uint64_t size = 0;
};

} // namespace

// Not spelled Platform::ExtractResult here: lupdate would take that for the
// function's class and file its texts where the translation is never looked up.
using Platform::ExtractResult;
ExtractResult expand(const QString &zipPath, const QString &destDir, const Limits &limits)
{
    Platform::ExtractResult result;
    // Started before the archive is opened, so time spent on checking counts against the limit
    // too.
    const QDeadlineTimer deadline(limits.timeoutMs);

    if (!QFileInfo(zipPath).isFile()) {
        result.errorText = tr("找不到转换包：%1").arg(zipPath);
        return result;
    }
    int openError = 0;
    Archive archive;
    // ZIP_CHECKCONS compares the central directory with its end record and
    // the local headers, which catches an entry count that wrapped at 65,536.
    archive.handle = zip_open(zipFileName(zipPath).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &openError);
    if (!archive.handle) {
        // libzip answers "no such file" for a size that points to ZIP64
        // fields the entry lacks; the file itself is there.
        if (openError == ZIP_ER_NOENT)
            openError = ZIP_ER_INCONS;
        // The message text belongs to the error object, so it is copied into errorText before
        // zip_error_fini releases it.
        zip_error_t error;
        zip_error_init_with_code(&error, openError);
        result.errorText = tr("转换包不是有效的 ZIP 文件：%1").arg(QString::fromLocal8Bit(zip_error_strerror(&error)));
        zip_error_fini(&error);
        return result;
    }

    const zip_int64_t count = zip_get_num_entries(archive.handle, 0);
    // A negative count is an error from libzip; catching it here also keeps the unsigned
    // conversion in the loop below from turning it into a huge number.
    if (count < 0 || count > limits.maxEntries) {
        result.errorText = tr("转换包的条目过多（%1 个）").arg(count);
        return result;
    }

    // Every entry is checked before the first byte is written, so a refused
    // pack leaves nothing behind.
    QList<Planned> plan;
    qint64 declared = 0;
    for (zip_uint64_t i = 0; i < zip_uint64_t(count); ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        // libzip flags the fields it could fill in. Name and size must both be there, since the
        // checks and the copy loop rest on them.
        if (zip_stat_index(archive.handle, i, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME)
            || !(stat.valid & ZIP_STAT_SIZE)
            || zip_file_get_external_attributes(archive.handle, i, 0, &system, &attributes) != 0) {
            result.errorText = tr("转换包不是有效的 ZIP 文件：%1")
                                       .arg(QString::fromLocal8Bit(zip_strerror(archive.handle)));
            return result;
        }
        const ZipCheck::Entry entry{ QString::fromUtf8(stat.name), system, attributes };
        const QString refusal = ZipCheck::refusal(entry);
        if (!refusal.isEmpty()) {
            result.errorText = refusal;
            return result;
        }
        Planned planned{ i, entry.name, ZipCheck::kindOf(entry), stat.size };
        if (planned.kind == ZipCheck::Kind::File) {
            // The sum sticks at the largest qint64 instead of overflowing. With 0 so far, a
            // declared size of 2^64 - 1 exceeds the room left and sets the maximum, which any
            // smaller known space then refuses.
            if (stat.size > zip_uint64_t(std::numeric_limits<qint64>::max() - declared)) {
                declared = std::numeric_limits<qint64>::max();
            } else {
                declared += qint64(stat.size);
            }
        }
        plan << planned;
    }

    if (!QDir().mkpath(destDir)) {
        result.errorText = tr("无法创建目录：%1").arg(destDir);
        return result;
    }
    // Asked after mkpath, because the storage query needs a folder that exists. If the free space
    // is unknown the value is negative, and both space checks are skipped.
    const qint64 space = limits.spaceBytes >= 0 ? limits.spaceBytes : QStorageInfo(destDir).bytesAvailable();
    if (space >= 0 && declared > space) {
        result.errorText = tr("转换包解压后需要 %1 字节，超过可用空间 %2 字节").arg(declared).arg(space);
        return result;
    }
    ExpandTarget target;
    QString targetError;
    if (!target.open(destDir, &targetError)) {
        result.errorText = tr("无法打开目录“%1”：%2").arg(destDir, targetError);
        return result;
    }

    const QString runScript = Platform::packScriptName();
    // Without a cancelled flag this is always false.
    auto stopped = [&limits] { return limits.cancelled && limits.cancelled->load(); };
    qint64 written = 0;
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    for (const Planned &entry : std::as_const(plan)) {
        if (stopped()) {
            result.errorText = tr("解压已取消");
            return result;
        }
        if (deadline.hasExpired()) {
            result.errorText = tr("解压超时");
            return result;
        }
        // Skipping empty parts drops the one after a folder's trailing slash: "a/b/" gives "a" and
        // "b".
        QStringList parts = entry.name.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        const QString shown = ZipCheck::displayName(entry.name);
        QString error;
        if (entry.kind == ZipCheck::Kind::Directory) {
            if (!target.makeFolders(parts, &error)) {
                result.errorText = tr("无法创建目录“%1”：%2").arg(shown, error);
                return result;
            }
            continue;
        }

        // For "a/b/c.txt" the leaf is "c.txt" and parts keeps "a" and "b". The list cannot be
        // empty here, because refusal turned away empty names.
        const QString leaf = parts.takeLast();
        if (!target.makeFolders(parts, &error)) {
            result.errorText = tr("无法创建目录“%1”：%2").arg(shown, error);
            return result;
        }
        // The whole stored name is compared, so a file of the script's name inside a subfolder
        // does not match.
        if (!target.createFile(parts, leaf, entry.name == runScript, &error)) {
            result.errorText = tr("无法写入“%1”：%2").arg(shown, error);
            return result;
        }

        zip_file_t *source = zip_fopen_index(archive.handle, entry.index, 0);
        if (!source) {
            result.errorText = tr("无法读取转换包中的条目“%1”：%2")
                                       .arg(shown, QString::fromLocal8Bit(zip_strerror(archive.handle)));
            target.discardFile();
            return result;
        }
        // Asks for at most one byte more than the entry has left to declare:
        // getting it means the entry is larger than it said.
        zip_uint64_t copied = 0;
        // With a 65536-byte buffer, an entry declared as 100000 bytes is asked for 65536, then for
        // 34465 and gets 34464, then for 1 and gets 0, which ends the loop.
        for (;;) {
            const zip_uint64_t left = entry.size - copied;
            const zip_uint64_t wanted = qMin<zip_uint64_t>(zip_uint64_t(buffer.size()), left + 1);
            const zip_int64_t got = zip_fread(source, buffer.data(), wanted);
            if (got < 0) {
                error = tr("无法读取转换包中的条目“%1”：%2")
                                .arg(shown, QString::fromLocal8Bit(zip_file_strerror(source)));
                break;
            }
            if (got == 0)
                break;
            if (zip_uint64_t(got) > left) {
                error = tr("转换包中的条目“%1”超出了它声明的大小").arg(shown);
                break;
            }
            // written runs across all files of the pack, so the limit holds for the total. It is
            // tested before the write, and subtracting rather than adding keeps the comparison
            // from overflowing.
            if (space >= 0 && got > space - written) {
                error = tr("磁盘空间不足，无法写入“%1”").arg(shown);
                break;
            }
            QString writeError;
            if (!target.write(buffer.constData(), got, &writeError)) {
                error = tr("无法写入“%1”：%2").arg(shown, writeError);
                break;
            }
            copied += zip_uint64_t(got);
            written += got;
            if (stopped()) {
                error = tr("解压已取消");
                break;
            }
            if (deadline.hasExpired()) {
                error = tr("解压超时");
                break;
            }
        }
        // Both the normal end and each break arrive here, so the source is closed once, after its
        // error text has been read.
        zip_fclose(source);
        // A short entry is reported only if nothing else went wrong, so that a read or write error
        // keeps its own message.
        if (error.isEmpty() && copied != entry.size)
            error = tr("转换包中的条目“%1”比它声明的大小短").arg(shown);
        if (!error.isEmpty()) {
            target.discardFile();
            result.errorText = error;
            return result;
        }
        QString closeError;
        // An entry counts as written only once closing succeeds; a failure here discards the file
        // as a failed write does.
        if (!target.closeFile(&closeError)) {
            target.discardFile();
            result.errorText = tr("无法写入“%1”：%2").arg(shown, closeError);
            return result;
        }
    }
    // The one place that reports success, reached when the whole plan is written; an empty archive
    // gets here too, with just the destination folder created.
    result.ok = true;
    return result;
}

} // namespace ZipExpander
