/*
 * Plays the part of the UUP service for a demo: it answers the catalogue, language, edition and
 * download requests from fixed data and makes packs whose scripts only pretend to work. serve()
 * registers one handler for each path on a LoopbackService, and the handlers look builds up in the
 * list that builds() makes. A client normally goes from the build list to languages, then
 * editions, then get.php, but nothing is remembered between requests, so each handler checks its
 * uuid, language and editions anew. For a pack, the posted form becomes a Contents, from which
 * zip() writes the scripts and settings.
 */
#include "demo/demopack.h"

#include "zipwriter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>

#include <algorithm>

namespace DemoPack {

namespace {

// A created value of 0 or less becomes JSON null, as for the server build in the catalogue, so
// clients meet an entry without a date. JSON numbers are doubles, which hold a time in seconds
// exactly.
QJsonObject build(const char *title, const char *number, const char *arch, const char *uuid, qint64 created)
{
    QJsonObject object{ { "title", title }, { "build", number }, { "arch", arch }, { "uuid", uuid } };
    object.insert("created", created > 0 ? QJsonValue(double(created)) : QJsonValue(QJsonValue::Null));
    return object;
}

// Shared by the catalogue and offersLanguages(), so that the build listed under this uuid is the
// one that has no languages.
constexpr char CumulativeUuid[] = "d3mo0008-26100-2606-amd64-cu";

// Results and errors travel in the same wrapper under "response"; an error is told by its "error"
// key and the HTTP status 400.
QByteArray envelope(const QJsonObject &response)
{
    return QJsonDocument(QJsonObject{ { "response", response }, { "jsonApiVersion", "demo" } })
            .toJson(QJsonDocument::Compact);
}

LoopbackService::Response serviceError(const char *code)
{
    return LoopbackService::json(envelope(QJsonObject{ { "error", code } }), 400);
}

// The handlers compare a requested language with this list exactly, case included. A code added
// here needs a display name in languages() too.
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

// builds() spells this uuid out as a literal. If the two differ, the server build falls through to
// the client editions.
constexpr char ServerUuid[] = "d3mo0007-26100-1742-amd64";

QJsonObject editions(const QString &uuid, const QString &lang)
{
    // Tested before the uuid, so the server build offers the apps under "neutral" as well. An
    // unknown uuid reaches the client editions at the end, so a caller has to check
    // offersLanguages() itself.
    if (lang == QLatin1String("neutral")) {
        return QJsonObject{
            { "editionList", QJsonArray{ "APP", "APP_MOMENT" } },
            { "editionFancyNames", QJsonObject{ { "APP", "Microsoft Store Inbox Apps" },
                                                { "APP_MOMENT", "Microsoft Store Moment Apps" } } },
        };
    }
    if (uuid == QLatin1String(ServerUuid)) {
        return QJsonObject{
            { "editionList", QJsonArray{ "SERVERSTANDARD", "SERVERDATACENTER" } },
            { "editionFancyNames", QJsonObject{ { "SERVERSTANDARD", "Windows Server Standard" },
                                                { "SERVERDATACENTER", "Windows Server Datacenter" } } },
        };
    }
    return QJsonObject{
        { "editionList", QJsonArray{ "CORE", "CORECOUNTRYSPECIFIC", "PROFESSIONAL" } },
        { "editionFancyNames", QJsonObject{ { "CORE", "Windows Home" }, { "CORECOUNTRYSPECIFIC", "Windows Home China" },
                                            { "PROFESSIONAL", "Windows Pro" } } },
    };
}

// False both for the cumulative update, which is in the catalogue, and for a uuid that is not
// there at all.
bool offersLanguages(const QString &uuid)
{
    if (uuid == QLatin1String(CumulativeUuid))
        return false;
    const QJsonArray list = builds().value("builds").toArray();
    return std::any_of(list.begin(), list.end(),
                       [&uuid](const QJsonValue &b) { return b.toObject().value("uuid").toString() == uuid; });
}

// The catalogue's entry for uuid, empty when there is none.
QJsonObject buildOf(const QString &uuid)
{
    const QJsonArray list = builds().value("builds").toArray();
    for (const QJsonValue &entry : list) {
        if (entry.toObject().value("uuid").toString() == uuid)
            return entry.toObject();
    }
    return QJsonObject();
}

QString queryValue(const QByteArray &target, const char *key)
{
    // For "/listlangs.php?id=x" the mark is at 14 and "id=x" is parsed. A target without a query
    // and a query without the key both give an empty string, so callers need one test for either.
    const qsizetype mark = target.indexOf('?');
    return mark < 0 ? QString() : QUrlQuery(QString::fromUtf8(target.mid(mark + 1))).queryItemValue(QLatin1String(key), QUrl::FullyDecoded);
}

// The Windows script does its work only when its first argument is this value; started in another
// way it prints a hint, waits for a key and ends.
constexpr char Guid[] = "3a1f6e0c-7d55-4c1e-9b0e-6f1d2c3b4a59";

} // namespace

QJsonObject builds()
{
    // In the build number, the part before the dot is what get.php hands to packRefusal(), so it
    // must stay a plain integer.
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

QByteArray linuxScript(const Contents &contents)
{
    // The running time is one second, one for each part and six for the export steps: 17 seconds
    // with 10 parts, 21 with 14. truncate sets the length without writing data, so the large files
    // take next to no disk space where the file system supports sparse files.
    QByteArray text = QByteArrayLiteral(
            "#!/bin/bash\n"
            "# Kilnworth demo: pretends to download and convert in about 20 seconds.\n"
            "echo \"Retrieving aria2 script...\"\n"
            "sleep 1\n"
            "mkdir -p UUPs\n"
            "echo \"Downloading UUP files...\"\n"
            "for i in $(seq 1 PARTS); do\n"
            "    truncate -s 150M \"UUPs/demo-part-$i.esd\"\n"
            "    echo \"[#$i] Download complete: UUPs/demo-part-$i.esd (150MiB)\"\n"
            "    sleep 1\n"
            "done\n"
            "echo \"Converting UUP files to ISO...\"\n"
            "for step in 1 2 3 4 5 6; do\n"
            "    echo \"Exporting image $step of 6...\"\n"
            "    sleep 1\n"
            "done\n"
            "if [ -f files/convert_config_linux ]; then\n"
            "    . files/convert_config_linux\n"
            "    for edition in $VIRTUAL_EDITIONS_LIST; do\n"
            "        echo \"Creating $edition edition...\"\n"
            "    done\n"
            "fi\n"
            "truncate -s 64M ISONAME\n"
            "echo \"Done.\"\n"
            "exit 0\n");
    // The ISO name is filled in last, so its text is not searched for the other placeholder. It
    // stands unquoted in the script and must be a single shell word.
    text.replace("PARTS", QByteArray::number(contents.parts));
    return text.replace("ISONAME", contents.isoName.toUtf8());
}

QByteArray windowsScript(const Contents &contents)
{
    // ping with two echoes takes about a second and serves as the sleep. The byte counts equal the
    // Linux sizes: 157286400 is 150 MiB and 67108864 is 64 MiB. The VIRTUAL placeholder has no
    // line break of its own, so an empty edition list leaves no blank line behind.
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
            "for /L %%i in (1,1,PARTS) do (\n"
            "    fsutil file createnew \"UUPs\\demo-part-%%i.esd\" 157286400 >nul\n"
            "    echo [#%%i] Download complete: UUPs\\demo-part-%%i.esd ^(150MiB^)\n"
            "    ping -n 2 127.0.0.1 >nul\n"
            ")\n"
            "echo Converting UUP files to ISO...\n"
            "for /L %%s in (1,1,6) do (\n"
            "    echo Exporting image %%s of 6...\n"
            "    ping -n 2 127.0.0.1 >nul\n"
            ")\n"
            "VIRTUAL"
            "fsutil file createnew ISONAME 67108864 >nul\n"
            "echo Done.\n"
            "pause\n"
            "exit /b 0\n");
    text.replace("GUID", Guid);
    text.replace("PARTS", QByteArray::number(contents.parts));
    QByteArray virtualSteps;
    // Each step ends its own line, which keeps the command after the placeholder on a line by
    // itself.
    for (const QString &edition : contents.virtualEditions)
        virtualSteps += "echo Creating " + edition.toLatin1() + " edition...\n";
    text.replace("VIRTUAL", virtualSteps);
    text.replace("ISONAME", contents.isoName.toLatin1());
    // Line ends are converted after the insertions, so the inserted steps get CRLF too. Text put
    // in earlier must use a bare \n, or its carriage return would be doubled.
    return text.replace("\n", "\r\n");
}

QByteArray zip(const Contents &contents)
{
    ZipWriter writer;
    writer.addFile(QStringLiteral("uup_download_windows.cmd"), windowsScript(contents));
    // The mode marks a regular file with execute permission for its owner, group and others.
    writer.addFile(QStringLiteral("uup_download_linux.sh"), linuxScript(contents), 0100755);
    QByteArray ini = "[convert-UUP]\r\nAutoStart    =1\r\nAddUpdates   =0\r\nResetBase    =0\r\nAutoExit     =0\r\n";
    if (!contents.virtualEditions.isEmpty()) {
        // StartVirtual comes before the new section header because it still belongs to
        // [convert-UUP].
        ini += "StartVirtual =1\r\n\r\n[create_virtual_editions]\r\nvAutoStart   =1\r\nvDeleteSource=0\r\n"
               "vPreserve    =0\r\nvwim2esd     =0\r\nvwim2swm     =0\r\nvSkipISO     =0\r\nvAutoEditions="
                + contents.virtualEditions.join(QLatin1Char(',')).toLatin1() + "\r\n";
        // The Linux script sources this file if it exists and splits the value at spaces, whereas
        // the ini takes commas: two editions A and B are 'A B' here and A,B there. Without virtual
        // editions the file is left out and the script skips that loop.
        writer.addFile(QStringLiteral("files/convert_config_linux"),
                       "VIRTUAL_EDITIONS_LIST='" + contents.virtualEditions.join(QLatin1Char(' ')).toLatin1() + "'\n");
    }
    writer.addFile(QStringLiteral("ConvertConfig.ini"), ini);
    writer.addFile(QStringLiteral("files/readme.unix.md"),
                   "# Kilnworth demo pack\n\nThe scripts in this pack only pretend: they download nothing and the ISO "
                   "they leave is an empty placeholder.\n");
    return writer.archive();
}

void serve(LoopbackService &service, std::function<void(const LoopbackService::Request &)> seen)
{
    using Request = LoopbackService::Request;
    using Response = LoopbackService::Response;
    // The stored handler holds copies of seen and answer and no reference to a local, so it stays
    // valid after serve() returns. seen may be empty; otherwise it runs before the answer is made,
    // so it is told of refused requests too.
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
        // An unknown uuid gets this empty success as well; only a missing id is an error here. The
        // editions request below answers both kinds of uuid with an error.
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
        return LoopbackService::json(envelope(editions(uuid, lang)));
    });
    // get.php answers two callers: the JSON API's file list (GET, noLinks=1)
    // and the site's pack (POST). A set of several base editions has more
    // files: four more for each edition beyond the first.
    const auto parts = [](qsizetype editionCount) { return 10 + 4 * int(qMax<qsizetype>(0, editionCount - 1)); };
    route("/get.php", [parts](const Request &request) {
        if (LoopbackService::isFileListQuery(request)) {
            bool joined = false;
            const QStringList chosen = LoopbackService::fileListEditions(request, &joined);
            const QString uuid = queryValue(request.target, "id");
            const QString lang = queryValue(request.target, "lang");
            // editions() does not check the uuid or the language, so this list counts only
            // together with the tests in known.
            const QStringList offered = editions(uuid, lang).value("editionList").toVariant().toStringList();
            bool known = offersLanguages(uuid) && languageCodes().contains(lang) && !chosen.isEmpty();
            // The file list accepts edition names in any case, while the pack form further down
            // must match the offered spelling exactly.
            for (const QString &edition : chosen)
                known = known && offered.contains(edition.toUpper());
            if (joined || !known)
                return serviceError("UNSUPPORTED_COMBINATION");
            QList<QPair<QString, qint64>> files;
            // Names, sizes and count agree with what the pack's scripts create for the same number
            // of editions.
            for (int part = 1; part <= parts(chosen.size()); ++part)
                files.append({ QStringLiteral("demo-part-%1.esd").arg(part), 150 * 1024 * 1024 });
            return LoopbackService::fileList(files);
        }
        const LoopbackService::PackForm form = LoopbackService::packForm(request);
        const QJsonObject build = buildOf(form.id);
        // Apps under "neutral" can be had through the file list but not as a pack. For an unknown
        // id the build looked up above is empty, and this return keeps it from being used.
        if (!offersLanguages(form.id) || !languageCodes().contains(form.lang) || form.lang == QLatin1String("neutral"))
            return LoopbackService::errorPage("The language and edition combination is not correct.");
        const QStringList offered = editions(form.id, form.lang).value("editionList").toVariant().toStringList();
        for (const QString &edition : form.editions) {
            if (!offered.contains(edition))
                return LoopbackService::errorPage("The language and edition combination is not correct.");
        }
        const QString number = build.value("build").toString();
        // Only the part before the dot counts: "26100.2605" gives 26100. The editions are checked
        // first, so a wrong combination gets its own message before this one.
        const QByteArray refusal = LoopbackService::packRefusal(form, number.section('.', 0, 0).toInt());
        if (!refusal.isEmpty())
            return LoopbackService::errorPage(refusal);
        Contents contents;
        contents.parts = parts(form.editions.size());
        // In the other modes the virtual editions in the form are ignored, and so they affect
        // neither the scripts nor the ISO name.
        if (form.autodl == 3)
            contents.virtualEditions = form.virtualEditions;
        // Professional with one virtual edition is enough for the MULTI name, for example
        // 26100.2605_MULTI_amd64_en-us.iso. A single edition alone gives
        // 26100.2605_DEMO_PROFESSIONAL.ISO. With no edition at all, isoName keeps the value
        // Contents starts with.
        if (form.editions.size() > 1 || !contents.virtualEditions.isEmpty()) {
            // As the Linux script names an image of several editions.
            contents.isoName = QStringLiteral("%1_MULTI_%2_%3.iso").arg(number, build.value("arch").toString(), form.lang);
        } else if (!form.editions.isEmpty()) {
            // Named after the build and edition asked for, so that a demo
            // never looks as if it made another build.
            contents.isoName = QStringLiteral("%1_DEMO_%2.ISO").arg(number, form.editions.first().toUpper());
        }
        Response pack;
        pack.headers << qMakePair(QByteArray("Content-Type"), QByteArray("application/zip"));
        pack.body = zip(contents);
        return pack;
    });
}

} // namespace DemoPack
