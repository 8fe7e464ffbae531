#include "cli/commandline.h"

#include "i18n/uilanguage.h"
#include "platform/consoleoutput.h"

#include <QDir>
#include <QSet>

namespace {

struct CommandForm
{
    const char *name;
    int positionalCount;
    QStringList options; // beside the global ones
};

const QList<CommandForm> &commands()
{
    static const QList<CommandForm> forms = {
        { "list", 0,
          { QStringLiteral("--search"), QStringLiteral("--arch"), QStringLiteral("--limit"),
            QStringLiteral("--offline") } },
        { "langs", 1, {} },
        { "editions", 2, {} },
        { "build", 1,
          { QStringLiteral("--lang"), QStringLiteral("--edition"), QStringLiteral("--extra"), QStringLiteral("--arch"),
            QStringLiteral("--no-updates"), QStringLiteral("--esd"), QStringLiteral("--out"),
            QStringLiteral("--work") } },
        { "status", 0, { QStringLiteral("--work") } },
        { "cancel", 0, { QStringLiteral("--work") } },
        { "version", 0, {} },
    };
    return forms;
}

bool takesValue(const QString &option)
{
    static const QSet<QString> valued = { QStringLiteral("--search"), QStringLiteral("--arch"),
                                          QStringLiteral("--limit"), QStringLiteral("--lang"),
                                          QStringLiteral("--edition"), QStringLiteral("--extra"),
                                          QStringLiteral("--out"),
                                          QStringLiteral("--work") };
    return valued.contains(option);
}

// The options every command takes (--help and --version are taken apart).
// The names of a comma-separated list, each without blanks around it.
QStringList listValue(const QString &value)
{
    QStringList names;
    for (const QString &name : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (!name.trimmed().isEmpty())
            names << name.trimmed();
    }
    return names;
}

bool isGlobal(const QString &option)
{
    return option == QLatin1String("--json") || option == QLatin1String("--lang")
            || option == QLatin1String("--quiet") || option == QLatin1String("--utf8");
}

} // namespace

