#include "probes.h"

#include <QFile>
#include <QTimer>

bool UupClientProbe::monitorActive(const UupClient *client)
{
    return client->monitorTimer->isActive();
}

void UupClientProbe::beginMonitoring(UupClient *client, const QString &workDir, const QString &outputDir,
                                     qint64 startedAt)
{
    client->logPath = workDir + QStringLiteral("/uup_run.log");
    client->flagPath = workDir + QStringLiteral("/uup_done.flag");
    client->outputDir = outputDir;
    client->logOffset = 0;
    client->lastIsoSize = 0;
    client->stableTicks = 0;
    client->startedAt = startedAt;
    client->scriptPid = 0;
    client->logDecoder.resetState();
    client->running = true;
}
