#include "cli/commandrunner.h"

#include "cli/consoleprinter.h"
#include "client/buildfilter.h"
#include "client/isohasher.h"
#include "client/jobfiles.h"
#include "client/jobrecord.h"
#include "client/servicenames.h"
#include "client/uupclient.h"
#include "client/workfolderrules.h"
#include "platform/platform.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTimer>

#include <cstdio>

namespace {

// How many matches an ambiguous build search lists.
constexpr qsizetype MatchesShown = 20;

bool looksLikeUuid(const QString &text)
{
    static const QRegularExpression uuid(
            QStringLiteral("^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$"));
    return uuid.match(text).hasMatch();
}

QString dateText(qint64 created)
{
    if (created <= 0)
        return QStringLiteral("—         ");
    return QDateTime::fromSecsSinceEpoch(created).toLocalTime().toString(QStringLiteral("yyyy-MM-dd"));
}

QJsonObject buildObject(const UupBuild &build)
{
    return { { QStringLiteral("uuid"), build.uuid },
             { QStringLiteral("title"), build.title },
             { QStringLiteral("build"), build.build },
             { QStringLiteral("arch"), build.arch },
             { QStringLiteral("created"), build.created } };
}

// The work folder for --work DIR: DIR itself when a job has been recorded
// there (even one that ended before its pack was expanded), otherwise the
// folder the window would work in when DIR is chosen.
QString workFolderFor(const QString &given)
{
    if (given.isEmpty())
        return JobFiles::workDirectory();
    const QString folder = QDir::cleanPath(QDir(given).absolutePath());
    if (QFileInfo::exists(folder + QLatin1Char('/') + JobFiles::recordFileName()))
        return folder;
    return JobFiles::workFolderIn(folder);
}

QString padded(const QString &text, int width)
{
    return text.size() >= width ? text : text + QString(width - text.size(), QLatin1Char(' '));
}

} // namespace

CommandRunner::CommandRunner(const CommandLineOptions &commandOptions, ConsolePrinter *consolePrinter,
                             QObject *parent)
    : QObject(parent)
    , options(commandOptions)
    , printer(consolePrinter)
    , client(new UupClient(this))
    , hasher(new IsoHasher(this))
{
    connect(hasher, &IsoHasher::finished, this,
            [this](const QString &hex, const QString &sumFile) { onChecksum(hex, sumFile); });
    connect(client, &UupClient::buildsReady, this, &CommandRunner::onBuilds);
    connect(client, &UupClient::langsReady, this, &CommandRunner::onLangs);
    connect(client, &UupClient::editionsReady, this, &CommandRunner::onEditions);
    connect(client, &UupClient::errorOccurred, this, &CommandRunner::onError);
    connect(client, &UupClient::finished, this, &CommandRunner::onIsoFinished);
    connect(client, &UupClient::stageChanged, this, [this](const QString &text) {
        if (phase == Phase::Job)
            printer->stage(text);
    });
    connect(client, &UupClient::logText, this, [this](const QString &text) {
        if (phase == Phase::Job)
            printer->logText(text);
    });
    connect(client, &UupClient::progressChanged, this, [this](qlonglong done, qlonglong total) {
        if (phase == Phase::Job)
            printer->progress(done, total);
    });
}

void CommandRunner::start()
{
    if (options.command == QLatin1String("status")) {
        showStatus();
        return;
    }
    if (options.command == QLatin1String("cancel")) {
        cancelRecordedRun();
        return;
    }
    if (options.command == QLatin1String("build") && !useWorkFolder())
        return;
    const bool needsCatalogue = options.command == QLatin1String("list")
            || options.command == QLatin1String("build") || !looksLikeUuid(options.positional.first());
    if (needsCatalogue) {
        client->fetchBuilds();
        return;
    }
    chosen.uuid = options.positional.first();
    client->fetchLangs(chosen.uuid);
}

// Checked before anything reaches the service, so that a folder the run
// cannot use is a wrong command line rather than a job that fails later.
bool CommandRunner::useWorkFolder()
{
    const QString folder = workFolderFor(options.workDir);
    const QFileInfo info(folder);
    QString problem;
    if (info.exists() && !info.isDir())
        problem = tr("工作目录不是文件夹");
    else
        problem = WorkFolderRules::problem(folder, FolderEnvironment::current());
    if (problem.isEmpty() && !QDir().mkpath(folder))
        problem = tr("无法创建工作目录");
    if (!problem.isEmpty()) {
        printer->error(tr("%1：%2").arg(problem, QDir::toNativeSeparators(folder)), UsageError);
        end(UsageError);
        return false;
    }
    client->setWorkDirectory(folder);
    return true;
}

