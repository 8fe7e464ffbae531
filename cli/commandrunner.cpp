#include "cli/commandrunner.h"

#include "cli/consoleprinter.h"
#include "client/buildfilter.h"
#include "client/uupclient.h"

#include <QCryptographicHash>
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
{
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
    const bool needsCatalogue = options.command == QLatin1String("list")
            || options.command == QLatin1String("build") || !looksLikeUuid(options.positional.first());
    if (needsCatalogue) {
        client->fetchBuilds();
        return;
    }
    chosen.uuid = options.positional.first();
    client->fetchLangs(chosen.uuid);
}

void CommandRunner::interrupt()
{
    if (phase == Phase::Ended)
        return;
    if (phase == Phase::Job) {
        printer->finishJob();
        // Blocks until the run's process tree is gone.
        client->cancel();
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
    for (const QString &code : codes) {
        const QString name = fancy.value(code).toString();
        if (printer->mode() == ConsolePrinter::Mode::Json) {
            printer->event(eventName, { { QStringLiteral("code"), code }, { QStringLiteral("name"), name } });
            continue;
        }
        const QString visible = ConsolePrinter::plainText(code);
        printer->line(name.isEmpty() ? visible
                                     : QStringLiteral("%1  %2").arg(padded(visible, 16), ConsolePrinter::plainText(name)));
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
        printer->error(tr("该构建没有语言 %1，可用的语言：%2").arg(wanted, codes.join(QStringLiteral("、"))),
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
                               .arg(chosenLang, options.edition, codes.join(QStringLiteral("、"))),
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
    isoFile = new QFile(isoPath, this);
    if (!isoFile->open(QIODevice::ReadOnly)) {
        onChecksum(isoPath, {});
        return;
    }
    hashNextBlock();
}

// A whole ISO takes a while to read: one block per turn of the event loop,
// so that an interrupt is still heard.
void CommandRunner::hashNextBlock()
{
    if (phase != Phase::Checksum)
        return;
    const QByteArray block = isoFile->read(4 * 1024 * 1024);
    if (!block.isEmpty()) {
        isoHash.addData(block);
        QTimer::singleShot(0, this, &CommandRunner::hashNextBlock);
        return;
    }
    const bool complete = isoFile->error() == QFileDevice::NoError && isoFile->atEnd();
    isoFile->close();
    onChecksum(isoPathDone, complete ? isoHash.result().toHex() : QByteArray());
}

void CommandRunner::onChecksum(const QString &isoPath, const QByteArray &digest)
{
    if (phase != Phase::Checksum)
        return;
    if (digest.isEmpty()) {
        printer->error(tr("ISO 已生成在 %1，但无法读取它来计算 SHA-256").arg(isoPath), JobFailed);
        end(JobFailed);
        return;
    }
    // Beside the ISO, in the form sha256sum -c reads.
    const QFileInfo iso(isoPath);
    QFile sums(isoPath + QStringLiteral(".sha256"));
    const QByteArray line = digest + "  " + iso.fileName().toUtf8() + '\n';
    if (!sums.open(QIODevice::WriteOnly | QIODevice::Truncate) || sums.write(line) != line.size()
        || !sums.flush()) {
        printer->line(tr("[警告] 无法写入 %1").arg(sums.fileName()));
    }
    sums.close();

    if (printer->mode() == ConsolePrinter::Mode::Json) {
        printer->event(QStringLiteral("finished"), { { QStringLiteral("iso"), isoPath },
                                                     { QStringLiteral("sha256"), QString::fromLatin1(digest) } });
    } else {
        printer->line(tr("ISO：%1").arg(isoPath));
        printer->line(tr("SHA-256：%1").arg(QString::fromLatin1(digest)));
    }
    end(Success);
}

void CommandRunner::end(int exitCode)
{
    if (phase == Phase::Ended)
        return;
    phase = Phase::Ended;
    Q_EMIT done(exitCode);
}
