#include "cli/commandrunner.h"

#include "cli/consoleprinter.h"
#include "client/catalogue/buildlist.h"
#include "client/catalogue/cataloguecache.h"
#include "client/catalogue/catalogueoffer.h"
#include "client/job/isohasher.h"
#include "client/job/jobfiles.h"
#include "client/job/jobrecord.h"
#include "client/job/workfolder.h"
#include "client/job/runfolderrules.h"
#include "client/catalogue/servicenames.h"
#include "client/catalogue/catalogueclient.h"
#include "client/job/isojob.h"
#include "client/job/workfolderrule.h"
#include "platform/platform.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QRegularExpression>
#include <QTimer>
#include <QtGlobal>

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

// The catalogue gives no date as null, which the client keeps as 0.
QString dateText(qint64 created)
{
    if (created <= 0)
        return QStringLiteral("—");
    return QDateTime::fromSecsSinceEpoch(created).toLocalTime().toString(QStringLiteral("yyyy-MM-dd"));
}

QJsonValue secondsOrNull(qint64 seconds)
{
    return seconds > 0 ? QJsonValue(seconds) : QJsonValue(QJsonValue::Null);
}

QString plain(const QString &text)
{
    return ConsolePrinter::plainText(text);
}

QJsonObject buildObject(const UupBuild &build)
{
    return { { QStringLiteral("uuid"), plain(build.uuid) },
             { QStringLiteral("title"), plain(build.title) },
             { QStringLiteral("build"), plain(build.build) },
             { QStringLiteral("arch"), plain(build.arch) },
             { QStringLiteral("created"), secondsOrNull(build.created) } };
}

// The work folder for --work DIR, or the default one beside the program,
// under the same rule as a folder chosen in the window: the real path, never
// a link, and DIR itself only when it is empty or already a work folder.
WorkFolderRule::Choice workFolderFor(const QString &given)
{
    return WorkFolderRule::apply(given.isEmpty() ? JobFiles::workDirectory() : given, FolderEnvironment::current());
}

} // namespace

