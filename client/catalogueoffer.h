#ifndef KILNWORTH_CATALOGUEOFFER_H
#define KILNWORTH_CATALOGUEOFFER_H

#include <QStringList>

struct JobRequest;

// Which of the catalogue's languages and editions can become a bootable ISO.
// The service also lists "neutral" (any language), whose only editions are
// Store app bundles (APP, APP_MOMENT): a pack for those never yields an
// image, so they are not offered for a job.
namespace CatalogueOffer {

// The languages by code, in alphabetical order (as the window's list and
// the console program's show them).
QStringList isoLanguages(const QStringList &codes);
// The editions in the service's order.
QStringList isoEditions(const QStringList &codes);

// The ISO language a first-time user gets: the locale's language ("en_US"
// -> "en-us") when the build offers it, else zh-cn when offered, else empty
// (the list's first then). The window asks with the default locale, which
// is the system's unless the program sets another.
QString firstUseLanguage(const QString &localeName, const QStringList &offered);

// Why the request cannot become an ISO, in words both front ends show as
// they are; empty when it can. Checked before anything is downloaded.
QString requestProblem(const JobRequest &request);

// Whether path is a full path wherever the rule is asked: a relative output
// folder would put the ISO wherever the program happened to be started.
bool isFullPath(const QString &path);

} // namespace CatalogueOffer

#endif
