/*
 * Turns the end of a failed run's log into a message for the user. The tail is split into trimmed,
 * non-blank lines, each gets a weight from 0 to 5, and the heaviest is quoted after its tool
 * prefix is stripped. Separately, the same lines are searched as a whole for a few known causes
 * that carry advice, so the advice can come from a different line than the one quoted. Nothing is
 * kept between calls but the compiled patterns.
 */
#include "client/job/failurereason.h"

#include "client/job/logtext.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QStringList>

namespace FailureReason {

namespace {

QString tr(const char *text)
{
    // These are free functions with no class to supply a translation context, so it is named here;
    // translations have to be filed under the same context.
    return QCoreApplication::translate("FailureReason", text);
}

// Only the end of a log says why it ended.
constexpr int TailLines = 200;

// The download tool's summary and the pack's closing words: they mention
// errors without saying which.
bool saysNothing(const QString &line)
{
    // The pattern is anchored at both ends: a line counts as noise only when all of it fits, so
    // "Status Legend: x" is not noise.
    static const QRegularExpression noise(
            QStringLiteral("^(\\(ERR\\):error occurred\\.?"
                           "|Status Legend:?"
                           "|If there are any errors, then see the log file.*"
                           "|aria2 will resume download if the transfer is restarted\\.?"
                           "|gid\\s*\\|stat\\|.*"
                           "|[=+]+"
                           "|If this problem persists.*"
                           "|We have encountered an error.*"
                           "|Press any key to continue.*)$"),
            QRegularExpression::CaseInsensitiveOption);
    return noise.match(line).hasMatch();
}

// Ranks how much a line tells about the failure. The tests run from strongest to weakest and the
// first hit decides, so a line with both "Reason:" and "failed" weighs 5.
int weight(const QString &line)
{
    static const QRegularExpression reason(QStringLiteral("\\bReason:"), QRegularExpression::CaseInsensitiveOption);
    // A code followed directly by "URI=" gives no description and does not count here;
    // "errorCode=22 URI=x" falls through to the bare error pattern and weighs 2.
    static const QRegularExpression cause(QStringLiteral("errorCode=\\d+\\s+(?!URI=)\\S"));
    static const QRegularExpression named(
            QStringLiteral("\\[ERROR\\]|\\bERROR:|\\bError:|Download aborted|download(ing)? failed|failed to|"
                           "\\bfailed\\b|could not|cannot|unable to|not found|No space left"),
            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression error(QStringLiteral("\\berror"), QRegularExpression::CaseInsensitiveOption);
    // Has to come first: "We have encountered an error" would otherwise weigh 2 and could beat an
    // ordinary line.
    if (saysNothing(line))
        return 0;
    if (reason.match(line).hasMatch())
        return 5;
    if (cause.match(line).hasMatch())
        return 4;
    if (named.match(line).hasMatch())
        return 3;
    if (error.match(line).hasMatch())
        return 2;
    return 1;
}

// The tail's lines as a terminal shows them: a lone CR ends a line too.
QStringList lines(const QString &logTail)
{
    QString text = LogText::forDisplay(logTail);
    QStringList all = text.split(QLatin1Char('\n'));
    QStringList shown;
    // Blank lines count towards the limit: with 250 lines the loop starts at index 50, and fewer
    // than TailLines may be returned.
    for (qsizetype i = qMax<qsizetype>(0, all.size() - TailLines); i < all.size(); ++i) {
        // The patterns anchored at the line's start, here and in tidy(), rely on this trimming.
        const QString line = all.at(i).trimmed();
        if (!line.isEmpty())
            shown << line;
    }
    return shown;
}

// The download tool's cause without its source location and code:
// "-> [NameResolver.cc:75] errorCode=19 Name resolution for x failed" says
// "Name resolution for x failed".
QString tidy(const QString &line)
{
    static const QRegularExpression prefix(
            QStringLiteral("^(->\\s*)?(Exception:\\s*)?(\\[[^\\]]*\\.cc:\\d+\\]\\s*)?(errorCode=\\d+\\s+)?"));
    QString text = line;
    const QRegularExpressionMatch match = prefix.match(text);
    // Every part of the prefix is optional, so an empty match is normal and removes nothing. A
    // line that is all prefix, such as "->", is kept whole, so text never becomes empty here.
    if (match.hasMatch() && match.capturedLength() < text.size())
        text.remove(0, match.capturedLength());
    if (text.size() > LineLimit)
        text = text.left(LineLimit) + QStringLiteral("…");
    return text;
}

} // namespace

QString reasonLine(const QString &logTail)
{
    const QStringList shown = lines(logTail);
    int best = -1;
    QString chosen;
    for (const QString &line : shown) {
        // Weights 3, 4, 1, 4, 2 choose the second 4. Noise weighs 0 and is never chosen in this
        // loop.
        const int w = weight(line);
        // Ties go to the later line: the innermost cause comes last.
        if (w >= best && w > 0) {
            best = w;
            chosen = line;
        }
    }
    // Reached when every line is noise; the last one is still better than no reason.
    if (chosen.isEmpty() && !shown.isEmpty())
        chosen = shown.last();
    return tidy(chosen);
}

QString nextStep(const QString &logTail)
{
    const QString text = lines(logTail).join(QLatin1Char('\n'));
    static const QRegularExpression microsoft(QStringLiteral("\\bWU_REQUEST_FAILED\\b"));
    static const QRegularExpression network(
            QStringLiteral("Name resolution|Could not resolve|Temporary failure in name resolution|getaddrinfo|"
                           "No such host|Unknown host|Host not found|Connection refused|Network is unreachable|"
                           "No route to host|Connection timed out|timed out|SSL/TLS handshake failure|"
                           "Failed to connect|Failed to establish connection"),
            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression disk(QStringLiteral("No space left on device|There is not enough space on the disk"),
                                         QRegularExpression::CaseInsensitiveOption);
    // The first match wins, so a tail that shows both a full disk and a timeout gets the disk
    // advice.
    if (microsoft.match(text).hasMatch())
        return tr("UUP dump 服务暂时无法从微软获取数据，请稍后重试。");
    if (disk.match(text).hasMatch())
        return tr("磁盘空间不足，请腾出空间后重试。");
    if (network.match(text).hasMatch())
        return tr("无法连接网络或解析服务器地址：请检查网络连接，或设置代理后重试。");
    return QString();
}

QString runFailure(const QString &exitCode, const QString &logTail, const QString &logPath)
{
    const QString line = reasonLine(logTail);
    // The two-argument arg() fills both places in one pass, so a "%1" inside the quoted log line
    // stays as it is.
    QString message = line.isEmpty() ? tr("转换脚本失败（退出码 %1）。").arg(exitCode)
                                     : tr("转换脚本失败（退出码 %1）：%2").arg(exitCode, line);
    const QString step = nextStep(logTail);
    if (!step.isEmpty())
        message += QLatin1Char('\n') + step;
    message += QLatin1Char('\n') + tr("运行日志：%1").arg(QDir::toNativeSeparators(logPath));
    return message;
}

} // namespace FailureReason
