#ifndef KILNWORTH_DEMOPACK_H
#define KILNWORTH_DEMOPACK_H

#include <QByteArray>
#include <QJsonObject>

// The demo's stand-in for the UUP dump service: a small catalogue and a
// conversion pack whose scripts simulate a run of about 20 seconds.
namespace DemoPack {

// The "response" objects of the three catalogue queries.
QJsonObject builds();
QJsonObject languages();
QJsonObject editions();

// The pack: the service's layout, with scripts that pretend to download and
// convert (a sparse ISO above 50 MiB at the end, exit code 0).
QByteArray zip();
QByteArray linuxScript();
QByteArray windowsScript();

} // namespace DemoPack

#endif
