/*
 * Decides which languages and editions can go into an ISO, and whether a whole request may become
 * a job. The list functions filter and derive what is offered, and requestProblem() puts single
 * choices through the same functions, so the lists and the refusals follow one rule. It checks in
 * a fixed order and returns the text of the first problem it finds. Nothing here keeps state
 * between calls.
 */
#include "client/catalogue/catalogueoffer.h"

#include "client/job/jobrequest.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>

#include <algorithm>

namespace CatalogueOffer {

namespace {

// Compares whole codes without regard to case and keeps the order of the rest: excluding APP drops
// "app" but not "APP_MOMENT", which needs a word of its own.
QStringList without(const QStringList &codes, std::initializer_list<QLatin1String> excluded)
{
    QStringList kept;
    kept.reserve(codes.size());
    for (const QString &code : codes) {
        bool drop = false;
        for (const QLatin1String &word : excluded)
            drop = drop || code.compare(word, Qt::CaseInsensitive) == 0;
        if (!drop)
            kept << code;
    }
    return kept;
}

// What the service's form offers per base edition, and from which build on.
struct Derivation
{
    // Compared without regard to case. A base edition with no row here has no additional editions.
    const char *base;
    const char *name;
    // 0 sets no limit of its own; the general minimum in additionalEditions() still applies.
    int firstBuild;
};

constexpr Derivation Derivations[] = {
    { "CORE", "CoreSingleLanguage", 0 },
    { "PROFESSIONAL", "ProfessionalWorkstation", 0 },
    { "PROFESSIONAL", "ProfessionalEducation", 0 },
    { "PROFESSIONAL", "Education", 0 },
    { "PROFESSIONAL", "Enterprise", 0 },
    { "PROFESSIONAL", "ServerRdsh", 0 },
    { "PROFESSIONAL", "IoTEnterprise", 18277 },
    { "PROFESSIONAL", "IoTEnterpriseK", 25982 },
    { "PROFESSIONALN", "ProfessionalWorkstationN", 0 },
    { "PROFESSIONALN", "ProfessionalEducationN", 0 },
    { "PROFESSIONALN", "EducationN", 0 },
    { "PROFESSIONALN", "EnterpriseN", 0 },
};

// Server editions, and server builds by their title, get no additional
// editions from the service.
bool isServer(const JobRequest &request)
{
    // Matches the whole word in this case only, so "Windows Server 2022" counts and "Serverless"
    // doesn't.
    static const QRegularExpression serverTitle(QStringLiteral("\\bServer\\b"));
    if (serverTitle.match(request.build.title).hasMatch())
        return true;
    for (const QString &edition : request.editions) {
        if (edition.startsWith(QLatin1String("SERVER"), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace

// Takes the part before the first dot: "26100.1742" gives 26100. Empty text, a part that isn't a
// number, and zero or less all give 0, which callers compare like a very old build.
int buildNumber(const QString &build)
{
    bool ok = false;
    const int number = build.section(QLatin1Char('.'), 0, 0).toInt(&ok);
    return ok && number > 0 ? number : 0;
}

// Names come in the order of the base editions, then of the table. Server builds aren't recognised
// here; requestProblem() tests for them before it calls this.
QStringList additionalEditions(const QStringList &baseEditions, const QString &build)
{
    const int number = buildNumber(build);
    QStringList names;
    if (number < FirstBuildWithAdditionalEditions)
        return names;
    for (const QString &base : baseEditions) {
        for (const Derivation &derivation : Derivations) {
            const QString name = QLatin1String(derivation.name);
            // With PROFESSIONAL and build 22621, IoTEnterprise is added since 22621 is at least
            // 18277, while IoTEnterpriseK is left out because it starts at 25982. The last test
            // keeps a base edition given twice from doubling its names.
            if (base.compare(QLatin1String(derivation.base), Qt::CaseInsensitive) == 0
                && number >= derivation.firstBuild && !names.contains(name))
                names << name;
        }
    }
    return names;
}

QStringList isoLanguages(const QStringList &codes)
{
    // The service lists languages in no order a reader could scan.
    QStringList languages = without(codes, { QLatin1String("neutral") });
    std::stable_sort(languages.begin(), languages.end(), [](const QString &a, const QString &b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    return languages;
}

QStringList isoEditions(const QStringList &codes)
{
    return without(codes, { QLatin1String("APP"), QLatin1String("APP_MOMENT") });
}

// The locale's own language comes first, then zh-cn, and an empty string when neither is offered.
// "pt_BR.UTF-8" becomes "pt-br"; "C" becomes "c", which matches no usual code and so falls through
// to zh-cn.
QString firstUseLanguage(const QString &localeName, const QStringList &offered)
{
    // The service's codes are lower case; one that is not is not taken for
    // another spelling of the same language.
    const QString code = QString(localeName).replace(QLatin1Char('_'), QLatin1Char('-')).section(QLatin1Char('.'), 0, 0).toLower();
    for (const QString &wanted : { code, QStringLiteral("zh-cn") }) {
        if (offered.contains(wanted))
            return wanted;
    }
    return QString();
}

bool isFullPath(const QString &path)
{
    // Where the separator is a slash, a leading one is enough; the Windows forms below are never
    // tried there.
    if (QDir::separator() == QLatin1Char('/'))
        return path.startsWith(QLatin1Char('/'));
    // "\\ISO" on Windows is a folder on whichever drive is current.
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:[/\\\\]"));
    // Exactly two separators and then a name, as in "\\server\share"; either slash is accepted.
    static const QRegularExpression share(QStringLiteral("^[/\\\\]{2}[^/\\\\]"));
    return drive.match(path).hasMatch() || share.match(path).hasMatch();
}

// An empty result means that the request can be made. The order matters: later checks rely on a
// build, a language and at least one edition being present, and the additional editions are judged
// only after the base editions have passed.
QString requestProblem(const JobRequest &request)
{
    // Looks the text up when called; QT_TRANSLATE_NOOP only marks the literals so that the
    // translation tools find them.
    const auto text = [](const char *source) { return QCoreApplication::translate("CatalogueOffer", source); };
    if (request.build.uuid.isEmpty() || request.lang.isEmpty() || request.editions.isEmpty())
        return text(QT_TRANSLATE_NOOP("CatalogueOffer", "请先选择构建、语言和版本"));
    // A list of one goes through the filter the offered languages use, so "Neutral" is refused in
    // any case.
    if (isoLanguages({ request.lang }).isEmpty())
        return text(QT_TRANSLATE_NOOP("CatalogueOffer", "语言 neutral 只有应用商店应用包，不能制作 ISO，请选择一种语言"));
    // An empty offered list means that it isn't known, and the choice passes unchecked. A language
    // that isn't offered is refused here, before the editions are looked at, so their list may
    // still be empty then.
    if (!request.offeredLangs.isEmpty() && !request.offeredLangs.contains(request.lang, Qt::CaseInsensitive)) {
        return text(QT_TRANSLATE_NOOP("CatalogueOffer", "该构建没有语言 %1，可用的语言：%2"))
                .arg(request.lang, isoLanguages(request.offeredLangs).join(text(QT_TRANSLATE_NOOP("CatalogueOffer", "、"))));
    }
    for (const QString &edition : request.editions) {
        if (isoEditions({ edition }).isEmpty())
            return text(QT_TRANSLATE_NOOP("CatalogueOffer", "版本 %1 是应用商店应用包，不能制作 ISO，请选择一个 Windows 版本"))
                    .arg(edition);
        if (!request.offeredEditions.isEmpty() && !request.offeredEditions.contains(edition, Qt::CaseInsensitive)) {
            // The message names only editions that can go into an ISO; when the service offers
            // nothing but app packages, none are left to suggest.
            const QStringList offered = isoEditions(request.offeredEditions);
            if (offered.isEmpty())
                return text(QT_TRANSLATE_NOOP("CatalogueOffer", "该构建在 %1 下没有可制作 ISO 的版本")).arg(request.lang);
            return text(QT_TRANSLATE_NOOP("CatalogueOffer", "该构建在 %1 下没有版本 %2，可用的版本：%3"))
                    .arg(request.lang, edition, offered.join(text(QT_TRANSLATE_NOOP("CatalogueOffer", "、"))));
        }
    }
    QStringList chosen;
    // Base and additional editions are checked as one list, since both end up in the same ISO:
    // "Education" as a base and "education" as an addition count as a repeat.
    for (const QString &edition : request.editions + request.extraEditions) {
        if (chosen.contains(edition, Qt::CaseInsensitive))
            return text(QT_TRANSLATE_NOOP("CatalogueOffer", "版本 %1 选择了不止一次，每个版本只能选择一次")).arg(edition);
        chosen << edition;
    }
    if (!request.extraEditions.isEmpty()) {
        // The service's own refusals, said before it is asked.
        if (buildNumber(request.build.build) < FirstBuildWithAdditionalEditions)
            return text(QT_TRANSLATE_NOOP("CatalogueOffer", "构建 %1 不能添加附加版本：UUP dump 只为 %2 及更新的构建制作附加版本"))
                    .arg(request.build.build, QString::number(FirstBuildWithAdditionalEditions));
        // Must come before the table is used: a server build with a PROFESSIONAL edition would
        // otherwise be given additions there.
        if (isServer(request))
            return text(QT_TRANSLATE_NOOP("CatalogueOffer", "服务器构建和服务器版本不能添加附加版本"));
        const QStringList allowed = additionalEditions(request.editions, request.build.build);
        const QString editions = request.editions.join(text(QT_TRANSLATE_NOOP("CatalogueOffer", "、")));
        for (const QString &extra : request.extraEditions) {
            if (allowed.contains(extra, Qt::CaseInsensitive))
                continue;
            // Empty when no base edition has a row that applies to this build, so there is nothing
            // to suggest in place of the refused name.
            if (allowed.isEmpty())
                return text(QT_TRANSLATE_NOOP("CatalogueOffer", "版本 %1 没有可添加的附加版本")).arg(editions);
            return text(QT_TRANSLATE_NOOP("CatalogueOffer", "版本 %1 不能添加附加版本 %2，可添加的附加版本：%3"))
                    .arg(editions, extra, allowed.join(text(QT_TRANSLATE_NOOP("CatalogueOffer", "、"))));
        }
    }
    // The job record keeps the request and must read it back by the same
    // rules: a name they cannot hold is refused here, before anything is
    // downloaded, rather than written into a record no start can read.
    if (!JobRequest::isBuildUuid(request.build.uuid))
        return text(QT_TRANSLATE_NOOP("CatalogueOffer", "构建 UUID %1 含有字母、数字和 - 以外的字符，不是服务给出的构建"))
                .arg(request.build.uuid);
    if (!JobRequest::isLanguageCode(request.lang))
        return text(QT_TRANSLATE_NOOP("CatalogueOffer", "语言代码 %1 含有字母、数字、_ 和 - 以外的字符，不是服务给出的语言"))
                .arg(request.lang);
    // The limit covers both lists together, not each one.
    if (request.editions.size() + request.extraEditions.size() > JobRequest::MaxEditions)
        return text(QT_TRANSLATE_NOOP("CatalogueOffer", "一个 ISO 最多包含 %1 个版本"))
                .arg(JobRequest::MaxEditions);
    for (const QString &edition : request.editions + request.extraEditions) {
        if (!JobRequest::isEditionName(edition))
            return text(QT_TRANSLATE_NOOP("CatalogueOffer", "版本名 %1 含有字母、数字、_ 和 - 以外的字符，"
                                                            "Kilnworth 无法把它写入任务记录，未开始任务"))
                    .arg(edition);
    }
    if (request.outputDir.trimmed().isEmpty())
        return text(QT_TRANSLATE_NOOP("CatalogueOffer", "请设置 ISO 输出目录"));
    // Tested on the text as given, not trimmed: a path with a leading space passes the check for
    // empty above but is refused here.
    if (!isFullPath(request.outputDir))
        return text(QT_TRANSLATE_NOOP("CatalogueOffer", "输出目录必须是完整路径（例如 D:\\ISO 或 /home/用户名/ISO），"
                                                        "不能是相对路径：%1"))
                .arg(request.outputDir);
    return QString();
}

} // namespace CatalogueOffer
