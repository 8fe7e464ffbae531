// Plays the UUP dump service on loopback for the offline demo:
//   kilnworth-demo-service [port]     (0 or nothing picks a free port)
// The first line of output is the service's URL; a line per request follows.
#include "demo/demopack.h"
#include "loopbackservice.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const quint16 port = argc > 1 ? quint16(QByteArray(argv[1]).toUShort()) : 0;

    LoopbackService service;
    DemoPack::serve(service, [](const LoopbackService::Request &request) {
        std::printf("%s %s\n", request.method.constData(), request.target.constData());
        std::fflush(stdout);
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