CommandLineOptions CommandLine::parse(const QStringList &arguments)
{
    CommandLineOptions options;
    // The interface language is needed before anything else is said, the
    // help and the errors of the command line included.
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == QLatin1String("--"))
            break;
        QString value;
        if (argument == QLatin1String("--lang") && i + 1 < arguments.size())
            value = arguments.at(i + 1);
        else if (argument.startsWith(QLatin1String("--lang=")))
            value = argument.mid(7);
        if (UiLanguage::isCode(value))
            options.uiLang = value.toLower();
    }

    // The words and the options, wherever they stand; a valued option takes
    // the next argument unless it came as --name=value.
    struct GivenOption
    {
        QString name;
        QString value;
        bool hasValue = false;
    };
    QList<GivenOption> given;
    QStringList words;
    bool optionsEnded = false;
    bool help = false;
    bool version = false;
    QString valueMissing;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (optionsEnded || !argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("-")) {
            words << argument;
            continue;
        }
        if (argument == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            help = true;
            continue;
        }
        if (argument == QLatin1String("--version")) {
            version = true;
            continue;
        }
        GivenOption option;
        option.name = argument;
        const qsizetype equals = argument.indexOf(QLatin1Char('='));
        if (equals > 0) {
            option.name = argument.left(equals);
            option.value = argument.mid(equals + 1);
            option.hasValue = true;
        } else if (argument == QLatin1String("-q")) {
            option.name = QStringLiteral("--quiet");
        }
        if (takesValue(option.name) && !option.hasValue) {
            if (i + 1 >= arguments.size()) {
                if (valueMissing.isEmpty())
                    valueMissing = option.name;
                continue;
            }
            option.value = arguments.at(++i);
            option.hasValue = true;
        }
        // Known early, so that even a wrong command line is told in JSON.
        if (option.name == QLatin1String("--json"))
            options.json = true;
        given << option;
    }

    if (help || words.value(0) == QLatin1String("help")) {
        options.help = true;
        return options;
    }
    if (words.isEmpty() && version)
        words << QStringLiteral("version");
    if (words.isEmpty()) {
        options.error = tr("缺少命令");
        return options;
    }
    options.command = words.takeFirst();
    options.positional = words;
    const CommandForm *form = nullptr;
    for (const CommandForm &candidate : commands()) {
        if (options.command == QLatin1String(candidate.name))
            form = &candidate;
    }
    if (!form) {
        options.error = tr("未知命令：%1").arg(options.command);
        return options;
    }
    if (!valueMissing.isEmpty()) {
        options.error = tr("选项 %1 缺少值").arg(valueMissing);
        return options;
    }

    for (const GivenOption &option : std::as_const(given)) {
        const QString &name = option.name;
        const QString &value = option.value;
        if (!isGlobal(name) && !form->options.contains(name)) {
            options.error = tr("命令 %1 没有选项 %2").arg(options.command, name);
            return options;
        }
        if (!takesValue(name) && option.hasValue) {
            options.error = tr("选项 %1 不带值").arg(name);
            return options;
        }

        if (name == QLatin1String("--json")) {
            options.json = true;
        } else if (name == QLatin1String("--quiet")) {
            options.quiet = true;
        } else if (name == QLatin1String("--utf8")) {
            options.utf8 = true;
        } else if (name == QLatin1String("--search")) {
            options.search = value;
        } else if (name == QLatin1String("--arch")) {
            static const QStringList archs = { QStringLiteral("amd64"), QStringLiteral("arm64"),
                                               QStringLiteral("x86") };
            if (!archs.contains(value)) {
                options.error = tr("--arch 只能是 amd64、arm64 或 x86：%1").arg(value);
                return options;
            }
            options.arch = value;
        } else if (name == QLatin1String("--limit")) {
            bool ok = false;
            const qlonglong limit = value.toLongLong(&ok);
            if (!ok || limit < 0) {
                options.error = tr("--limit 需要一个非负整数：%1").arg(value);
                return options;
            }
            options.limit = qsizetype(limit);
        } else if (name == QLatin1String("--lang")) {
            // "zh" and "en" name the interface language (no build's language
            // is called that); on build any other value is the ISO's language.
            if (UiLanguage::isCode(value)) {
                options.uiLang = value.toLower();
            } else if (options.command == QLatin1String("build")) {
                options.lang = value;
            } else {
                options.error = tr("--lang 只能是 zh 或 en：%1").arg(value);
                return options;
            }
        } else if (name == QLatin1String("--edition")) {
            options.editions = listValue(value);
        } else if (name == QLatin1String("--extra")) {
            options.extras = listValue(value);
        } else if (name == QLatin1String("--out")) {
            options.outDir = value;
        } else if (name == QLatin1String("--work")) {
            if (value.trimmed().isEmpty()) {
                options.error = tr("--work 需要一个文件夹");
                return options;
            }
            options.workDir = value;
        } else if (name == QLatin1String("--no-updates")) {
            options.updates = false;
        } else if (name == QLatin1String("--esd")) {
            options.esd = true;
        } else if (name == QLatin1String("--offline")) {
            options.offline = true;
        }
    }

    if (options.positional.size() != form->positionalCount) {
        options.error = tr("命令 %1 需要 %2 个参数，给出了 %3 个", nullptr, form->positionalCount)
                                .arg(options.command)
                                .arg(form->positionalCount)
                                .arg(options.positional.size());
        return options;
    }
    if (options.command == QLatin1String("build")) {
        if (options.lang.isEmpty() || options.editions.isEmpty())
            options.error = tr("build 需要 --lang 和 --edition");
        else if (options.positional.first().trimmed().isEmpty())
            options.error = tr("构建不能为空");
    }
    return options;
}

JobRequest CommandLine::requestOf(const CommandLineOptions &options)
{
    JobRequest request;
    request.build.uuid = options.positional.value(0);
    request.lang = options.lang;
    request.editions = options.editions;
    request.extraEditions = options.extras;
    request.updates = options.updates;
    request.esd = options.esd;
    request.outputDir = options.outDir;
    return request;
}

QString CommandLine::shellLine(const QStringList &arguments)
{
    QStringList words{ QStringLiteral("kilnworth-cli") };
    for (const QString &argument : arguments)
        words << Platform::shellWord(argument);
    return words.join(QLatin1Char(' '));
}