namespace {

QString stateText(const QString &state)
{
    static const struct { const char *state; const char *text; } names[] = {
        { "requesting", QT_TRANSLATE_NOOP("CommandRunner", "正在请求转换包") },
        { "preparing", QT_TRANSLATE_NOOP("CommandRunner", "正在准备") },
        { "running", QT_TRANSLATE_NOOP("CommandRunner", "正在运行") },
        { "handing-off", QT_TRANSLATE_NOOP("CommandRunner", "正在移出 ISO") },
        { "completed", QT_TRANSLATE_NOOP("CommandRunner", "已完成") },
        { "failed", QT_TRANSLATE_NOOP("CommandRunner", "失败") },
        { "cancelled", QT_TRANSLATE_NOOP("CommandRunner", "已取消") },
        { "timed-out", QT_TRANSLATE_NOOP("CommandRunner", "已超时") },
    };
    for (const auto &name : names) {
        if (state == QLatin1String(name.state))
            return QCoreApplication::translate("CommandRunner", name.text);
    }
    return ConsolePrinter::plainText(state);
}

QString withName(const QString &code, const QString &name)
{
    const QString shownCode = ConsolePrinter::plainText(code);
    return name.isEmpty() || name == code ? shownCode
                                          : QStringLiteral("%1（%2）").arg(shownCode, ConsolePrinter::plainText(name));
}

} // namespace

// What the work folder's record says, whoever started the job.
void CommandRunner::showStatus()
{
    const QString folder = workFolderFor(options.workDir);
    const std::optional<JobRecord> record = JobRecord::read(folder);
    if (!record) {
        printer->error(tr("工作目录中没有任务记录：%1").arg(QDir::toNativeSeparators(folder)), JobFailed);
        end(JobFailed);
        return;
    }
    const bool alive = record->runAlive();
    const QString started = record->startedAt > 0
            ? QDateTime::fromMSecsSinceEpoch(record->startedAt).toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
            : QString();
    if (printer->mode() == ConsolePrinter::Mode::Json) {
        printer->event(QStringLiteral("status"),
                       { { QStringLiteral("workDir"), folder },
                         { QStringLiteral("build"), record->build },
                         { QStringLiteral("lang"), record->lang },
                         { QStringLiteral("langName"), ServiceNames::languageName(record->lang, QString()) },
                         { QStringLiteral("edition"), record->edition },
                         { QStringLiteral("editionName"), ServiceNames::editionName(record->edition, QString()) },
                         { QStringLiteral("state"), record->state },
                         { QStringLiteral("live"), record->live() },
                         { QStringLiteral("pid"), qint64(record->pid) },
                         { QStringLiteral("alive"), alive },
                         { QStringLiteral("startedAt"), record->startedAt },
                         { QStringLiteral("exitCode"), record->exitCode },
                         { QStringLiteral("iso"), record->isoName },
                         { QStringLiteral("output"), record->outputDir } });
        end(Success);
        return;
    }
    const QString none = tr("—");
    const auto orNone = [&none](const QString &text) { return text.isEmpty() ? none : ConsolePrinter::plainText(text); };
    printer->line(tr("工作目录：%1").arg(QDir::toNativeSeparators(folder)));
    printer->line(tr("构建：%1").arg(orNone(record->build)));
    printer->line(tr("语言：%1").arg(record->lang.isEmpty() ? none
                                    : withName(record->lang, ServiceNames::languageName(record->lang, QString()))));
    printer->line(tr("版本：%1").arg(record->edition.isEmpty() ? none
                                    : withName(record->edition, ServiceNames::editionName(record->edition, QString()))));
    printer->line(tr("状态：%1（%2）").arg(stateText(record->state), ConsolePrinter::plainText(record->state)));
    if (record->pid == 0)
        printer->line(tr("运行进程：尚未启动"));
    else
        printer->line(tr("运行进程：%1（%2）").arg(record->pid).arg(alive ? tr("仍在运行") : tr("已结束")));
    printer->line(tr("开始时间：%1").arg(started.isEmpty() ? none : started));
    printer->line(tr("退出码：%1").arg(orNone(record->exitCode)));
    printer->line(tr("ISO：%1").arg(orNone(record->isoName)));
    end(Success);
}

