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

// The first build for which the service makes additional editions.
constexpr int FirstBuildWithAdditionalEditions = 17107;

// The build's number before its first dot ("22621" of "22621.1"), 0 when it
// has none (the catalogue writes UNKNOWN for some builds).
int buildNumber(const QString &build);

// The editions the conversion can derive from the chosen base editions of
// a build, by the names the service takes (CoreSingleLanguage, Enterprise,
// IoTEnterprise, ...): what the service's own form offers as additional
// editions. In the order of the base editions, each name once; none for a
// build before FirstBuildWithAdditionalEditions or of an unknown number.
QStringList additionalEditions(const QStringList &baseEditions, const QString &build);

// Why the request cannot become an ISO, in words both front ends show as
// they are; empty when it can. Checked before anything is downloaded, with
// the service's own rules for several editions: no edition twice, and
// additional editions only for a build from 17107 on, not for a server
// build or edition, and only those the base editions allow.
QString requestProblem(const JobRequest &request);

// Whether path is a full path wherever the rule is asked: a relative output
// folder would put the ISO wherever the program happened to be started.
bool isFullPath(const QString &path);

} // namespace CatalogueOffer

#endif