QString CommandLine::helpText()
{
    return tr("用法：kilnworth-cli <命令> [选项]\n"
              "\n"
              "从 UUP dump 的构建目录制作 Windows 官方 ISO，无需图形界面。\n"
              "\n"
              "命令：\n"
              "  list [--search 文本] [--arch amd64|arm64|x86] [--limit N] [--offline]\n"
              "      列出构建，最新的在前，筛选规则与窗口相同（在标题或构建号中搜索，不区分大小写）\n"
              "      --offline     不联网，列出上次获取时保存的构建列表，并在标准错误说明它的时间\n"
              "  langs 构建\n"
              "      列出该构建可制作 ISO 的语言及其名称，排序与窗口相同\n"
              "  editions 构建 语言\n"
              "      列出该构建在该语言下可制作 ISO 的版本及其名称，以及每个版本可添加的附加版本\n"
              "  build 构建 --lang 语言 --edition 版本[,版本…] [--extra 附加版本[,附加版本…]]\n"
              "        [--arch 架构] [--no-updates] [--esd] [--out 目录] [--work 目录]\n"
              "      下载官方转换包并制作 ISO，移动到输出目录（默认为当前目录），在其旁写入\n"
              "      “ISO 文件名.sha256”，最后打印 ISO 的路径和 SHA-256\n"
              "      --edition     一个版本，或用逗号分隔的几个版本（如 PROFESSIONAL,CORE），\n"
              "                    几个版本做成一个 ISO\n"
              "      --extra       由所选版本派生的附加版本（如 Enterprise,Education），一并放入\n"
              "                    ISO；可用的附加版本见 editions 命令\n"
              "      --no-updates  不集成最新更新\n"
              "      --esd         使用 ESD 高压缩（体积更小，转换更慢）\n"
              "      --work 目录   工作目录（默认为程序旁的 work 文件夹）；目录不为空且不是\n"
              "                    工作目录时，使用其中的 KilnworthWork 子文件夹\n"
              "  status [--work 目录]\n"
              "      显示工作目录中记录的任务（也包括窗口启动的任务）：构建、语言、版本、状态、\n"
              "      运行进程及其是否仍在运行、开始时间、退出码和 ISO 文件名\n"
              "  cancel [--work 目录]\n"
              "      结束工作目录中记录的、仍在运行的转换（整个进程树），并记为已取消\n"
              "  version\n"
              "      显示本程序、Qt 和 UUP dump 服务 API 的版本\n"
              "\n"
              "  构建可以是构建的 UUID，也可以是搜索文本：搜索必须恰好匹配一个构建，\n"
              "  否则列出匹配的构建，不开始任务。\n"
              "  列表为空时，在标准错误输出一行说明，退出码为 0。\n"
              "\n"
              "通用选项（可写在命令之前或之后）：\n"
              "  --lang zh|en  界面语言：zh 为简体中文，en 为英文（默认跟随窗口中的选择或系统）；\n"
              "                build 的 --lang 给出其他值（如 zh-cn）时指 ISO 的语言，两者可同时给出\n"
              "  --json        每行输出一个 JSON 对象（事件），供脚本和流水线使用；第一个事件带有\n"
              "                \"schema\" 版本号；错误也作为 \"error\" 事件写到标准输出\n"
              "  -q, --quiet   只输出结果和错误，不输出步骤、运行日志和进度\n"
              "  --utf8        Windows：输出到管道或文件时使用 UTF-8（默认使用控制台的代码页；\n"
              "                输出到控制台时总是完整的 Unicode）\n"
              "  -h, --help    显示本帮助\n"
              "  --version     同 version 命令\n"
              "\n"
              "在终端中，进度在同一行刷新，不超过终端宽度；输出不是终端时，只输出不含控制字符的普通行。\n"
              "\n"
              "退出码：\n"
              "  0    ISO 已制作完成并位于输出目录（最后打印其路径和 SHA-256）；查询命令已给出回答\n"
              "       （包括空列表）；status：工作目录中有任务记录；cancel：运行已结束并记为已取消\n"
              "  1    任务失败（打印原因），包括同一工作目录中已有任务在运行；status：工作目录中\n"
              "       没有可读的任务记录；cancel：没有仍在运行的转换，或无法结束它（打印原因）\n"
              "  2    用法错误，或构建不存在、不唯一，或没有所给的语言或版本，或工作目录不可用\n"
              "  3    无法访问服务，或服务返回错误或拒绝了所选内容；list --offline：没有可用的已保存列表\n"
              "  4    ISO 已制作完成，但无法移到输出目录：打印它在工作目录中的路径和 SHA-256\n"
              "  130  已中断（Ctrl+C、SIGTERM 或关闭控制台）：运行中的整个进程树已结束\n"
              "\n"
              "环境变量：\n"
              "  KILNWORTH_API_URL、KILNWORTH_SITE_URL  指向镜像或本地测试服务\n");
}