// Ends the recorded run's whole process tree, whoever started it; a window
// that follows the run sees it end and the record say cancelled.
void CommandRunner::cancelRecordedRun()
{
    const QString folder = workFolderFor(options.workDir);
    std::optional<JobRecord> record = JobRecord::read(folder);
    if (!record || !record->live()) {
        printer->error(tr("工作目录中没有进行中的任务：%1").arg(QDir::toNativeSeparators(folder)), JobFailed);
        end(JobFailed);
        return;
    }
    if (record->pid == 0) {
        printer->error(tr("任务的转换尚未启动，请在启动它的窗口或命令中取消"), JobFailed);
        end(JobFailed);
        return;
    }
    if (!record->runAlive()) {
        printer->error(tr("记录的转换（进程 %1）已不在运行").arg(record->pid), JobFailed);
        end(JobFailed);
        return;
    }
    switch (Platform::killRunTree(record->pid)) {
    case Platform::KillResult::Ended:
        break;
    case Platform::KillResult::Refused:
        printer->error(tr("取消需要管理员权限，脚本仍在运行"), JobFailed);
        end(JobFailed);
        return;
    case Platform::KillResult::Failed:
        printer->error(tr("无法确认转换脚本已结束，脚本可能仍在运行"), JobFailed);
        end(JobFailed);
        return;
    }
    record->state = QStringLiteral("cancelled");
    if (!record->write(folder))
        printer->line(tr("[警告] 无法写入任务记录：%1").arg(QDir::toNativeSeparators(folder)));
    if (printer->mode() == ConsolePrinter::Mode::Json)
        printer->event(QStringLiteral("cancelled"), { { QStringLiteral("pid"), qint64(record->pid) },
                                                     { QStringLiteral("workDir"), folder } });
    else
        printer->line(tr("已结束转换（进程 %1）及其所有子进程，任务记为已取消").arg(record->pid));
    end(Success);
}

void CommandRunner::interrupt()
{
    if (phase == Phase::Ended)
        return;
    if (phase == Phase::Job) {
        printer->finishJob();
        // Blocks until the run's process tree is gone. A cancel that could
        // not end it has already said so, and ended this program.
        client->cancel();
        if (phase == Phase::Ended)
            return;
    }
    printer->error(tr("已中断"), Interrupted);
    end(Interrupted);
}

void CommandRunner::onBuilds(const QList<UupBuild> &builds)
{
    if (phase != Phase::Catalogue)
        return;
    if (options.command == QLatin1String("list")) {
        printBuilds(BuildFilter::filtered(builds, options.arch, options.search, options.limit));
        end(Success);
        return;
    }
    if (!resolveBuild(builds))
        return;
    client->fetchLangs(chosen.uuid);
}

bool CommandRunner::resolveBuild(const QList<UupBuild> &builds)
{
    const QString wanted = options.positional.first().trimmed();
    for (const UupBuild &build : builds) {
        if (build.uuid.compare(wanted, Qt::CaseInsensitive) == 0) {
            chosen = build;
            return true;
        }
    }
    const QList<UupBuild> matches = BuildFilter::filtered(builds, options.arch, wanted);
    if (matches.size() == 1) {
        chosen = matches.first();
        return true;
    }
    if (matches.isEmpty()) {
        printer->error(tr("没有与“%1”匹配的构建").arg(wanted), UsageError);
        end(UsageError);
        return false;
    }
    if (printer->mode() == ConsolePrinter::Mode::Json) {
        for (qsizetype i = 0; i < matches.size() && i < MatchesShown; ++i)
            printer->event(QStringLiteral("match"), buildObject(matches.at(i)));
    } else {
        printer->line(tr("“%1”匹配了 %2 个构建，请用 UUID 或更确切的搜索指定一个：").arg(wanted).arg(matches.size()));
        printBuilds(matches.mid(0, MatchesShown));
        if (matches.size() > MatchesShown)
            printer->line(tr("……另有 %1 个").arg(matches.size() - MatchesShown));
    }
    printer->error(tr("构建不唯一，未开始任务"), UsageError);
    end(UsageError);
    return false;
}

void CommandRunner::printBuilds(const QList<UupBuild> &builds)
{
    const bool json = printer->mode() == ConsolePrinter::Mode::Json;
    for (const UupBuild &build : builds) {
        if (json) {
            printer->event(QStringLiteral("build"), buildObject(build));
            continue;
        }
        printer->line(QStringLiteral("%1  %2  %3  %4  %5")
                              .arg(build.uuid, padded(ConsolePrinter::plainText(build.build), 12),
                                   padded(ConsolePrinter::plainText(build.arch), 5), dateText(build.created),
                                   ConsolePrinter::plainText(build.title)));
    }
}

void CommandRunner::printCodes(const QString &eventName, const QStringList &codes, const QJsonObject &fancy)
{
    const bool languages = eventName == QLatin1String("lang");
    for (const QString &code : codes) {
        const QString name = fancy.value(code).toString();
        const QString shown = languages ? ServiceNames::languageName(code, name) : ServiceNames::editionName(code, name);
        if (printer->mode() == ConsolePrinter::Mode::Json) {
            printer->event(eventName, { { QStringLiteral("code"), code },
                                        { QStringLiteral("name"), name },
                                        { QStringLiteral("shown"), shown } });
            continue;
        }
        // The service's own name beside ours, where it says something else.
        const QString visible = ConsolePrinter::plainText(code);
        if (name.isEmpty() && shown == code) {
            printer->line(visible);
            continue;
        }
        QString text = ConsolePrinter::plainText(shown);
        if (!name.isEmpty() && name != shown)
            text = tr("%1（%2）").arg(text, ConsolePrinter::plainText(name));
        printer->line(QStringLiteral("%1  %2").arg(padded(visible, 16), text));
    }
}