CommandRunner::CommandRunner(const CommandLineOptions &commandOptions, ConsolePrinter *consolePrinter,
                             QObject *parent)
    : QObject(parent)
    , options(commandOptions)
    , printer(consolePrinter)
    , client(new CatalogueClient(this))
    , job(new IsoJob(this))
{
    connect(client, &CatalogueClient::buildsReady, this, &CommandRunner::onBuilds);
    connect(client, &CatalogueClient::langsReady, this, &CommandRunner::onLangs);
    connect(client, &CatalogueClient::editionsReady, this, &CommandRunner::onEditions);
    connect(client, &CatalogueClient::apiVersionReady, this, &CommandRunner::onApiVersion);
    connect(client, &CatalogueClient::errorOccurred, this, &CommandRunner::onError);
    connect(job, &IsoJob::failed, this, &CommandRunner::onError);
    connect(job, &IsoJob::finished, this, &CommandRunner::onIsoFinished);
    connect(job, &IsoJob::cancelled, this, &CommandRunner::onJobCancelled);
    // What the job says while it runs; how it ended is said once, by the
    // handler of that ending.
    const auto jobReports = [this]() { return phase == Phase::Job && job->state() != IsoJob::Idle; };
    connect(job, &IsoJob::stageChanged, this, [this, jobReports](const QString &text) {
        if (jobReports())
            printer->stage(text);
    });
    connect(job, &IsoJob::logText, this, [this, jobReports](const QString &text) {
        if (jobReports())
            printer->logText(text);
    });
    connect(job, &IsoJob::stepProgress, this,
            [this, jobReports](IsoJob::Step step, qlonglong done, qlonglong total) {
                if (jobReports())
                    printer->progress(step, done, total);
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
    if (options.command == QLatin1String("version")) {
        client->fetchApiVersion();
        return;
    }
    if (options.command == QLatin1String("build") && !useWorkFolder())
        return;
    if (options.command == QLatin1String("list") && options.offline) {
        listKeptBuilds();
        return;
    }
    // The editions' additional ones depend on the build's number, which
    // only the catalogue gives.
    const bool needsCatalogue = options.command == QLatin1String("list") || options.command == QLatin1String("build")
            || options.command == QLatin1String("editions") || !looksLikeUuid(options.positional.first());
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
    const QString folder = workFolder();
    if (folder.isEmpty())
        return false;
    if (!QDir().mkpath(folder)) {
        printer->error(tr("%1：%2").arg(tr("无法创建工作目录"), QDir::toNativeSeparators(folder)), UsageError);
        end(UsageError);
        return false;
    }
    job->setWorkDirectory(folder);
    return true;
}

QString CommandRunner::workFolder()
{
    const WorkFolderRule::Choice choice = workFolderFor(options.workDir);
    if (!choice.problem.isEmpty()) {
        printer->error(tr("%1：%2").arg(choice.problem, QDir::toNativeSeparators(choice.path)), UsageError);
        end(UsageError);
        return QString();
    }
    if (!choice.note.isEmpty() && options.command == QLatin1String("build"))
        printer->line(tr("[提示] %1：%2").arg(choice.note, QDir::toNativeSeparators(choice.folder)));
    return choice.folder;
}

namespace {

QString stateText(JobState state)
{
    switch (state) {
    case JobState::Requesting: return QCoreApplication::translate("CommandRunner", "正在请求转换包");
    case JobState::Preparing: return QCoreApplication::translate("CommandRunner", "正在准备");
    case JobState::Running: return QCoreApplication::translate("CommandRunner", "正在运行");
    case JobState::HandingOff: return QCoreApplication::translate("CommandRunner", "正在移出 ISO");
    case JobState::Completed: return QCoreApplication::translate("CommandRunner", "已完成");
    case JobState::Failed: return QCoreApplication::translate("CommandRunner", "失败");
    case JobState::Cancelled: return QCoreApplication::translate("CommandRunner", "已取消");
    case JobState::TimedOut: return QCoreApplication::translate("CommandRunner", "已超时");
    case JobState::Stale: return QCoreApplication::translate("CommandRunner", "记录已过时");
    }
    return QString();
}

// The code and its one name, without brackets that would nest around a
// name that has its own.
QString withName(const QString &code, const QString &name)
{
    const QString shownCode = ConsolePrinter::plainText(code);
    const QString shownName = ConsolePrinter::plainText(name);
    return shownName.isEmpty() || shownName == shownCode
            ? shownCode
            : QCoreApplication::translate("CommandRunner", "%1 · %2").arg(shownCode, shownName);
}

// The run's exit code as a number, null while there is none.
QJsonValue exitCodeValue(const QString &recorded)
{
    bool ok = false;
    const int code = recorded.trimmed().toInt(&ok);
    return ok ? QJsonValue(code) : QJsonValue(QJsonValue::Null);
}

} // namespace

// What the work folder's record says, whoever started the job.
void CommandRunner::showStatus()
{
    const QString folder = workFolder();
    if (folder.isEmpty())
        return;
    RunControl processes;
    const WorkFolder work(folder, &processes);
    const WorkFolder::Status status = work.status(QDateTime::currentMSecsSinceEpoch());
    if (!status.read.value) {
        printer->error(status.read.unreadable
                               ? tr("工作目录中的任务记录无法识别，已忽略：%1").arg(QDir::toNativeSeparators(work.recordPath()))
                               : tr("工作目录中没有任务记录：%1").arg(QDir::toNativeSeparators(folder)),
                       JobFailed);
        end(JobFailed);
        return;
    }
    const JobRecord &record = *status.read.value;
    const bool alive = status.alive;
    // A live record whose run is not provably ours is said to be so, once,
    // and marked ended (the work folder does that), as the window does.
    const bool stale = status.stale;
    if (status.staleNotWritten)
        printer->line(tr("[警告] 无法写入任务记录：%1").arg(QDir::toNativeSeparators(folder)));
    const QString state = JobStates::word(record.state);
    const QString started = record.startedAt > 0
            ? QDateTime::fromMSecsSinceEpoch(record.startedAt).toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
            : QString();
    if (printer->json()) {
        printer->event(QStringLiteral("status"),
                       { { QStringLiteral("workDir"), folder },
                         { QStringLiteral("build"), ConsolePrinter::plainText(record.build()) },
                         { QStringLiteral("lang"), ConsolePrinter::plainText(record.lang()) },
                         { QStringLiteral("langName"), ConsolePrinter::plainText(ServiceNames::languageName(record.lang(), QString())) },
                         { QStringLiteral("edition"), ConsolePrinter::plainText(record.edition()) },
                         { QStringLiteral("editionName"), ConsolePrinter::plainText(ServiceNames::editionName(record.edition(), QString())) },
                         { QStringLiteral("editions"), QJsonArray::fromStringList(record.request.editions) },
                         { QStringLiteral("extras"), QJsonArray::fromStringList(record.request.extraEditions) },
                         { QStringLiteral("state"), state },
                         { QStringLiteral("pid"), qint64(record.pid) },
                         { QStringLiteral("alive"), alive },
                         { QStringLiteral("stale"), stale },
                         { QStringLiteral("staleReason"), stale ? ConsolePrinter::plainText(status.staleReason) : QString() },
                         { QStringLiteral("startedAt"), record.startedAt > 0 ? QJsonValue(record.startedAt)
                                                                              : QJsonValue(QJsonValue::Null) },
                         { QStringLiteral("exitCode"), exitCodeValue(record.exitCode) },
                         { QStringLiteral("iso"), ConsolePrinter::plainText(record.isoName) },
                         { QStringLiteral("output"), record.outputDir } });
        end(Success);
        return;
    }
    const QString none = tr("—");
    const auto orNone = [&none](const QString &text) { return text.isEmpty() ? none : ConsolePrinter::plainText(text); };
    printer->line(tr("工作目录：%1").arg(QDir::toNativeSeparators(folder)));
    printer->line(tr("构建：%1").arg(orNone(record.build())));
    printer->line(tr("语言：%1").arg(record.lang().isEmpty() ? none
                                    : withName(record.lang(), ServiceNames::languageName(record.lang(), QString()))));
    if (record.multiEdition())
        printer->line(tr("版本：%1").arg(ServiceNames::editionsText(record.isoEditions())));
    else
        printer->line(tr("版本：%1").arg(record.edition().isEmpty() ? none
                                        : withName(record.edition(), ServiceNames::editionName(record.edition(), QString()))));
    printer->line(tr("状态：%1").arg(stateText(record.state)));
    if (stale)
        printer->line(tr("运行进程：%1（记录已过时：%2；已标记为结束）").arg(QString::number(record.pid), status.staleReason));
    else if (record.pid == 0 && record.launched())
        printer->line(tr("运行进程：没有进程号（%1）").arg(alive ? tr("文件仍在变化") : tr("文件已无变化")));
    else if (record.pid == 0)
        printer->line(tr("运行进程：尚未启动"));
    else
        printer->line(tr("运行进程：%1（%2）").arg(record.pid).arg(alive ? tr("仍在运行") : tr("已结束")));
    printer->line(tr("开始时间：%1").arg(started.isEmpty() ? none : started));
    printer->line(tr("退出码：%1").arg(orNone(record.exitCode)));
    printer->line(tr("ISO：%1").arg(orNone(record.isoName)));
    end(Success);
}

// Ends the recorded run's whole process tree, whoever started it, once the
// work folder has proven the record's process to be that run; a window that
// follows the run sees it end and the record say cancelled.
void CommandRunner::cancelRecordedRun()
{
    const QString folder = workFolder();
    if (folder.isEmpty())
        return;
    RunControl processes;
    const WorkFolder work(folder, &processes);
    const WorkFolder::Cancel cancel = work.cancelRecordedRun();
    if (cancel.recordNotWritten)
        printer->line(tr("[警告] 无法写入任务记录：%1").arg(QDir::toNativeSeparators(folder)));
    QString refusal;
    switch (cancel.result) {
    case WorkFolder::CancelResult::Cancelled: break;
    case WorkFolder::CancelResult::Unreadable:
        refusal = tr("工作目录中的任务记录无法识别，已忽略：%1").arg(QDir::toNativeSeparators(work.recordPath()));
        break;
    case WorkFolder::CancelResult::NoRecord:
    case WorkFolder::CancelResult::NotLive:
        refusal = tr("工作目录中没有进行中的任务：%1").arg(QDir::toNativeSeparators(folder));
        break;
    case WorkFolder::CancelResult::NoProcess:
        refusal = tr("记录的转换没有进程号，无法从这里结束它；请在任务管理器（Linux 上为系统监视器）中结束运行 uup_autorun 的进程");
        break;
    case WorkFolder::CancelResult::NotLaunched:
        refusal = tr("任务的转换尚未启动，请在启动它的窗口或命令中取消");
        break;
    case WorkFolder::CancelResult::Ended:
        refusal = tr("记录的转换（进程 %1）已不在运行").arg(cancel.pid);
        break;
    case WorkFolder::CancelResult::Stale:
        refusal = tr("任务记录已过时：%1。记录已标记为结束，没有结束任何进程").arg(cancel.staleReason);
        break;
    case WorkFolder::CancelResult::Refused:
        refusal = RunSession::killRunText(Platform::KillResult::Refused);
        break;
    case WorkFolder::CancelResult::Failed:
        refusal = RunSession::killRunText(Platform::KillResult::Failed);
        break;
    case WorkFolder::CancelResult::NotOurs:
        refusal = tr("进程 %1 已不是记录的转换，没有结束任何进程").arg(cancel.pid);
        break;
    }
    if (!refusal.isEmpty()) {
        printer->error(refusal, JobFailed);
        end(JobFailed);
        return;
    }
    if (printer->mode() == ConsolePrinter::Mode::Json)
        printer->event(QStringLiteral("cancelled"), { { QStringLiteral("pid"), qint64(cancel.pid) },
                                                     { QStringLiteral("workDir"), folder } });
    else
        printer->line(tr("已结束转换（进程 %1）及其所有子进程，任务记为已取消").arg(cancel.pid));
    end(Success);
}

void CommandRunner::interrupt()
{
    if (phase == Phase::Ended)
        return;
    if (phase == Phase::Job && job->state() == IsoJob::Hashing) {
        // The ISO is made; what is interrupted is its checksum, given up.
        printer->finishJob();
        job->cancel();
        printer->error(tr("已中断"), Interrupted);
        end(Interrupted);
        return;
    }
    if (phase == Phase::Job) {
        printer->finishJob();
        // The run's tree is ended on a worker (as an expansion is stopped,
        // and a launch comes back from its prompt): the job's cancelled
        // report, or its failed one when the run could not be ended, then
        // ends this program with its one message.
        job->cancel();
        if (phase == Phase::Ended || job->state() != IsoJob::Idle)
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
        listBuilds(builds);
        return;
    }
    if (lookingUpUuid) {
        // The languages were empty: a build without any, or no build at all.
        for (const UupBuild &build : builds) {
            if (build.uuid.compare(chosen.uuid, Qt::CaseInsensitive) == 0) {
                chosen = build;
                chosenListed = true;
                noLanguages();
                return;
            }
        }
        printer->error(tr("没有 UUID 为 %1 的构建").arg(chosen.uuid), UsageError);
        end(UsageError);
        return;
    }
    if (options.command == QLatin1String("editions") && looksLikeUuid(options.positional.first())) {
        // A uuid the catalogue does not list may still have editions; its
        // number, and so its additional editions, stay unknown.
        catalogueSearched = true;
        chosen.uuid = options.positional.first();
        for (const UupBuild &build : builds) {
            if (build.uuid.compare(chosen.uuid, Qt::CaseInsensitive) == 0) {
                chosen = build;
                chosenListed = true;
            }
        }
        client->fetchLangs(chosen.uuid);
        return;
    }
    if (!resolveBuild(builds))
        return;
    chosenListed = true;
    client->fetchLangs(chosen.uuid);
}

void CommandRunner::listBuilds(const QList<UupBuild> &builds)
{
    BuildList list;
    list.setBuilds(builds);
    list.setFilter(options.arch, options.search);
    const QList<UupBuild> shown = list.matching(options.limit);
    printBuilds(shown);
    printer->listEnd(shown.size(), options.search.trimmed().isEmpty() && options.arch.isEmpty()
                                           ? tr("服务的构建列表为空")
                                           : tr("没有符合条件的构建"));
    end(Success);
}

void CommandRunner::listKeptBuilds()
{
    const CatalogueCache cache = client->keptList();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    bool ignored = false;
    const std::optional<CatalogueCache::Contents> kept = cache.read(now, &ignored);
    if (!kept) {
        printer->error(ignored ? tr("已保存的构建列表无法识别，已忽略：%1").arg(QDir::toNativeSeparators(cache.filePath()))
                               : tr("没有已保存的构建列表：联网时运行一次 kilnworth-cli list（或打开窗口）后才有"),
                       ServiceError);
        end(ServiceError);
        return;
    }
    printer->remark(tr("构建列表来自 %1（已保存的列表，未联网更新）").arg(CatalogueCache::ageText(kept->fetchedAtMs, now)),
                    QStringLiteral("catalogue"),
                    { { QStringLiteral("source"), QStringLiteral("cache") },
                      { QStringLiteral("fetchedAt"), kept->fetchedAtMs },
                      { QStringLiteral("ageSeconds"), qMax<qint64>(0, (now - kept->fetchedAtMs) / 1000) } });
    listBuilds(kept->builds);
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
    BuildList list;
    list.setBuilds(builds);
    list.setFilter(options.arch, wanted);
    const QList<UupBuild> matches = list.matching();
    if (matches.size() == 1) {
        chosen = matches.first();
        return true;
    }
    if (matches.isEmpty()) {
        printer->error(tr("没有与“%1”匹配的构建").arg(wanted), UsageError);
        end(UsageError);
        return false;
    }
    if (printer->json()) {
        for (qsizetype i = 0; i < matches.size() && i < MatchesShown; ++i)
            printer->event(QStringLiteral("match"), buildObject(matches.at(i)));
    } else {
        printer->line(tr("“%1”匹配了 %2 个构建，请用 UUID 或更确切的搜索指定一个：").arg(wanted).arg(matches.size()));
        printBuilds(matches.mid(0, MatchesShown));
        if (matches.size() > MatchesShown)
            printer->line(tr("……另有 %1 个").arg(matches.size() - MatchesShown));
    }
    // The option that would narrow the search, when the matches differ in it.
    QStringList architectures;
    for (const UupBuild &match : std::as_const(matches)) {
        if (!architectures.contains(match.arch))
            architectures << match.arch;
    }
    if (architectures.size() > 1 && options.arch.isEmpty())
        printer->error(tr("构建不唯一，未开始任务；加上 --arch %1 可缩小范围").arg(architectures.join(QLatin1Char('|'))),
                       UsageError);
    else
        printer->error(tr("构建不唯一，未开始任务"), UsageError);
    end(UsageError);
    return false;
}

void CommandRunner::printBuilds(const QList<UupBuild> &builds)
{
    if (printer->json()) {
        for (const UupBuild &build : builds)
            printer->event(QStringLiteral("build"), buildObject(build));
        return;
    }
    QList<QStringList> rows;
    rows.reserve(builds.size());
    for (const UupBuild &build : builds)
        rows.append({ plain(build.uuid), plain(build.build), plain(build.arch), dateText(build.created),
                      plain(build.title) });
    printer->table(rows);
}

// One name per code: this program's own where it knows the code, the
// service's otherwise, none when neither says more than the code.
void CommandRunner::printCodes(const QString &eventName, const QStringList &codes, const QJsonObject &fancy,
                               const QString &emptyMessage)
{
    const bool languages = eventName == QLatin1String("lang");
    QList<QStringList> rows;
    for (const QString &code : codes) {
        const QString serviceName = fancy.value(code).toString();
        const QString name = plain(languages ? ServiceNames::languageName(code, serviceName)
                                             : ServiceNames::editionName(code, serviceName));
        const QString shownCode = plain(code);
        // What each edition allows to be added to its ISO, for this build.
        const QStringList extras = languages ? QStringList() : CatalogueOffer::additionalEditions({ code }, chosen.build);
        if (printer->json()) {
            QJsonObject fields{ { QStringLiteral("code"), shownCode },
                                { QStringLiteral("name"), name.isEmpty() ? shownCode : name } };
            if (!languages)
                fields.insert(QStringLiteral("extras"), QJsonArray::fromStringList(extras));
            printer->event(eventName, fields);
            continue;
        }
        QStringList row{ shownCode, name == shownCode ? QString() : name };
        if (!extras.isEmpty()) {
            // By their names, as the languages are, with the name --extra takes.
            QStringList shownExtras;
            for (const QString &extra : extras) {
                const QString extraName = ServiceNames::editionName(extra, QString());
                shownExtras << (extraName == extra ? extra : QStringLiteral("%1 (%2)").arg(extraName, extra));
            }
            row << tr("附加版本：%1").arg(shownExtras.join(tr("、")));
        }
        rows.append(row);
    }
    printer->table(rows);
    printer->listEnd(codes.size(), emptyMessage);
}

void CommandRunner::noLanguages()
{
    if (!chosenListed && catalogueSearched) {
        printer->error(tr("没有 UUID 为 %1 的构建").arg(chosen.uuid), UsageError);
        end(UsageError);
        return;
    }
    if (!chosenListed) {
        lookingUpUuid = true;
        client->fetchBuilds();
        return;
    }
    const QString none = tr("该构建没有可制作 ISO 的语言（例如累积更新 Cumulative Update）");
    if (options.command == QLatin1String("langs")) {
        printer->listEnd(0, none);
        end(Success);
        return;
    }
    printer->error(none, UsageError);
    end(UsageError);
}

void CommandRunner::onLangs(const QStringList &serviceCodes, const QJsonObject &fancy)
{
    if (phase != Phase::Catalogue)
        return;
    // The languages the window offers, in its order.
    const QStringList codes = CatalogueOffer::isoLanguages(serviceCodes);
    if (codes.isEmpty()) {
        noLanguages();
        return;
    }
    if (options.command == QLatin1String("langs")) {
        printCodes(QStringLiteral("lang"), codes, fancy, QString());
        end(Success);
        return;
    }
    const QString wanted = options.command == QLatin1String("build") ? options.lang : options.positional.at(1);
    offeredLangs = serviceCodes;
    for (const QString &code : codes) {
        if (code.compare(wanted, Qt::CaseInsensitive) == 0)
            chosenLang = code;
    }
    if (chosenLang.isEmpty()) {
        // The job's own rule says why, in the words the window uses.
        JobRequest request;
        request.build = chosen;
        request.lang = plain(wanted);
        request.editions = { QStringLiteral("-") };
        request.offeredLangs = serviceCodes;
        printer->error(CatalogueOffer::requestProblem(request), UsageError);
        end(UsageError);
        return;
    }
    client->fetchEditions(chosen.uuid, chosenLang);
}

void CommandRunner::onEditions(const QStringList &serviceCodes, const QJsonObject &fancy)
{
    if (phase != Phase::Catalogue)
        return;
    const QStringList codes = CatalogueOffer::isoEditions(serviceCodes);
    const QString none = tr("该构建在 %1 下没有可制作 ISO 的版本").arg(plain(chosenLang));
    if (options.command == QLatin1String("editions")) {
        printCodes(QStringLiteral("edition"), codes, fancy, none);
        end(Success);
        return;
    }
    // The codes and names as the service writes them, whatever their case
    // on the command line.
    const auto asOffered = [](const QString &wanted, const QStringList &offered) {
        for (const QString &name : offered) {
            if (name.compare(wanted, Qt::CaseInsensitive) == 0)
                return name;
        }
        return plain(wanted);
    };
    QStringList editions;
    for (const QString &wanted : std::as_const(options.editions))
        editions << asOffered(wanted, codes);
    QStringList extras;
    const QStringList allowed = CatalogueOffer::additionalEditions(editions, chosen.build);
    for (const QString &wanted : std::as_const(options.extras))
        extras << asOffered(wanted, allowed);
    outDir = QDir(options.outDir.isEmpty() ? QDir::currentPath() : options.outDir).absolutePath();
    JobRequest request;
    request.build = chosen;
    request.lang = chosenLang;
    request.editions = editions;
    request.extraEditions = extras;
    request.updates = options.updates;
    request.esd = options.esd;
    request.outputDir = outDir;
    request.offeredLangs = offeredLangs;
    request.offeredEditions = serviceCodes;
    const QString refusal = codes.isEmpty() ? none : CatalogueOffer::requestProblem(request);
    if (!refusal.isEmpty()) {
        printer->error(refusal, UsageError);
        end(UsageError);
        return;
    }

    phase = Phase::Job;
    if (printer->json()) {
        printer->noteEvent(QStringLiteral("start"), { { QStringLiteral("build"), buildObject(chosen) },
                                                      { QStringLiteral("lang"), plain(chosenLang) },
                                                      { QStringLiteral("edition"), request.edition() },
                                                      { QStringLiteral("editions"), QJsonArray::fromStringList(editions) },
                                                      { QStringLiteral("extras"), QJsonArray::fromStringList(extras) },
                                                      { QStringLiteral("out"), outDir } });
        std::fflush(stdout);
    } else {
        printer->note(tr("制作 %1（%2，%3，%4）→ %5")
                              .arg(plain(chosen.title), plain(chosenLang), (editions + extras).join(tr("、")),
                                   plain(chosen.arch), QDir::toNativeSeparators(outDir)));
    }
    job->start(request);
}

void CommandRunner::onApiVersion(const QString &version)
{
    if (phase != Phase::Catalogue)
        return;
    printVersion(version);
    end(Success);
}

// The program's and Qt's versions are known without the service; its API
// version is unknown (null, "—") when it could not be asked.
void CommandRunner::printVersion(const QString &serviceApi)
{
    const QString shownApi = plain(serviceApi);
    if (printer->json()) {
        printer->event(QStringLiteral("version"),
                       { { QStringLiteral("program"), QCoreApplication::applicationVersion() },
                         { QStringLiteral("qt"), QString::fromLatin1(qVersion()) },
                         { QStringLiteral("qtBuild"), QStringLiteral(QT_VERSION_STR) },
                         { QStringLiteral("serviceApi"),
                           shownApi.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(shownApi) },
                         { QStringLiteral("license"), QStringLiteral("GPL-3.0-or-later") } });
        return;
    }
    printer->line(QStringLiteral("kilnworth-cli %1").arg(QCoreApplication::applicationVersion()));
    printer->line(QStringLiteral("Qt %1").arg(QString::fromLatin1(qVersion())));
    printer->line(tr("UUP dump 服务 API %1").arg(shownApi.isEmpty() ? tr("—") : shownApi));
    printer->line(tr("许可证：GNU GPL 3.0 或更新版本（GPL-3.0-or-later），不提供任何担保"));
}

void CommandRunner::onError(const QString &message)
{
    if (phase == Phase::Catalogue) {
        if (options.command == QLatin1String("version")) {
            // The program's own answer stands; the service's part is unknown.
            printVersion(QString());
            printer->warning(message);
            end(Success);
            return;
        }
        QString shown = message;
        if (options.command == QLatin1String("list")) {
            // The list kept from an earlier fetch is offered, with its age.
            const qint64 now = QDateTime::currentMSecsSinceEpoch();
            const std::optional<CatalogueCache::Contents> kept = client->keptList().read(now);
            if (kept)
                shown += tr("（加上 --offline 可列出 %1保存的构建列表）").arg(CatalogueCache::ageText(kept->fetchedAtMs, now));
        }
        printer->error(shown, ServiceError);
        end(ServiceError);
    } else if (phase == Phase::Job) {
        printer->finishJob();
        // A pack the service refused or never sent is the service's answer,
        // as a refused catalogue query is.
        const int code = job->outcome().atService ? ServiceError : JobFailed;
        // For machines the error stays the last event; people read the
        // error first.
        if (printer->json())
            printRetry();
        printer->error(message, code);
        if (!printer->json())
            printRetry();
        end(code);
    }
}

// The job has handed the ISO off and hashed it: its outcome has the rest.
void CommandRunner::onIsoFinished(const JobOutcome &outcome)
{
    if (phase != Phase::Job)
        return;
    printer->finishJob(); // the checksum's progress line
    const QString isoPath = outcome.isoPath;
    if (outcome.sha256.isEmpty()) {
        printer->error(tr("ISO 已生成在 %1，但无法读取它来计算 SHA-256").arg(QDir::toNativeSeparators(isoPath)),
                       JobFailed);
        end(JobFailed);
        return;
    }
    // The sum file lies beside the ISO, in the form sha256sum -c reads.
    if (outcome.sumFile.isEmpty())
        printer->warning(tr("无法写入 %1").arg(QDir::toNativeSeparators(IsoHasher::sumFilePath(isoPath))));

    // The job keeps the ISO in the work folder when the output folder
    // refused it (read-only, full); that is not the result asked for.
    const JobRequest request = job->request();
    if (printer->json()) {
        printer->event(QStringLiteral("finished"), { { QStringLiteral("iso"), isoPath },
                                                     { QStringLiteral("sha256"), outcome.sha256 },
                                                     { QStringLiteral("delivered"), outcome.delivered },
                                                     { QStringLiteral("editions"), QJsonArray::fromStringList(request.editions) },
                                                     { QStringLiteral("extras"), QJsonArray::fromStringList(request.extraEditions) } });
    } else {
        // An ISO of one edition is told as it always was; the path and the
        // checksum come last.
        if (request.multiEdition())
            printer->line(tr("版本：%1").arg(ServiceNames::editionsText(request.editions + request.extraEditions)));
        printer->line(tr("ISO：%1").arg(QDir::toNativeSeparators(isoPath)));
        printer->line(tr("SHA-256：%1").arg(outcome.sha256));
    }
    if (!outcome.delivered) {
        printer->error(tr("ISO 已制作完成，但无法移到输出目录 %1，它仍在工作目录中")
                               .arg(QDir::toNativeSeparators(outDir)),
                       IsoNotDelivered);
        end(IsoNotDelivered);
        return;
    }
    end(Success);
}

// However the job was cancelled (an interrupt here, a cancel from another
// shell or window), the program ends as an interrupted one, with one message.
void CommandRunner::onJobCancelled(const QString &message)
{
    if (phase != Phase::Job)
        return;
    printer->finishJob();
    if (printer->json())
        printRetry();
    printer->error(message, Interrupted);
    if (!printer->json())
        printRetry();
    end(Interrupted);
}

void CommandRunner::printRetry()
{
    if (!job->canRetry())
        return;
    const QStringList arguments = job->request().toCommandLine(job->workDirectory());
    const QString line = CommandLine::shellLine(arguments);
    printer->remark(tr("重试（已下载的 UUP 文件会继续使用）：%1").arg(line), QStringLiteral("retry"),
                    { { QStringLiteral("command"), line },
                      { QStringLiteral("arguments"), QJsonArray::fromStringList(arguments) } });
}

void CommandRunner::end(int exitCode)
{
    if (phase == Phase::Ended)
        return;
    phase = Phase::Ended;
    Q_EMIT done(exitCode);
}
