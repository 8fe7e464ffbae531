#ifndef KILNWORTH_DEMOPACK_H
#define KILNWORTH_DEMOPACK_H

#include "loopbackservice.h"

#include <QByteArray>
#include <QJsonObject>
#include <QStringList>

#include <functional>

// The demo's stand-in for the UUP dump service: a small catalogue and a
// conversion pack whose scripts simulate a run of about 20 seconds.
namespace DemoPack {

// The "response" object of the build list. One of its builds is a
// cumulative update, which (as on the real service) offers no language.
QJsonObject builds();

// Serves the catalogue and the pack the way the real service answers:
// languages and editions per build and language (with the "neutral"
// pseudo-language and its app-only editions), errors as HTTP 400 with the
// JSON error shape, an empty language list for cumulative updates and
// unknown ids, and get.php's HTML error page for a bad selection. Each
// request is passed to seen first, when given.
void serve(LoopbackService &service, std::function<void(const LoopbackService::Request &)> seen = {});

// What a pack is made for: the ISO's name, the number of UUP files the
// scripts pretend to download (a larger set for several base editions), and
// the additional editions its settings ask the converter for.
struct Contents
{
    QString isoName = QStringLiteral("26100.2605_DEMO_PROFESSIONAL.ISO");
    int parts = 10;
    QStringList virtualEditions;
};

// The pack: the service's layout, with scripts that pretend to download and
// convert (a sparse ISO above 50 MiB at the end, exit code 0). With
// additional editions its settings ask for them as the service's pack does
// (StartVirtual, vAutoEditions, VIRTUAL_EDITIONS_LIST), and the scripts
// pretend to make each.
QByteArray zip(const Contents &contents = Contents());
QByteArray linuxScript(const Contents &contents = Contents());
QByteArray windowsScript(const Contents &contents = Contents());

} // namespace DemoPack

#endif