void CommandRunner::onLangs(const QStringList &codes, const QJsonObject &fancy)
{
    if (phase != Phase::Catalogue)
        return;
    if (options.command == QLatin1String("langs")) {
        printCodes(QStringLiteral("lang"), codes, fancy);
        end(Success);
        return;
    }
    const QString wanted = options.command == QLatin1String("build") ? options.lang : options.positional.at(1);
    for (const QString &code : codes) {
        if (code.compare(wanted, Qt::CaseInsensitive) == 0)
            chosenLang = code;
    }
    if (chosenLang.isEmpty()) {
        printer->error(tr("该构建没有语言 %1，可用的语言：%2").arg(wanted, codes.join(tr("、"))),
                       UsageError);
        end(UsageError);
        return;
    }
    client->fetchEditions(chosen.uuid, chosenLang);
}

void CommandRunner::onEditions(const QStringList &codes, const QJsonObject &fancy)
{
    if (phase != Phase::Catalogue)
        return;
    if (options.command == QLatin1String("editions")) {
        printCodes(QStringLiteral("edition"), codes, fancy);
        end(Success);
        return;
    }
    QString edition;
    for (const QString &code : codes) {
        if (code.compare(options.edition, Qt::CaseInsensitive) == 0)
            edition = code;
    }
    if (edition.isEmpty()) {
        printer->error(tr("该构建在 %1 下没有版本 %2，可用的版本：%3")
                               .arg(chosenLang, options.edition, codes.join(tr("、"))),
                       UsageError);
        end(UsageError);
        return;
    }

    const QString outDir = QDir(options.outDir.isEmpty() ? QDir::currentPath() : options.outDir).absolutePath();
    phase = Phase::Job;
    if (printer->mode() == ConsolePrinter::Mode::Json) {
        printer->event(QStringLiteral("start"), { { QStringLiteral("build"), buildObject(chosen) },
                                                  { QStringLiteral("lang"), chosenLang },
                                                  { QStringLiteral("edition"), edition },
                                                  { QStringLiteral("out"), outDir } });
        std::fflush(stdout);
    } else {
        printer->line(tr("制作 %1（%2，%3，%4）→ %5")
                              .arg(ConsolePrinter::plainText(chosen.title), chosenLang, edition,
                                   ConsolePrinter::plainText(chosen.arch), outDir));
    }
    client->startJob(chosen, chosenLang, edition, options.updates, options.esd, outDir);
}

void CommandRunner::onError(const QString &message)
{
    if (phase == Phase::Catalogue) {
        printer->error(message, ServiceError);
        end(ServiceError);
    } else if (phase == Phase::Job) {
        printer->finishJob();
        printer->error(message, JobFailed);
        end(JobFailed);
    }
}

void CommandRunner::onIsoFinished(const QString &isoPath)
{
    if (phase != Phase::Job)
        return;
    printer->finishJob();
    phase = Phase::Checksum;
    if (printer->mode() != ConsolePrinter::Mode::Json)
        printer->line(tr("正在计算 SHA-256…"));
    isoPathDone = isoPath;
    // Read on a thread of its own, so that an interrupt is still heard.
    hasher->start(isoPath);
}

void CommandRunner::onChecksum(const QString &hex, const QString &sumFile)
{
    if (phase != Phase::Checksum)
        return;
    const QString isoPath = isoPathDone;
    if (hex.isEmpty()) {
        printer->error(tr("ISO 已生成在 %1，但无法读取它来计算 SHA-256").arg(isoPath), JobFailed);
        end(JobFailed);
        return;
    }
    // The hasher writes the sum file beside the ISO, in the form sha256sum -c reads.
    if (sumFile.isEmpty())
        printer->line(tr("[警告] 无法写入 %1").arg(IsoHasher::sumFilePath(isoPath)));

    if (printer->mode() == ConsolePrinter::Mode::Json) {
        printer->event(QStringLiteral("finished"), { { QStringLiteral("iso"), isoPath },
                                                     { QStringLiteral("sha256"), hex } });
    } else {
        printer->line(tr("ISO：%1").arg(isoPath));
        printer->line(tr("SHA-256：%1").arg(hex));
    }
    end(Success);
}

void CommandRunner::end(int exitCode)
{
    if (phase == Phase::Ended)
        return;
    phase = Phase::Ended;
    hasher->cancel();
    Q_EMIT done(exitCode);
}
