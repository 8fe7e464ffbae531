#include "client/serviceerrors.h"

#include "client/job/logtext.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRegularExpression>

namespace ServiceErrors {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("ServiceErrors", text);
}

// Error pages are small; anything beyond this is not read for a message, so
// a huge or hostile page costs bounded time.
constexpr qsizetype HtmlReadLimit = 256 * 1024;
constexpr qsizetype MessageLimit = 300;

struct KnownCode
{
    const char *code;
    const char *text;
};

// The codes the service is known to send, in words a user can act on.
const KnownCode knownCodes[] = {
    { "UNSUPPORTED_LANG", QT_TRANSLATE_NOOP("ServiceErrors", "此构建不提供所选语言，请换一种语言。") },
    { "UNSUPPORTED_COMBINATION", QT_TRANSLATE_NOOP("ServiceErrors", "所选语言与版本的组合不受支持，请换一个版本。") },
    { "UNKNOWN_COMBINATION", QT_TRANSLATE_NOOP("ServiceErrors", "服务不认识所选的语言与版本组合，请换一个版本。") },
    { "INCORRECT_ID", QT_TRANSLATE_NOOP("ServiceErrors", "构建 ID 无效，请刷新构建列表后重新选择。") },
    { "UPDATE_INFORMATION_NOT_EXISTS", QT_TRANSLATE_NOOP("ServiceErrors", "服务中已没有此构建的信息，请刷新构建列表后重新选择。") },
    { "NO_FILES", QT_TRANSLATE_NOOP("ServiceErrors", "此构建没有可下载的文件，请选择其他构建。") },
    { "EMPTY_FILELIST", QT_TRANSLATE_NOOP("ServiceErrors", "此构建的文件列表为空，请选择其他构建。") },
    { "MISSING_FILES", QT_TRANSLATE_NOOP("ServiceErrors", "此构建缺少部分文件，无法制作 ISO，请选择其他构建。") },
    { "BROKEN_UPDATE", QT_TRANSLATE_NOOP("ServiceErrors", "此更新已损坏，请选择其他构建。") },
    { "XML_PARSE_ERROR", QT_TRANSLATE_NOOP("ServiceErrors", "服务无法解析微软的答复，请稍后重试。") },
    { "SEARCH_NO_RESULTS", QT_TRANSLATE_NOOP("ServiceErrors", "没有找到符合条件的构建。") },
    { "WU_REQUEST_FAILED", QT_TRANSLATE_NOOP("ServiceErrors", "服务向 Windows 更新请求失败，请稍后重试。") },
    { "NO_UPDATE_FOUND", QT_TRANSLATE_NOOP("ServiceErrors", "没有找到对应的更新，请选择其他构建。") },
    { "USER_RATE_LIMITED", QT_TRANSLATE_NOOP("ServiceErrors", "请求过于频繁，请稍等一分钟后再试。") },
    { "UNKNOWN_ARCH", QT_TRANSLATE_NOOP("ServiceErrors", "服务不认识所请求的架构。") },
    { "UNKNOWN_RING", QT_TRANSLATE_NOOP("ServiceErrors", "服务不认识所请求的预览通道。") },
    { "UNKNOWN_FLIGHT", QT_TRANSLATE_NOOP("ServiceErrors", "服务不认识所请求的预览分支。") },
    { "ILLEGAL_BUILD", QT_TRANSLATE_NOOP("ServiceErrors", "所请求的版本号无效。") },
    { "ILLEGAL_MINOR", QT_TRANSLATE_NOOP("ServiceErrors", "所请求的小版本号无效。") },
    { "CORPNET_ONLY_UPDATE", QT_TRANSLATE_NOOP("ServiceErrors", "此更新仅限微软内部网络获取。") },
    { "NOT_CUMULATIVE_UPDATE", QT_TRANSLATE_NOOP("ServiceErrors", "所选构建不是累积更新。") },
    { "KEY_NOT_EXISTS", QT_TRANSLATE_NOOP("ServiceErrors", "服务缺少所需的数据，请稍后重试。") },
    { "NO_FILEINFO_DIR", QT_TRANSLATE_NOOP("ServiceErrors", "服务缺少文件信息，请稍后重试。") },
    { "UNSPECIFIED_UPDATE", QT_TRANSLATE_NOOP("ServiceErrors", "请求中没有指定构建，请重新选择。") },
};

QString networkAdvice()
{
    // Said alike by the window and the console program: no button named.
    return tr("请检查网络连接或代理设置，然后重试。");
}

