#include "demo/demopack.h"

#include "zipwriter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>

#include <algorithm>

namespace DemoPack {

namespace {

QJsonObject build(const char *title, const char *number, const char *arch, const char *uuid, qint64 created)
{
    QJsonObject object{ { "title", title }, { "build", number }, { "arch", arch }, { "uuid", uuid } };
    object.insert("created", created > 0 ? QJsonValue(double(created)) : QJsonValue(QJsonValue::Null));
    return object;
}

constexpr char CumulativeUuid[] = "d3mo0008-26100-2606-amd64-cu";

QByteArray envelope(const QJsonObject &response)
{
    return QJsonDocument(QJsonObject{ { "response", response }, { "jsonApiVersion", "demo" } })
            .toJson(QJsonDocument::Compact);
}

LoopbackService::Response serviceError(const char *code)
{
    return LoopbackService::json(envelope(QJsonObject{ { "error", code } }), 400);
}

const QStringList &languageCodes()
{
    static const QStringList codes{ "en-us", "en-gb", "de-de", "ja-jp", "zh-cn", "zh-tw", "neutral" };
    return codes;
}

QJsonObject languages()
{
    return QJsonObject{
        { "langList", QJsonArray::fromStringList(languageCodes()) },
        { "langFancyNames", QJsonObject{ { "en-us", "English (United States)" }, { "en-gb", "English (United Kingdom)" },
                                         { "de-de", "German" }, { "ja-jp", "Japanese" },
                                         { "zh-cn", "Chinese (Simplified)" }, { "zh-tw", "Chinese (Traditional)" },
                                         { "neutral", "Any Language" } } },
    };
}

QJsonObject editions(const QString &lang)
{
    if (lang == QLatin1String("neutral")) {
        return QJsonObject{
            { "editionList", QJsonArray{ "APP", "APP_MOMENT" } },
            { "editionFancyNames", QJsonObject{ { "APP", "Microsoft Store Inbox Apps" },
                                                { "APP_MOMENT", "Microsoft Store Moment Apps" } } },
        };
    }
    return QJsonObject{
        { "editionList", QJsonArray{ "CORE", "CORECOUNTRYSPECIFIC", "PROFESSIONAL" } },
        { "editionFancyNames", QJsonObject{ { "CORE", "Windows Home" }, { "CORECOUNTRYSPECIFIC", "Windows Home China" },
                                            { "PROFESSIONAL", "Windows Pro" } } },
    };
}

bool offersLanguages(const QString &uuid)
{
    if (uuid == QLatin1String(CumulativeUuid))
        return false;
    const QJsonArray list = builds().value("builds").toArray();
    return std::any_of(list.begin(), list.end(),
                       [&uuid](const QJsonValue &b) { return b.toObject().value("uuid").toString() == uuid; });
}

QString queryValue(const QByteArray &target, const char *key)
{
    const qsizetype mark = target.indexOf('?');
    return mark < 0 ? QString() : QUrlQuery(QString::fromUtf8(target.mid(mark + 1))).queryItemValue(QLatin1String(key), QUrl::FullyDecoded);
}

LoopbackService::Response errorPage(const QByteArray &message)
{
    return LoopbackService::html("<!DOCTYPE html>\n<html><head><title>Error - UUP dump</title>"
                                 "<style>body{font-family:sans-serif}</style></head>\n"
                                 "<body><nav><a href=\"./\">UUP dump</a> <a href=\"known.php\">Downloads</a></nav>\n"
                                 "<div class=\"ui container\"><h3>Error</h3>\n<p>" + message + "</p></div>\n"
                                 "<footer>UUP dump demo</footer></body></html>\n",
                                 400);
}

constexpr char Guid[] = "3a1f6e0c-7d55-4c1e-9b0e-6f1d2c3b4a59";

} // namespace

QJsonObject builds()
{
    const QJsonArray list{
        build("Windows 11, version 24H2 (26100.2605)", "26100.2605", "amd64", "d3mo0001-26100-2605-amd64", 1733875200),
        build("Windows 11, version 24H2 (26100.2605)", "26100.2605", "arm64", "d3mo0002-26100-2605-arm64", 1733875100),
        build("Windows 11, version 23H2 (22631.4602)", "22631.4602", "amd64", "d3mo0003-22631-4602-amd64", 1733788800),
        build("Windows 10, version 22H2 (19045.5247)", "19045.5247", "x86", "d3mo0004-19045-5247-x86", 1733702400),
        build("Windows 10, version 22H2 (19045.5247)", "19045.5247", "amd64", "d3mo0005-19045-5247-amd64", 1733702300),
        build("Feature update to Windows 11 (26100.1)", "26100.1", "amd64", "d3mo0006-26100-1-amd64", 1716249600),
        build("Windows Server 2025 (26100.1742)", "26100.1742", "amd64", "d3mo0007-26100-1742-amd64", 0),
        build("Cumulative Update for Windows 11 Version 24H2 (26100.2606)", "26100.2606", "amd64", CumulativeUuid, 1733875000),
    };
    return QJsonObject{ { "apiVersion", "demo" }, { "builds", list } };
}

QByteArray linuxScript()
{
    return QByteArrayLiteral(
            "#!/bin/bash\n"
            "# Kilnworth demo: pretends to download and convert in about 20 seconds.\n"
            "echo \"Retrieving aria2 script...\"\n"
            "sleep 1\n"
            "mkdir -p UUPs\n"
            "echo \"Downloading UUP files...\"\n"
            "for i in $(seq 1 10); do\n"
            "    truncate -s 150M \"UUPs/demo-part-$i.esd\"\n"
            "    echo \"[#$i] Download complete: UUPs/demo-part-$i.esd (150MiB)\"\n"
            "    sleep 1\n"
            "done\n"
            "echo \"Converting UUP files to ISO...\"\n"
            "for step in 1 2 3 4 5 6; do\n"
            "    echo \"Exporting image $step of 6...\"\n"
            "    sleep 1\n"
            "done\n"
            "truncate -s 64M 26100.2605_DEMO_PROFESSIONAL.ISO\n"
            "echo \"Done.\"\n"
            "exit 0\n");
}

QByteArray windowsScript()
{
    QByteArray text = QByteArrayLiteral(
            "@echo off\n"
            "rem Kilnworth demo: pretends to download and convert in about 20 seconds.\n"
            "cd /d \"%~dp0\"\n"
            "if \"[%1]\" == \"[GUID]\" goto :START_PROCESS\n"
            "echo Start this pack through Kilnworth.\n"
            "pause\n"
            "goto :EOF\n"
            ":START_PROCESS\n"
            "echo Retrieving aria2 script...\n"
            "ping -n 2 127.0.0.1 >nul\n"
            "if not exist UUPs mkdir UUPs\n"
            "echo Downloading UUP files...\n"
            "for /L %%i in (1,1,10) do (\n"
            "    fsutil file createnew \"UUPs\\demo-part-%%i.esd\" 157286400 >nul\n"
            "    echo [#%%i] Download complete: UUPs\\demo-part-%%i.esd ^(150MiB^)\n"
            "    ping -n 2 127.0.0.1 >nul\n"
            ")\n"
            "echo Converting UUP files to ISO...\n"
            "for /L %%s in (1,1,6) do (\n"
            "    echo Exporting image %%s of 6...\n"
            "    ping -n 2 127.0.0.1 >nul\n"
            ")\n"
            "fsutil file createnew 26100.2605_DEMO_PROFESSIONAL.ISO 67108864 >nul\n"
            "echo Done.\n"
            "pause\n"
            "exit /b 0\n");
    text.replace("GUID", Guid);
    return text.replace("\n", "\r\n");
}

QByteArray zip()
{
    ZipWriter writer;
    writer.addFile(QStringLiteral("uup_download_windows.cmd"), windowsScript());
    writer.addFile(QStringLiteral("uup_download_linux.sh"), linuxScript(), 0100755);
    writer.addFile(QStringLiteral("ConvertConfig.ini"),
                   "[convert-UUP]\r\nAutoStart    =1\r\nAddUpdates   =0\r\nResetBase    =0\r\nAutoExit     =0\r\n");
    writer.addFile(QStringLiteral("files/readme.unix.md"),
                   "# Kilnworth demo pack\n\nThe scripts in this pack only pretend: they download nothing and the ISO "
                   "they leave is an empty placeholder.\n");
    return writer.archive();
}

void serve(LoopbackService &service, std::function<void(const LoopbackService::Request &)> seen)
{
    using Request = LoopbackService::Request;
    using Response = LoopbackService::Response;
    auto route = [&service, seen](const QByteArray &path, std::function<Response(const Request &)> answer) {
        service.setHandler(path, [seen, answer](const Request &request) {
            if (seen)
                seen(request);
            return answer(request);
        });
    };
    route("/listid.php", [](const Request &) { return LoopbackService::json(envelope(builds())); });
    route("/listlangs.php", [](const Request &request) {
        const QString uuid = queryValue(request.target, "id");
        if (uuid.isEmpty())
            return serviceError("UNSPECIFIED_UPDATE");
        if (!offersLanguages(uuid)) {
            // The real service: HTTP 200, an empty list, and the name table as [].
            return LoopbackService::json(envelope(QJsonObject{ { "langList", QJsonArray() },
                                                               { "langFancyNames", QJsonArray() } }));
        }
        return LoopbackService::json(envelope(languages()));
    });
    route("/listeditions.php", [](const Request &request) {
        const QString uuid = queryValue(request.target, "id");
        const QString lang = queryValue(request.target, "lang");
        if (uuid.isEmpty())
            return serviceError("UNSPECIFIED_UPDATE");
        if (!offersLanguages(uuid) || !languageCodes().contains(lang))
            return serviceError("UNSUPPORTED_LANG");
        return LoopbackService::json(envelope(editions(lang)));
    });
    // get.php answers two callers: the JSON API's file list (GET, noLinks=1)
    // and the site's pack (POST).
    QList<QPair<QString, qint64>> files;
    for (int part = 1; part <= 10; ++part)
        files.append({ QStringLiteral("demo-part-%1.esd").arg(part), 150 * 1024 * 1024 });
    const Response fileList = LoopbackService::fileList(files);
    route("/get.php", [fileList](const Request &request) {
        if (LoopbackService::isFileListQuery(request))
            return fileList;
        const QString uuid = queryValue(request.target, "id");
        const QString lang = queryValue(request.target, "pack");
        const QString edition = queryValue(request.target, "edition").toUpper();
        if (!offersLanguages(uuid) || !languageCodes().contains(lang))
            return errorPage("The language and edition combination is not correct.");
        const QStringList offered = editions(lang).value("editionList").toVariant().toStringList();
        if (!offered.contains(edition) || lang == QLatin1String("neutral"))
            return errorPage("The language and edition combination is not correct.");
        Response pack;
        pack.headers << qMakePair(QByteArray("Content-Type"), QByteArray("application/zip"));
        pack.body = zip();
        return pack;
    });
}

} // namespace DemoPack
