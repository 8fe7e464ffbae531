// Plays the UUP dump service on loopback for the offline demo:
//   kilnworth-demo-service [port]     (0 or nothing picks a free port)
// The first line of output is the service's URL; a line per request follows.
#include "demo/demopack.h"
#include "loopbackservice.h"

#include <QCoreApplication>
#include <QJsonDocument>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const quint16 port = argc > 1 ? quint16(QByteArray(argv[1]).toUShort()) : 0;

    auto answer = [](const QJsonObject &response) {
        return LoopbackService::json(QJsonDocument(QJsonObject{ { "response", response },
                                                                { "jsonApiVersion", "demo" } }).toJson(QJsonDocument::Compact));
    };
    LoopbackService service;
    auto serve = [&service](const QByteArray &path, const LoopbackService::Response &response) {
        service.setHandler(path, [response](const LoopbackService::Request &request) {
            std::printf("%s %s\n", request.method.constData(), request.target.constData());
            std::fflush(stdout);
            return response;
        });
    };
    serve("/listid.php", answer(DemoPack::builds()));
    serve("/listlangs.php", answer(DemoPack::languages()));
    serve("/listeditions.php", answer(DemoPack::editions()));
    LoopbackService::Response pack;
    pack.headers << qMakePair(QByteArray("Content-Type"), QByteArray("application/zip"));
    pack.body = DemoPack::zip();
    // get.php answers two callers: the JSON API's file list (GET, noLinks=1)
    // and the site's pack (POST).
    QList<QPair<QString, qint64>> files;
    for (int part = 1; part <= 10; ++part)
        files.append({ QStringLiteral("demo-part-%1.esd").arg(part), 150 * 1024 * 1024 });
    const LoopbackService::Response fileList = LoopbackService::fileList(files);
    service.setHandler("/get.php", [pack, fileList](const LoopbackService::Request &request) {
        std::printf("%s %s\n", request.method.constData(), request.target.constData());
        std::fflush(stdout);
        return LoopbackService::isFileListQuery(request) ? fileList : pack;
    });

    if (!service.start(port)) {
        std::fprintf(stderr, "kilnworth-demo-service: cannot listen on port %u: %s\n", unsigned(port),
                     qPrintable(service.errorString()));
        return 1;
    }
    std::printf("%s\n", qPrintable(service.baseUrl()));
    std::fflush(stdout);
    return app.exec();
}
