#ifndef KILNWORTH_CATALOGUECACHE_H
#define KILNWORTH_CATALOGUECACHE_H

#include "client/uupbuild.h"

#include <QCoreApplication>
#include <QList>
#include <QString>

#include <optional>

// The build list as it was last fetched, kept in the platform's cache folder
// with the time it came, so that a start shows builds at once (and offline
// at all). The file is replaced in one step; what is read back is outside
// input: bounded in size, every field checked, and a file that fails any
// check is not used at all.
class CatalogueCache
{
    Q_DECLARE_TR_FUNCTIONS(CatalogueCache)

public:
    struct Contents
    {
        QList<UupBuild> builds;
        qint64 fetchedAtMs = 0; // when the service gave this list
    };

    // folder: where the file lives; empty takes defaultFolder().
    explicit CatalogueCache(const QString &folder = QString());

    // The platform's cache folder for this program.
    static QString defaultFolder();
    QString filePath() const;

    // The kept list, or nullopt when there is none or it cannot be used:
    // *ignored (when given) then tells whether a file was there that is too
    // large, does not parse or holds a value out of range. nowMs bounds the
    // fetch time a file may claim.
    std::optional<Contents> read(qint64 nowMs, bool *ignored = nullptr) const;
    // Replaces the kept list. False when it cannot be written.
    bool write(const QList<UupBuild> &builds, qint64 fetchedAtMs) const;

    // How old a list fetched at fetchedAtMs is, in words ("3 小时前").
    static QString ageText(qint64 fetchedAtMs, qint64 nowMs);
    // The status while the kept list is shown and a fresh one is on its way.
    static QString refreshingText(qint64 fetchedAtMs, qint64 nowMs);
    // The status when the kept list is shown and the fresh one did not come.
    static QString offlineText(qint64 fetchedAtMs, qint64 nowMs);

    static QString fileName() { return QStringLiteral("builds.json"); }
    // A real catalogue is a few MB; the service's answers are capped alike.
    static constexpr qint64 SizeLimit = 64 * 1024 * 1024;
    // More builds than any catalogue holds.
    static constexpr qsizetype BuildLimit = 500000;
    static constexpr qsizetype FieldLimit = 1024;

private:
    QString folder;
};

#endif