// The error code of the service's JSON error shape, or a null string when the
// body is not that shape.
QString jsonErrorCode(const QByteArray &body)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return QString();
    const QJsonObject response = document.object().value(QLatin1String("response")).toObject();
    const QJsonValue error = response.value(QLatin1String("error"));
    if (error.isUndefined())
        return QString();
    return error.isString() ? error.toString() : QStringLiteral("");
}

QString decodeEntities(const QString &text)
{
    static const QRegularExpression entity(QStringLiteral("&(#[0-9]{1,7}|#[xX][0-9a-fA-F]{1,6}|[a-zA-Z]{2,8});"));
    QString out;
    out.reserve(text.size());
    qsizetype last = 0;
    auto it = entity.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        out += QStringView(text).mid(last, match.capturedStart() - last);
        last = match.capturedEnd();
        const QString name = match.captured(1);
        if (name.startsWith(QLatin1Char('#'))) {
            bool ok = false;
            const bool hex = name.size() > 1 && (name.at(1) == QLatin1Char('x') || name.at(1) == QLatin1Char('X'));
            const uint code = hex ? name.mid(2).toUInt(&ok, 16) : name.mid(1).toUInt(&ok, 10);
            if (ok && code > 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF)) {
                const char32_t c = code;
                out += QString::fromUcs4(&c, 1);
            } else {
                out += QChar::ReplacementCharacter;
            }
            continue;
        }
        static const QHash<QString, QString> named{
            { QStringLiteral("amp"), QStringLiteral("&") },   { QStringLiteral("lt"), QStringLiteral("<") },
            { QStringLiteral("gt"), QStringLiteral(">") },    { QStringLiteral("quot"), QStringLiteral("\"") },
            { QStringLiteral("apos"), QStringLiteral("'") },  { QStringLiteral("nbsp"), QStringLiteral(" ") },
        };
        out += named.value(name.toLower(), match.captured(0));
    }
    out += QStringView(text).mid(last);
    return out;
}

} // namespace

QString describeCode(const QString &code)
{
    for (const KnownCode &known : knownCodes) {
        if (code == QLatin1String(known.code))
            return tr("UUP dump 服务：%1（%2）").arg(tr(known.text), code);
    }
    if (code.trimmed().isEmpty())
        return tr("UUP dump 服务返回了错误，但没有说明原因。请稍后重试。");
    // An unknown code is shown as it is, bounded and on one line (without
    // the controls and escapes a hostile answer could carry), so that it can
    // be looked up.
    return tr("UUP dump 服务返回错误：%1").arg(LogText::forDisplay(code).simplified().left(MessageLimit));
}

QString htmlMessage(const QByteArray &html)
{
    QString text = QString::fromUtf8(html.left(HtmlReadLimit));
    static const QRegularExpression hidden(
            QStringLiteral("<(head|script|style|nav|header|footer|noscript|template)\\b[^>]*>.*?</\\1\\s*>"),
            QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression comment(QStringLiteral("<!--.*?-->"),
                                            QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    text.remove(comment);
    text.remove(hidden);
    text.replace(tag, QStringLiteral(" "));
    text = decodeEntities(text).simplified();
    if (text.size() > MessageLimit)
        text = text.left(MessageLimit) + QStringLiteral("…");
    return text;
}

QString htmlMessage(const QByteArray &html, const QString &fallback)
{
    const QString message = html.trimmed().startsWith('<') ? htmlMessage(html) : QString();
    return message.isEmpty() ? fallback : message;
}

QString describe(int httpStatus, QNetworkReply::NetworkError error, const QString &errorText,
                 const QByteArray &body)
{
    const QString code = jsonErrorCode(body);
    if (!code.isNull())
        return describeCode(code);

    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::UnknownProxyError:
        return tr("无法连接到 UUP dump 服务（%1）。%2").arg(errorText, networkAdvice());
    // The program never aborts a catalogue request itself: a cancelled one
    // is the transfer timeout.
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
        return tr("UUP dump 服务长时间没有响应，请求已超时。%1").arg(networkAdvice());
    case QNetworkReply::SslHandshakeFailedError:
        return tr("无法与 UUP dump 服务建立安全连接（%1）。%2").arg(errorText, networkAdvice());
    default:
        break;
    }

    if (httpStatus >= 400) {
        const QString page = htmlMessage(body);
        if (httpStatus == 429)
            return describeCode(QStringLiteral("USER_RATE_LIMITED"));
        if (!page.isEmpty() && body.trimmed().startsWith('<'))
            return tr("UUP dump 服务返回 HTTP %1 错误：%2").arg(httpStatus).arg(page);
        return tr("UUP dump 服务返回 HTTP %1 错误（%2），请稍后重试。").arg(httpStatus).arg(errorText);
    }
    return tr("网络请求失败：%1").arg(errorText);
}

} // namespace ServiceErrors
