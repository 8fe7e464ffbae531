#ifndef KILNWORTH_BUILDFILTER_H
#define KILNWORTH_BUILDFILTER_H

#include "client/uupbuild.h"

#include <QList>
#include <QString>

// The build list's filter, shared by the window and the console program.
namespace BuildFilter {

// Whether build passes: arch is empty or "all", or found in the build's
// architecture; search is empty or found in its title or build number. Both
// comparisons ignore case; search is taken as it is (trim it first).
bool matches(const UupBuild &build, const QString &arch, const QString &search);

// The builds that pass, in the given order (the catalogue's: newest first),
// at most limit of them when limit >= 0. search is trimmed here.
QList<UupBuild> filtered(const QList<UupBuild> &builds, const QString &arch, const QString &search,
                         qsizetype limit = -1);

} // namespace BuildFilter

#endif
