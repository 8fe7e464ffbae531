// kilnworth-bench-service: the local test service in a process of its own,
// for measuring whole console program and window runs from outside.
// Prints its URL on the first line.
//   kilnworth-bench-service [builds]
//       a synthetic catalogue of that many builds (20,000 by default)
//       shaped like the real one, for timing "list" (tools/bench-cli.sh)
//   kilnworth-bench-service --endless-pack
//       the demo catalogue, whose pack request is answered with a body
//       without end, sent as fast as the connection takes it
#include "demo/demopack.h"
#include "loopbackservice.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace {

QByteArray catalogueBody(int count)
{
    const char *archs[] = { "amd64", "arm64", "x86" };
    const char *families[] = { "Windows 11, version 24H2", "Windows 11 Insider Preview", "Windows 10, version 22H2" };
    QJsonArray builds;
    for (int i = 0; i < count; ++i) {
        const QString number = QStringLiteral("26100.%1").arg(i);
        const QLatin1String arch(archs[(i / 3) % 3]);
        const QString family = i % 50 == 7 ? QStringLiteral("Windows Server 2025") : QLatin1String(families[i % 3]);
        builds.append(QJsonObject{
                { "title", QStringLiteral("%1 (%2) %3").arg(family, number, arch) },
                { "build", number },
                { "arch", arch },
                { "uuid", QStringLiteral("%1-0000-4000-8000-%2").arg(i, 8, 16, QLatin1Char('0')).arg(i, 12, 10, QLatin1Char('0')) },
                { "created", i % 50 == 0 ? QJsonValue(QJsonValue::Null) : QJsonValue(1500000000.0 + (i * 7919) % 250000000) },
        });
    }
    return QJsonDocument(QJsonObject{ { "response", QJsonObject{ { "apiVersion", "1" }, { "builds", builds } } },
                                      { "jsonApiVersion", "0.2" } })
            .toJson(QJsonDocument::Compact);
}

// The demo service, except that the pack request (a POST of get.php) gets a
// body that never ends; the file-list query on the same path still answers.
void serveEndlessPack(LoopbackService &service)
{
    DemoPack::serve(service);
    service.setHandler("/get.php", [](const LoopbackService::Request &request) {
        if (LoopbackService::isFileListQuery(request))
            return LoopbackService::fileList({ { QStringLiteral("demo-part-1.esd"), 150 * 1024 * 1024 } });
        LoopbackService::Response endless;
        endless.headers << qMakePair(QByteArray("Content-Type"), QByteArray("application/zip"));
        // Starts as a ZIP does, so that nothing but its size can refuse it.
        endless.body = "PK" + QByteArray(256 * 1024 - 2, 'z');
        endless.contentLength = LoopbackService::OmitLength;
        endless.endless = true;
        return endless;
    });
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();

    LoopbackService service;
    if (mode == "--endless-pack")
        serveEndlessPack(service);
    else
        service.setResponse("/listid.php", LoopbackService::json(catalogueBody(mode.isEmpty() ? 20000 : mode.toInt())));
    if (!service.start()) {
        std::fprintf(stderr, "kilnworth-bench-service: %s\n", qPrintable(service.errorString()));
        return 1;
    }
    std::printf("%s\n", qPrintable(service.baseUrl()));
    std::fflush(stdout);
    return app.exec();
}
