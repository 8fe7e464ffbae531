#ifndef KILNWORTH_CATALOGUECACHE_H
#define KILNWORTH_CATALOGUECACHE_H

#include "client/catalogue/uupbuild.h"

#include <QCoreApplication>
#include <QList>
#include <QString>

#include <optional>

// The build list as it was last fetched, kept in the platform's cache folder
// with the time it came, so that a start shows builds at once (and offline
// at all). Each service address has a file of its own, and the file names
// the address it came from: a list kept from a mirror or a test service is
// never shown as another's. The file is replaced in one step, a link in its
// place replaced by a file rather than followed; what is read back is
// outside input: a regular file only, bounded in size, every field checked,
// and a file that fails any check is not used at all.
class CatalogueCache
{
    Q_DECLARE_TR_FUNCTIONS(CatalogueCache)

public:
    struct Contents
    {
        QList<UupBuild> builds;
        qint64 fetchedAtMs = 0; // when the service gave this list
    };

    // folder: where the file lives; empty takes defaultFolder(). service:
    // the catalogue's address (the API's base URL) the list comes from.
    CatalogueCache(const QString &folder, const QString &service);

    // The platform's cache folder for this program.
    static QString defaultFolder();
    QString filePath() const;

    // The kept list, or nullopt when there is none or it cannot be used:
    // *ignored (when given) then tells whether a file was there that is too
    // large, does not parse or holds a value out of range. nowMs bounds the
    // fetch time a file may claim.
    std::optional<Contents> read(qint64 nowMs, bool *ignored = nullptr) const;
    // Replaces the kept list. False when it cannot be written, with the
    // reason in *failure (when given). A file another program holds open
    // without letting it be replaced (Windows) is tried again for a few
    // seconds: call it on a worker.
    bool write(const QList<UupBuild> &builds, qint64 fetchedAtMs, QString *failure = nullptr) const;

    // How old a list fetched at fetchedAtMs is, in words ("3 小时前").
    static QString ageText(qint64 fetchedAtMs, qint64 nowMs);
    // The status while the kept list is shown and a fresh one is on its way.
    static QString refreshingText(qint64 fetchedAtMs, qint64 nowMs);
    // The status when the kept list is shown and the fresh one did not come.
    static QString offlineText(qint64 fetchedAtMs, qint64 nowMs);

    // "builds-<16 hex digits of the address's SHA-256>.json"
    static QString fileName(const QString &service);
    // The real catalogue holds some tens of thousands of builds, about 170
    // bytes each as written here: a few MB. 100,000 builds and 16 MiB leave
    // it room to grow several times over, and keep reading the file (the
    // bytes, the parsed document and the list together) at about 100 MB, half
    // the program's memory goal (kilnworth-bench catalogue measures it). A
    // list larger than this is not kept.
    static constexpr qint64 SizeLimit = 16 * 1024 * 1024;
    static constexpr qsizetype BuildLimit = 100000;
    static constexpr qsizetype FieldLimit = 1024;

private:
    QString folder;
    QString service;
};

#endif
