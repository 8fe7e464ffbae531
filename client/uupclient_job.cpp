// The job's first steps: start (checks, work directory clean-up) and the
// download of the conversion pack.
#include "client/uupclient.h"

#include "client/jobfiles.h"
#include "client/serviceurls.h"
#include "client/uupfilelist.h"
#include "platform/platform.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

void UupClient::startJob(const UupBuild &build, const QString &lang, const QString &edition,
                         bool updates, bool esd, const QString &outputDirectory)
{
    // A pack request in flight belongs to a job as much as the run does.
    if (running || reply) {
        Q_EMIT errorOccurred(tr("已有任务正在运行"));
        return;
    }
    if (build.uuid.isEmpty() || lang.isEmpty() || edition.isEmpty()) {
        Q_EMIT errorOccurred(tr("请先选择构建、语言和版本"));
        return;
    }
    const QString workDir = JobFiles::workDirectory();
    if (workDir.contains(QLatin1Char(' '))) {
        Q_EMIT errorOccurred(tr("工作目录不能包含空格：%1").arg(workDir));
        return;
    }
    // A path the batch file cannot spell would make the run write its log and
    // exit file nowhere, and the job would wait six hours for nothing.
    if (Platform::runsAutorunCmd() && !JobFiles::autorunCanName(workDir)) {
        Q_EMIT errorOccurred(tr("工作目录路径含有批处理无法使用的字符，请把 Kilnworth 放到纯英文路径下：%1").arg(workDir));
        return;
    }
    if (!QDir().mkpath(workDir)) {
        Q_EMIT errorOccurred(tr("无法创建工作目录：%1").arg(workDir));
        return;
    }
    if (outputDirectory.isEmpty() || !QDir().mkpath(outputDirectory)) {
        Q_EMIT errorOccurred(tr("无法创建输出目录：%1").arg(outputDirectory));
        return;
    }
    outputDir = outputDirectory;

    // Clean up an earlier run; downloaded UUP files stay for the next one.
    QDir work(workDir);
    const QStringList oldFiles = work.entryList({ QStringLiteral("uup_*") }, QDir::Files);
    for (const QString &name : oldFiles)
        work.remove(name);
    work.rmdir(QStringLiteral("UUPs"));

    const QStringList leftoverIsos = work.entryList({ QStringLiteral("*.iso") }, QDir::Files,
                                                    QDir::Name | QDir::IgnoreCase);
    for (const QString &name : leftoverIsos) {
        const QString isoPath = workDir + QLatin1Char('/') + name;
        if (moveIsoToOutput(isoPath) == isoPath) {
            Q_EMIT errorOccurred(
                    tr("工作目录里还有上次生成的 ISO，无法移动到输出目录，请手动处理后再开始：%1").arg(isoPath));
            return;
        }
    }

    logPath = workDir + QStringLiteral("/uup_run.log");
    flagPath = workDir + QStringLiteral("/uup_done.flag");
    logOffset = 0;
    lastIsoSize = 0;
    stableTicks = 0;
    startedAt = currentTime();
    scriptPid = 0;
    logDecoder.resetState();
    downloadProgress.clear();
    fileListFailed = false;
    convertingShown = false;
    QFile::remove(logPath);
    QFile::remove(flagPath);

    const QString zipPath = workDir + QLatin1Char('/')
            + JobFiles::zipFileName(build.build, lang, edition);

    // Download
    const QUrl url = ServiceUrls::endpoint(siteBaseUrl, QStringLiteral("/get.php"),
                                           { { QStringLiteral("id"), build.uuid },
                                             { QStringLiteral("pack"), lang },
                                             { QStringLiteral("edition"), edition.toLower() } });
    QByteArray body = QByteArrayLiteral("autodl=2");
    if (updates)
        body += QByteArrayLiteral("&updates=1");
    if (esd)
        body += QByteArrayLiteral("&esd=1");

    Q_EMIT stageChanged(tr("正在生成 UUP 转换包…"));
    appendLog(tr("[1/4] 请求官方转换包：%1").arg(url.toString()));

    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("application/x-www-form-urlencoded"));
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Kilnworth/1.0 (Qt6)"));
    request.setTransferTimeout(0); // a slow pack is never given up by the client
    QNetworkReply *posted = manager->post(request, body);
    reply = posted;
    connect(posted, &QNetworkReply::downloadProgress, this,
            [this, posted](qint64 received, qint64 total) { onPackProgress(posted, received, total); });
    connect(posted, &QNetworkReply::finished, this,
            [this, posted, zipPath, workDir]() { onPackFinished(posted, zipPath, workDir); });

    // The set's size, asked for at the same time; the job never waits for it.
    fileList->fetch(apiBaseUrl, build.uuid, lang, edition);
}

void UupClient::onFileList(const QList<UupFile> &files)
{
    if (!running && !reply)
        return; // the job ended before the answer came
    downloadProgress.setFiles(files);
    appendLog(tr("UUP 文件共 %1 个，合计 %2 GiB")
                      .arg(files.size())
                      .arg(DownloadProgress::gibText(downloadProgress.total())));
}

void UupClient::onPackProgress(QNetworkReply *source, qint64 received, qint64 total)
{
    if (!reply || source != reply)
        return;
    Q_EMIT progressChanged(received, total);
    const QString totalText = total > 0 ? QString::number(total / 1024) : QStringLiteral("?");
    Q_EMIT detailChanged(tr("转换包 %1 / %2").arg(QString::number(received / 1024.0, 'f', 0), totalText));
}

void UupClient::onPackFinished(QNetworkReply *source, const QString &zipPath, const QString &workDir)
{
    source->deleteLater();
    // A reply that is no longer the job's (cancelled) is dropped unread.
    if (!reply || source != reply)
        return;
    reply = nullptr;

    if (source->error() != QNetworkReply::NoError) {
        failJob(tr("下载转换包失败：%1").arg(source->errorString()));
        return;
    }
    const QByteArray body = source->readAll();
    if (body.size() < 1024 || !body.startsWith("PK")) {
        failJob(tr("转换包内容异常（不是有效 ZIP，大小 %1 字节）").arg(body.size()));
        return;
    }

    QFile zip(zipPath);
    if (!zip.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        failJob(tr("无法保存转换包：%1").arg(zipPath));
        return;
    }
    const qint64 written = zip.write(body);
    const bool flushed = zip.flush();
    zip.close();
    if (written != body.size() || !flushed || zip.error() != QFileDevice::NoError) {
        // A partial pack must never be expanded by a later step.
        QFile::remove(zipPath);
        failJob(tr("无法保存转换包：%1").arg(zipPath));
        return;
    }
    appendLog(tr("[2/4] 转换包已保存：%1（%2 字节）").arg(zipPath, QString::number(body.size())));

    running = true;
    extractPackage(zipPath, workDir);
}

void UupClient::failJob(const QString &message)
{
    monitorTimer->stop();
    running = false;
    Q_EMIT errorOccurred(message);
}
