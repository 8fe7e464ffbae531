// A catalogue answer body through the reply's completion path: it must end
// in exactly one of a ready signal or one error message.
#include "probes.h"

#include <QCoreApplication>

#include <cstdlib>

static UupClient *client = nullptr;
static int readySignals = 0;
static int errorSignals = 0;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    client = new UupClient;
    QObject::connect(client, &UupClient::buildsReady, [](const QList<UupBuild> &) { ++readySignals; });
    QObject::connect(client, &UupClient::errorOccurred, [](const QString &) { ++errorSignals; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    readySignals = 0;
    errorSignals = 0;
    UupClientProbe::completeBuildList(client, QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (readySignals + errorSignals != 1)
        std::abort();
    return 0;
}
