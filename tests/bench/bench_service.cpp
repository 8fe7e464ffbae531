// kilnworth-bench-service: the local test service with a synthetic catalogue
// of 20,000 builds shaped like the real one, for timing whole console
// program runs (tools/bench-cli.sh). Prints its URL on the first line.
//   kilnworth-bench-service [builds]
#include "loopbackservice.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? QByteArray(argv[1]).toInt() : 20000;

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
    const QByteArray body = QJsonDocument(QJsonObject{ { "response", QJsonObject{ { "apiVersion", "1" }, { "builds", builds } } },
                                                       { "jsonApiVersion", "0.2" } })
                                    .toJson(QJsonDocument::Compact);

    LoopbackService service;
    service.setResponse("/listid.php", LoopbackService::json(body));
    if (!service.start()) {
        std::fprintf(stderr, "kilnworth-bench-service: %s\n", qPrintable(service.errorString()));
        return 1;
    }
    std::printf("%s\n", qPrintable(service.baseUrl()));
    std::fflush(stdout);
    return app.exec();
}
