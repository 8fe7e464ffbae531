<?xml version='1.0' encoding='utf-8'?>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>BuildTableModel</name>
    <message>
        <source>构建标题</source>
        <translation>Build title</translation>
    </message>
    <message>
        <source>版本号</source>
        <translation>Build number</translation>
    </message>
    <message>
        <source>架构</source>
        <translation>Architecture</translation>
    </message>
    <message>
        <source>收录时间</source>
        <translation>Added</translation>
    </message>
</context>
<context>
    <name>CatalogueCache</name>
    <message>
        <source>不到 1 分钟前</source>
        <translation>less than a minute ago</translation>
    </message>
    <message numerus="yes">
        <source>%n 分钟前</source>
        <translation>
            <numerusform>%n minute ago</numerusform>
            <numerusform>%n minutes ago</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n 小时前</source>
        <translation>
            <numerusform>%n hour ago</numerusform>
            <numerusform>%n hours ago</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n 天前</source>
        <translation>
            <numerusform>%n day ago</numerusform>
            <numerusform>%n days ago</numerusform>
        </translation>
    </message>
    <message>
        <source>构建列表有 %1 个构建，超过可保存的上限</source>
        <translation>The build list has %1 builds, more than can be kept</translation>
    </message>
    <message>
        <source>无法创建文件夹 %1</source>
        <translation>Cannot create the folder %1</translation>
    </message>
    <message>
        <source>构建列表超过可保存的大小上限</source>
        <translation>The build list is larger than can be kept</translation>
    </message>
    <message>
        <source>%1 被其他程序占用，无法替换</source>
        <translation>%1 is held by another program and cannot be replaced</translation>
    </message>
    <message>
        <source>无法替换 %1</source>
        <translation>Cannot replace %1</translation>
    </message>
    <message>
        <source>显示的是保存的构建列表（%1），正在更新…</source>
        <translation>Showing the saved build list (%1), updating…</translation>
    </message>
    <message>
        <source>无法更新构建列表，正在使用保存的列表（%1，离线）</source>
        <translation>Could not update the build list; using the saved list (%1, offline)</translation>
    </message>
</context>
<context>
    <name>CatalogueCheck</name>
    <message>
        <source>无法向服务确认上次的选择（%1），未开始重试</source>
        <translation>Could not confirm the last choice with the service (%1); the retry was not started</translation>
    </message>
    <message>
        <source>服务没有列出构建 %1 的任何语言（它可能已不在目录中），未开始重试</source>
        <translation>The service lists no language for build %1 (it may no longer be in the catalogue); the retry was not started</translation>
    </message>
    <message>
        <source>服务没有列出构建 %1 在 %2 下的任何版本，未开始重试</source>
        <translation>The service lists no edition of build %1 in %2; the retry was not started</translation>
    </message>
</context>
<context>
    <name>CatalogueClient</name>
    <message>
        <source>正在获取构建列表…</source>
        <translation>Fetching the build list…</translation>
    </message>
    <message>
        <source>获取构建列表失败</source>
        <translation>Failed to fetch the build list</translation>
    </message>
    <message numerus="yes">
        <source>已获取 %1 个构建</source>
        <translation>
            <numerusform>%1 build fetched</numerusform>
            <numerusform>%1 builds fetched</numerusform>
        </translation>
    </message>
    <message>
        <source>构建列表缓存无法识别，已忽略：%1</source>
        <translation>The kept build list is not readable and was ignored: %1</translation>
    </message>
</context>
<context>
    <name>CatalogueOffer</name>
    <message>
        <source>请先选择构建、语言和版本</source>
        <translation>Choose a build, a language and an edition first</translation>
    </message>
    <message>
        <source>语言 neutral 只有应用商店应用包，不能制作 ISO，请选择一种语言</source>
        <translation>The language neutral holds only Store app bundles and cannot become an ISO; choose a language</translation>
    </message>
    <message>
        <source>该构建没有语言 %1，可用的语言：%2</source>
        <translation>This build has no language %1; available languages: %2</translation>
    </message>
    <message>
        <source>、</source>
        <translation>, </translation>
    </message>
    <message>
        <source>版本 %1 是应用商店应用包，不能制作 ISO，请选择一个 Windows 版本</source>
        <translation>The edition %1 is a Store app bundle and cannot become an ISO; choose a Windows edition</translation>
    </message>
    <message>
        <source>该构建在 %1 下没有可制作 ISO 的版本</source>
        <translation>This build has no edition in %1 that can become an ISO</translation>
    </message>
    <message>
        <source>该构建在 %1 下没有版本 %2，可用的版本：%3</source>
        <translation>This build has no edition %2 in %1; available editions: %3</translation>
    </message>
    <message>
        <source>请设置 ISO 输出目录</source>
        <translation>Set the ISO output folder</translation>
    </message>
    <message>
        <source>输出目录必须是完整路径（例如 D:\ISO 或 /home/用户名/ISO），不能是相对路径：%1</source>
        <translation>The output folder must be a full path (such as D:\ISO or /home/username/ISO), not a relative one: %1</translation>
    </message>
    <message>
        <source>版本 %1 选择了不止一次，每个版本只能选择一次</source>
        <translation>Edition %1 is chosen more than once; each edition can be chosen only once</translation>
    </message>
    <message>
        <source>构建 %1 不能添加附加版本：UUP dump 只为 %2 及更新的构建制作附加版本</source>
        <translation>Build %1 cannot have additional editions: UUP dump makes additional editions only for build %2 and later</translation>
    </message>
    <message>
        <source>服务器构建和服务器版本不能添加附加版本</source>
        <translation>Server builds and server editions cannot have additional editions</translation>
    </message>
    <message>
        <source>版本 %1 没有可添加的附加版本</source>
        <translation>Edition %1 allows no additional editions</translation>
    </message>
    <message>
        <source>版本 %1 不能添加附加版本 %2，可添加的附加版本：%3</source>
        <translation>Edition %1 does not allow the additional edition %2; additional editions allowed: %3</translation>
    </message>
    <message>
        <source>构建 UUID %1 含有字母、数字和 - 以外的字符，不是服务给出的构建</source>
        <translation>The build UUID %1 contains characters other than letters, digits and -: it is not a build the service offered</translation>
    </message>
    <message>
        <source>语言代码 %1 含有字母、数字、_ 和 - 以外的字符，不是服务给出的语言</source>
        <translation>The language code %1 contains characters other than letters, digits, _ and -: it is not a language the service offered</translation>
    </message>
    <message>
        <source>一个 ISO 最多包含 %1 个版本</source>
        <translation>An ISO can hold at most %1 editions</translation>
    </message>
    <message>
        <source>版本名 %1 含有字母、数字、_ 和 - 以外的字符，Kilnworth 无法把它写入任务记录，未开始任务</source>
        <translation>The edition name %1 contains characters other than letters, digits, _ and -: Kilnworth cannot keep it in the job record, so the job was not started</translation>
    </message>
</context>
<context>
    <name>CommandLine</name>
    <message>
        <source>缺少命令</source>
        <translation>Missing command</translation>
    </message>
    <message>
        <source>未知命令：%1</source>
        <translation>Unknown command: %1</translation>
    </message>
    <message>
        <source>命令 %1 没有选项 %2</source>
        <translation>Command %1 has no option %2</translation>
    </message>
    <message>
        <source>选项 %1 缺少值</source>
        <translation>Option %1 needs a value</translation>
    </message>
    <message>
        <source>选项 %1 不带值</source>
        <translation>Option %1 takes no value</translation>
    </message>
    <message>
        <source>--arch 只能是 amd64、arm64 或 x86：%1</source>
        <translation>--arch must be amd64, arm64 or x86: %1</translation>
    </message>
    <message>
        <source>--limit 需要一个非负整数：%1</source>
        <translation>--limit needs a non-negative integer: %1</translation>
    </message>
    <message>
        <source>--lang 只能是 zh 或 en：%1</source>
        <translation>--lang must be zh or en: %1</translation>
    </message>
    <message>
        <source>--work 需要一个文件夹</source>
        <translation>--work needs a folder</translation>
    </message>
    <message numerus="yes">
        <source>命令 %1 需要 %2 个参数，给出了 %3 个</source>
        <translation>
            <numerusform>Command %1 needs %2 argument, %3 given</numerusform>
            <numerusform>Command %1 needs %2 arguments, %3 given</numerusform>
        </translation>
    </message>
    <message>
        <source>build 需要 --lang 和 --edition</source>
        <translation>build needs --lang and --edition</translation>
    </message>
    <message>
        <source>构建不能为空</source>
        <translation>The build cannot be empty</translation>
    </message>
    <message>
        <source>用法：kilnworth-cli &lt;命令&gt; [选项]

从 UUP dump 的构建目录制作 Windows 官方 ISO，无需图形界面。

命令：
  list [--search 文本] [--arch amd64|arm64|x86] [--limit N] [--offline]
      列出构建，最新的在前，筛选规则与窗口相同（在标题或构建号中搜索，不区分大小写）
      --offline     不联网，列出上次获取时保存的构建列表，并在标准错误说明它的时间
  langs 构建
      列出该构建可制作 ISO 的语言及其名称，排序与窗口相同
  editions 构建 语言
      列出该构建在该语言下可制作 ISO 的版本及其名称，以及每个版本可添加的附加版本
  build 构建 --lang 语言 --edition 版本[,版本…] [--extra 附加版本[,附加版本…]]
        [--arch 架构] [--no-updates] [--esd] [--out 目录] [--work 目录]
      下载官方转换包并制作 ISO，移动到输出目录（默认为当前目录），在其旁写入
      “ISO 文件名.sha256”，最后打印 ISO 的路径和 SHA-256
      --edition     一个版本，或用逗号分隔的几个版本（如 PROFESSIONAL,CORE），
                    几个版本做成一个 ISO
      --extra       由所选版本派生的附加版本（如 Enterprise,Education），一并放入
                    ISO；可用的附加版本见 editions 命令
      --no-updates  不集成最新更新
      --esd         使用 ESD 高压缩（体积更小，转换更慢）
      --work 目录   工作目录（默认为程序旁的 work 文件夹）；目录不为空且不是
                    工作目录时，使用其中的 KilnworthWork 子文件夹
  status [--work 目录]
      显示工作目录中记录的任务（也包括窗口启动的任务）：构建、语言、版本、状态、
      运行进程及其是否仍在运行、开始时间、退出码和 ISO 文件名
  cancel [--work 目录]
      结束工作目录中记录的、仍在运行的转换（整个进程树），并记为已取消
  version
      显示本程序、Qt 和 UUP dump 服务 API 的版本

  构建可以是构建的 UUID，也可以是搜索文本：搜索必须恰好匹配一个构建，
  否则列出匹配的构建，不开始任务。
  列表为空时，在标准错误输出一行说明，退出码为 0。

通用选项（可写在命令之前或之后）：
  --lang zh|en  界面语言：zh 为简体中文，en 为英文（默认跟随窗口中的选择或系统）；
                build 的 --lang 给出其他值（如 zh-cn）时指 ISO 的语言，两者可同时给出
  --json        每行输出一个 JSON 对象（事件），供脚本和流水线使用；第一个事件带有
                "schema" 版本号；错误也作为 "error" 事件写到标准输出
  -q, --quiet   只输出结果和错误，不输出步骤、运行日志和进度
  --utf8        Windows：输出到管道或文件时使用 UTF-8（默认使用控制台的代码页；
                输出到控制台时总是完整的 Unicode）
  -h, --help    显示本帮助
  --version     同 version 命令

在终端中，进度在同一行刷新，不超过终端宽度；输出不是终端时，只输出不含控制字符的普通行。

退出码：
  0    ISO 已制作完成并位于输出目录（最后打印其路径和 SHA-256）；查询命令已给出回答
       （包括空列表）；status：工作目录中有任务记录；cancel：运行已结束并记为已取消
  1    任务失败（打印原因），包括同一工作目录中已有任务在运行；status：工作目录中
       没有可读的任务记录；cancel：没有仍在运行的转换，或无法结束它（打印原因）
  2    用法错误，或构建不存在、不唯一，或没有所给的语言或版本，或工作目录不可用
  3    无法访问服务，或服务返回错误或拒绝了所选内容；list --offline：没有可用的已保存列表
  4    ISO 已制作完成，但无法移到输出目录：打印它在工作目录中的路径和 SHA-256
  130  已中断（Ctrl+C、SIGTERM 或关闭控制台）：运行中的整个进程树已结束

环境变量：
  KILNWORTH_API_URL、KILNWORTH_SITE_URL  指向镜像或本地测试服务
</source>
        <translation>Usage: kilnworth-cli &lt;command&gt; [options]

Makes an official Windows ISO from a build of the UUP dump catalogue, without a graphical interface.

Commands:
  list [--search TEXT] [--arch amd64|arm64|x86] [--limit N] [--offline]
      Lists builds, newest first, with the window's filter rules (search in the title or build number, ignoring case)
      --offline     without the network: lists the build list kept at the last fetch, and says
                    on standard error how old it is
  langs BUILD
      Lists the languages an ISO can be made in for the build, with their names, sorted as in the window
  editions BUILD LANGUAGE
      Lists the editions an ISO can be made of for the build in that language, with their names
      and the additional editions each of them allows
  build BUILD --lang LANGUAGE --edition EDITION[,EDITION...] [--extra ADDITIONAL[,ADDITIONAL...]]
        [--arch ARCH] [--no-updates] [--esd] [--out DIR] [--work DIR]
      Downloads the official conversion pack, makes the ISO and moves it to the output folder
      (the current folder by default), writes "ISO name.sha256" beside it, and prints the ISO's
      path and SHA-256 last
      --edition     one edition, or several separated by commas (such as PROFESSIONAL,CORE),
                    made into one ISO
      --extra       additional editions derived from the chosen ones (such as
                    Enterprise,Education), put into the ISO as well; the editions command
                    lists them
      --no-updates  do not integrate the latest updates
      --esd         use ESD compression (smaller, slower to convert)
      --work DIR    the work folder (by default the work folder beside the program); when DIR
                    is neither empty nor a work folder, its subfolder KilnworthWork is used
  status [--work DIR]
      Shows the job recorded in the work folder (jobs started by the window too): build,
      language, edition, state, the run's process and whether it still runs, start time,
      exit code and ISO name
  cancel [--work DIR]
      Ends the run recorded in the work folder that is still going (its whole process tree)
      and records the job as cancelled
  version
      Shows the versions of this program, of Qt and of the UUP dump service's API

  BUILD is a build's UUID or a search text: the search must match exactly one build,
  otherwise the matching builds are listed and no job starts.
  An empty list is said in one line on standard error, with exit code 0.

General options (before or after the command):
  --lang zh|en  interface language: zh for Simplified Chinese, en for English (by default the
                window's choice or the system's); on build, --lang with any other value (such as
                zh-cn) is the ISO's language, and both may be given
  --json        one JSON object (event) per line, for scripts and pipelines; the first event
                carries the "schema" version; errors too go to standard output, as "error" events
  -q, --quiet   only the result and the errors, without steps, run log or progress
  --utf8        Windows: UTF-8 when writing to a pipe or a file (by default the console's
                code page; a console always gets full Unicode)
  -h, --help    show this help
  --version     the same as the version command

On a terminal, progress is redrawn on one line, never wider than the terminal; when the output is not a terminal, only plain lines without control characters are written.

Exit codes:
  0    ISO made and in the output folder (its path and SHA-256 printed last); the queries: an
       answer was given (an empty list too); status: the work folder holds a job record;
       cancel: the run was ended and recorded as cancelled
  1    job failed (the reason is printed), also when a job is already running in the same work
       folder; status: no readable job record in the work folder; cancel: no run still going,
       or it could not be ended (the reason is printed)
  2    wrong usage, or the build does not exist or is not unique, or it has no such language or
       edition, or the work folder cannot be used
  3    the service cannot be reached, or it answered with an error or refused the selection;
       list --offline: no kept list can be used
  4    ISO made, but it could not be moved to the output folder: its path in the work folder
       and its SHA-256 are printed
  130  interrupted (Ctrl+C, SIGTERM or closing the console): the run's whole process tree has been ended

Environment variables:
  KILNWORTH_API_URL, KILNWORTH_SITE_URL  point at a mirror or a local test service
</translation>
    </message>
</context>
<context>
    <name>CommandRunner</name>
    <message>
        <source>无法创建工作目录</source>
        <translation>Cannot create the work folder</translation>
    </message>
    <message>
        <source>%1：%2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>正在请求转换包</source>
        <translation>Requesting the conversion pack</translation>
    </message>
    <message>
        <source>正在准备</source>
        <translation>Preparing</translation>
    </message>
    <message>
        <source>正在运行</source>
        <translation>Running</translation>
    </message>
    <message>
        <source>正在移出 ISO</source>
        <translation>Moving the ISO out</translation>
    </message>
    <message>
        <source>已完成</source>
        <translation>Completed</translation>
    </message>
    <message>
        <source>失败</source>
        <translation>Failed</translation>
    </message>
    <message>
        <source>已取消</source>
        <translation>Cancelled</translation>
    </message>
    <message>
        <source>已超时</source>
        <translation>Timed out</translation>
    </message>
    <message>
        <source>工作目录中没有任务记录：%1</source>
        <translation>No job recorded in the work folder: %1</translation>
    </message>
    <message>
        <source>—</source>
        <translation>—</translation>
    </message>
    <message>
        <source>工作目录：%1</source>
        <translation>Work folder: %1</translation>
    </message>
    <message>
        <source>构建：%1</source>
        <translation>Build: %1</translation>
    </message>
    <message>
        <source>语言：%1</source>
        <translation>Language: %1</translation>
    </message>
    <message>
        <source>版本：%1</source>
        <translation>Edition: %1</translation>
    </message>
    <message>
        <source>运行进程：尚未启动</source>
        <translation>Run process: not started yet</translation>
    </message>
    <message>
        <source>运行进程：%1（%2）</source>
        <translation>Run process: %1 (%2)</translation>
    </message>
    <message>
        <source>仍在运行</source>
        <translation>still running</translation>
    </message>
    <message>
        <source>已结束</source>
        <translation>ended</translation>
    </message>
    <message>
        <source>开始时间：%1</source>
        <translation>Started: %1</translation>
    </message>
    <message>
        <source>退出码：%1</source>
        <translation>Exit code: %1</translation>
    </message>
    <message>
        <source>ISO：%1</source>
        <translation>ISO: %1</translation>
    </message>
    <message>
        <source>工作目录中没有进行中的任务：%1</source>
        <translation>No job in progress in the work folder: %1</translation>
    </message>
    <message>
        <source>任务的转换尚未启动，请在启动它的窗口或命令中取消</source>
        <translation>The job's conversion has not started yet; cancel it in the window or command that started it</translation>
    </message>
    <message>
        <source>记录的转换（进程 %1）已不在运行</source>
        <translation>The recorded conversion (process %1) is no longer running</translation>
    </message>
    <message>
        <source>[警告] 无法写入任务记录：%1</source>
        <translation>[Warning] Cannot write the job record: %1</translation>
    </message>
    <message>
        <source>已结束转换（进程 %1）及其所有子进程，任务记为已取消</source>
        <translation>Ended the conversion (process %1) and all its child processes; the job is recorded as cancelled</translation>
    </message>
    <message>
        <source>已中断</source>
        <translation>Interrupted</translation>
    </message>
    <message>
        <source>没有与“%1”匹配的构建</source>
        <translation>No build matches "%1"</translation>
    </message>
    <message>
        <source>“%1”匹配了 %2 个构建，请用 UUID 或更确切的搜索指定一个：</source>
        <translation>"%1" matches %2 builds; name one by its UUID or a more exact search:</translation>
    </message>
    <message>
        <source>……另有 %1 个</source>
        <translation>… and %1 more</translation>
    </message>
    <message>
        <source>构建不唯一，未开始任务</source>
        <translation>The build is not unique; no job started</translation>
    </message>
    <message>
        <source>制作 %1（%2，%3，%4）→ %5</source>
        <translation>Making %1 (%2, %3, %4) → %5</translation>
    </message>
    <message>
        <source>ISO 已生成在 %1，但无法读取它来计算 SHA-256</source>
        <translation>The ISO was made at %1, but it cannot be read to compute its SHA-256</translation>
    </message>
    <message>
        <source>SHA-256：%1</source>
        <translation>SHA-256: %1</translation>
    </message>
    <message>
        <source>%1 · %2</source>
        <translation>%1 · %2</translation>
    </message>
    <message>
        <source>状态：%1</source>
        <translation>State: %1</translation>
    </message>
    <message>
        <source>服务的构建列表为空</source>
        <translation>The service lists no builds</translation>
    </message>
    <message>
        <source>没有符合条件的构建</source>
        <translation>No build matches</translation>
    </message>
    <message>
        <source>没有 UUID 为 %1 的构建</source>
        <translation>There is no build with the UUID %1</translation>
    </message>
    <message>
        <source>该构建没有可制作 ISO 的语言（例如累积更新 Cumulative Update）</source>
        <translation>The build has no language to make an ISO in (a cumulative update, for example)</translation>
    </message>
    <message>
        <source>该构建在 %1 下没有可制作 ISO 的版本</source>
        <translation>The build has no edition to make an ISO of in %1</translation>
    </message>
    <message>
        <source>UUP dump 服务 API %1</source>
        <translation>UUP dump service API %1</translation>
    </message>
    <message>
        <source>无法写入 %1</source>
        <translation>Cannot write %1</translation>
    </message>
    <message>
        <source>运行进程：%1（记录已过时：%2；已标记为结束）</source>
        <translation>Run process: %1 (record out of date: %2; marked as ended)</translation>
    </message>
    <message>
        <source>运行进程：没有进程号（%1）</source>
        <translation>Run process: no process id (%1)</translation>
    </message>
    <message>
        <source>文件仍在变化</source>
        <translation>its files are still changing</translation>
    </message>
    <message>
        <source>文件已无变化</source>
        <translation>its files no longer change</translation>
    </message>
    <message>
        <source>工作目录中的任务记录无法识别，已忽略：%1</source>
        <translation>The job record in the work folder cannot be read and was ignored: %1</translation>
    </message>
    <message>
        <source>记录的转换没有进程号，无法从这里结束它；请在任务管理器（Linux 上为系统监视器）中结束运行 uup_autorun 的进程</source>
        <translation>The recorded conversion has no process id and cannot be ended from here; end the process running uup_autorun in Task Manager (on Linux, the system monitor)</translation>
    </message>
    <message>
        <source>任务记录已过时：%1。记录已标记为结束，没有结束任何进程</source>
        <translation>The job record is out of date: %1. The record was marked as ended; no process was ended</translation>
    </message>
    <message>
        <source>进程 %1 已不是记录的转换，没有结束任何进程</source>
        <translation>Process %1 is no longer the recorded conversion; no process was ended</translation>
    </message>
    <message>
        <source>记录已过时</source>
        <translation>record out of date</translation>
    </message>
    <message>
        <source>[提示] %1：%2</source>
        <translation>[Note] %1: %2</translation>
    </message>
    <message>
        <source>ISO 已制作完成，但无法移到输出目录 %1，它仍在工作目录中</source>
        <translation>The ISO was made, but it could not be moved to the output folder %1; it is still in the work folder</translation>
    </message>
    <message>
        <source>附加版本：%1</source>
        <translation>additional editions: %1</translation>
    </message>
    <message>
        <source>、</source>
        <translation>, </translation>
    </message>
    <message>
        <source>已保存的构建列表无法识别，已忽略：%1</source>
        <translation>The kept build list is not readable and was ignored: %1</translation>
    </message>
    <message>
        <source>没有已保存的构建列表：联网时运行一次 kilnworth-cli list（或打开窗口）后才有</source>
        <translation>No build list is kept: run kilnworth-cli list (or open the window) once while online to keep one</translation>
    </message>
    <message>
        <source>构建列表来自 %1（已保存的列表，未联网更新）</source>
        <translation>Build list from %1 (the kept list, not updated from the network)</translation>
    </message>
    <message>
        <source>（加上 --offline 可列出 %1保存的构建列表）</source>
        <translation> (add --offline to list the build list kept %1)</translation>
    </message>
    <message>
        <source>重试（已下载的 UUP 文件会继续使用）：%1</source>
        <translation>Retry (the UUP files already downloaded are used again): %1</translation>
    </message>
    <message>
        <source>构建不唯一，未开始任务；加上 --arch %1 可缩小范围</source>
        <translation>The build is not unique; no job started. Add --arch %1 to narrow it down</translation>
    </message>
    <message>
        <source>许可证：GNU GPL 3.0 或更新版本（GPL-3.0-or-later），不提供任何担保</source>
        <translation>Licence: GNU GPL 3.0 or later (GPL-3.0-or-later), without any warranty</translation>
    </message>
</context>
<context>
    <name>ConsolePrinter</name>
    <message>
        <source>错误：%1</source>
        <translation>Error: %1</translation>
    </message>
    <message>
        <source>已下载 %1</source>
        <translation>Downloaded %1</translation>
    </message>
    <message>
        <source>警告：%1</source>
        <translation>Warning: %1</translation>
    </message>
    <message>
        <source>转换包</source>
        <translation>Conversion pack</translation>
    </message>
    <message>
        <source>校验 SHA-256</source>
        <translation>SHA-256 check</translation>
    </message>
    <message>
        <source>%1%（%2 / %3）</source>
        <translation>%1% (%2 / %3)</translation>
    </message>
    <message>
        <source>进度 %1</source>
        <translation>Progress %1</translation>
    </message>
    <message>
        <source>%1 %2</source>
        <translation>%1 %2</translation>
    </message>
    <message>
        <source>正在获取 UUP 文件列表</source>
        <translation>Getting the UUP file list</translation>
    </message>
    <message>
        <source>正在转换为 ISO · 已写入 %1</source>
        <translation>Converting to ISO · %1 written</translation>
    </message>
    <message>
        <source>正在转换为 ISO</source>
        <translation>Converting to ISO</translation>
    </message>
    <message>
        <source>请稍候</source>
        <translation>Please wait</translation>
    </message>
    <message>
        <source>剩余 %1</source>
        <translation>%1 left</translation>
    </message>
</context>
<context>
    <name>DownloadProgress</name>
    <message>
        <source>ISO 已写入 %1 GiB</source>
        <translation>%1 GiB of the ISO written</translation>
    </message>
    <message>
        <source>UUP 文件已下载完成（%1 GiB），正在转换</source>
        <translation>UUP files downloaded (%1 GiB), converting</translation>
    </message>
    <message>
        <source>已下载 %1 / %2 GiB</source>
        <translation>Downloaded %1 / %2 GiB</translation>
    </message>
    <message>
        <source> · %1 MiB/s</source>
        <translation> · %1 MiB/s</translation>
    </message>
    <message>
        <source>剩余不到 1 分钟</source>
        <translation>less than a minute left</translation>
    </message>
    <message>
        <source>剩余约 %1 分钟</source>
        <translation>about %1 min left</translation>
    </message>
    <message>
        <source>剩余约 %1 小时 %2 分钟</source>
        <translation>about %1 h %2 min left</translation>
    </message>
</context>
<context>
    <name>EditionsPopup</name>
    <message>
        <source>同时包含的版本</source>
        <translation>Also include these editions</translation>
    </message>
    <message>
        <source>此构建没有其他版本</source>
        <translation>This build has no other editions</translation>
    </message>
    <message>
        <source>附加版本（由上面的版本转换而来）</source>
        <translation>Additional editions (converted from the editions above)</translation>
    </message>
    <message>
        <source>所选版本在此构建中没有附加版本</source>
        <translation>The chosen editions have no additional editions in this build</translation>
    </message>
    <message>
        <source>多版本</source>
        <translation>Several editions</translation>
    </message>
    <message>
        <source>勾选 ISO 中同时包含的版本；按 Esc 或“完成”关闭</source>
        <translation>Tick the editions the ISO holds as well; Esc or “Done” closes</translation>
    </message>
    <message>
        <source>完成</source>
        <translation>Done</translation>
    </message>
</context>
<context>
    <name>FailureReason</name>
    <message>
        <source>UUP dump 服务暂时无法从微软获取数据，请稍后重试。</source>
        <translation>The UUP dump service could not get the data from Microsoft for now; try again later.</translation>
    </message>
    <message>
        <source>磁盘空间不足，请腾出空间后重试。</source>
        <translation>The disk is full; free some space and try again.</translation>
    </message>
    <message>
        <source>无法连接网络或解析服务器地址：请检查网络连接，或设置代理后重试。</source>
        <translation>The network or the server's name could not be reached: check the network connection, or set a proxy, and try again.</translation>
    </message>
    <message>
        <source>转换脚本失败（退出码 %1）。</source>
        <translation>The conversion script failed (exit code %1).</translation>
    </message>
    <message>
        <source>转换脚本失败（退出码 %1）：%2</source>
        <translation>The conversion script failed (exit code %1): %2</translation>
    </message>
    <message>
        <source>运行日志：%1</source>
        <translation>Run log: %1</translation>
    </message>
</context>
<context>
    <name>FinishBox</name>
    <message>
        <source>完成</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>ISO 已制作完成：
%1</source>
        <translation>The ISO is ready:
%1</translation>
    </message>
    <message>
        <source>打开所在文件夹</source>
        <translation>Show in folder</translation>
    </message>
    <message>
        <source>

SHA-256：%1</source>
        <translation>

SHA-256: %1</translation>
    </message>
    <message>
        <source>复制 SHA-256</source>
        <translation>Copy SHA-256</translation>
    </message>
    <message>
        <source>删除已下载的 UUP 文件（可释放 %1 GiB）</source>
        <translation>Delete the downloaded UUP files (frees %1 GiB)</translation>
    </message>
    <message>
        <source>已删除 UUP 文件，释放 %1 GiB
</source>
        <translation>Deleted the UUP files, %1 GiB freed
</translation>
    </message>
    <message>
        <source>[警告] 未能完全删除 UUP 文件：%1
</source>
        <translation>[Warning] Could not delete all the UUP files: %1
</translation>
    </message>
    <message numerus="yes">
        <source>[提示] %n 个 UUP 文件在任务结束后已被改动（可能属于新的任务），没有删除
</source>
        <translation>
            <numerusform>[Note] %n UUP file changed after the job ended (it may belong to a newer job) and was not deleted
</numerusform>
            <numerusform>[Note] %n UUP files changed after the job ended (they may belong to a newer job) and were not deleted
</numerusform>
        </translation>
    </message>
    <message>
        <source>[提示] 工作目录正被另一个任务使用，UUP 文件没有删除：%1
</source>
        <translation>[Note] Another job is using the work folder; the UUP files were not deleted: %1
</translation>
    </message>
    <message>
        <source>

包含的版本：%1</source>
        <translation>

Editions in it: %1</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>已复制</source>
        <translation>Copied</translation>
    </message>
</context>
<context>
    <name>FluentTitleBar</name>
    <message>
        <source>最小化</source>
        <translation>Minimize</translation>
    </message>
    <message>
        <source>最大化</source>
        <translation>Maximize</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>向下还原</source>
        <translation>Restore Down</translation>
    </message>
</context>
<context>
    <name>IsoDelivery</name>
    <message>
        <source>%1 / %2 GiB</source>
        <translation>%1 / %2 GiB</translation>
    </message>
    <message>
        <source>正在移动到输出目录…</source>
        <translation>Moving to the output folder…</translation>
    </message>
    <message>
        <source>ISO 正被其他程序占用，正在等它释放（最多 %1 秒）…</source>
        <translation>The ISO is in use by another program; waiting for it to be released (up to %1 seconds)…</translation>
    </message>
    <message>
        <source>正在复制到输出目录（跨盘，请稍候）…</source>
        <translation>Copying to the output folder (another drive, please wait)…</translation>
    </message>
    <message>
        <source>%1：已复制 %2 / %3 GiB</source>
        <translation>%1: %2 / %3 GiB copied</translation>
    </message>
    <message>
        <source>正在校验 ISO（SHA-256）…</source>
        <translation>Verifying the ISO (SHA-256)…</translation>
    </message>
    <message>
        <source>[警告] 无法计算 ISO 的 SHA-256：%1</source>
        <translation>[Warning] Cannot compute the ISO's SHA-256: %1</translation>
    </message>
    <message>
        <source>SHA-256：%1</source>
        <translation>SHA-256: %1</translation>
    </message>
    <message>
        <source>[警告] 无法写入校验文件：%1</source>
        <translation>[Warning] Cannot write the checksum file: %1</translation>
    </message>
    <message>
        <source>校验文件已写入：%1</source>
        <translation>Checksum file written: %1</translation>
    </message>
    <message>
        <source>找不到 ISO 文件：%1</source>
        <translation>ISO file not found: %1</translation>
    </message>
</context>
<context>
    <name>IsoHandoff</name>
    <message>
        <source>ISO 已移动到：%1</source>
        <translation>ISO moved to: %1</translation>
    </message>
    <message>
        <source>ISO 已复制到：%1</source>
        <translation>ISO copied to: %1</translation>
    </message>
    <message>
        <source>[警告] 无法删除工作目录里的 ISO（可能被其他程序占用），也无法改名：%1。它不会再次移动，可在确认复制完好后手动删除</source>
        <translation>[Warning] The ISO in the work folder could not be deleted (another program may hold it) nor renamed: %1. It will not be moved again; delete it by hand once you have checked the copy</translation>
    </message>
    <message>
        <source>[警告] 无法删除工作目录里的 ISO（可能被其他程序占用），已改名为 %1，不会再次移动它</source>
        <translation>[Warning] The ISO in the work folder could not be deleted (another program may hold it); it was renamed to %1 and will not be moved again</translation>
    </message>
    <message>
        <source>[警告] 无法创建输出目录：%1</source>
        <translation>[Warning] Cannot create the output folder: %1</translation>
    </message>
    <message>
        <source>其他程序（杀毒软件、索引服务、OneDrive 或已装载的映像）</source>
        <translation>another program (antivirus, indexer, OneDrive or a mounted image)</translation>
    </message>
    <message>
        <source>程序（%1）</source>
        <translation>the program(s) %1</translation>
    </message>
    <message>
        <source>、</source>
        <translation>, </translation>
    </message>
    <message>
        <source>[警告] ISO 已生成在 %1，但它被%2占用，等待 %3 秒后仍无法移动到 %4。关闭占用它的程序后，下次开始任务时会再移动它</source>
        <translation>[Warning] The ISO was made at %1, but it is held by %2 and still could not be moved to %4 after waiting %3 seconds. Close the program holding it; the next job start will move it</translation>
    </message>
    <message>
        <source>[警告] ISO 已生成在 %1，但无法复制到输出目录：%2</source>
        <translation>[Warning] The ISO was made at %1 but cannot be copied to the output folder: %2</translation>
    </message>
    <message>
        <source>[警告] ISO 已生成在 %1，但系统拒绝写入 %2（拒绝访问）。可能是 Windows 安全中心的“受控文件夹访问”阻止了本程序：请在“病毒和威胁防护”&gt;“勒索软件防护”中允许 Kilnworth，或选择不受保护的输出目录，然后重试；也请检查该目录的写入权限</source>
        <translation>[Warning] The ISO was made at %1, but the system refused to write to %2 (access denied). Windows Security's Controlled folder access may have blocked this program: allow Kilnworth under Virus &amp; threat protection &gt; Ransomware protection, or choose an output folder it does not protect, then try again; also check that the folder can be written to</translation>
    </message>
    <message>
        <source>[警告] ISO 已生成在 %1，但无法移动到 %2（检查权限或剩余空间）</source>
        <translation>[Warning] The ISO was made at %1 but could not be moved to %2 (check the permissions and the free space)</translation>
    </message>
</context>
<context>
    <name>IsoHasher</name>
    <message>
        <source>系统的 SHA-256 计算失败</source>
        <translation>The system's SHA-256 computation failed</translation>
    </message>
</context>
<context>
    <name>IsoJob</name>
    <message>
        <source>[警告] 无法写入任务记录：%1</source>
        <translation>[Warning] Cannot write the job record: %1</translation>
    </message>
    <message>
        <source>任务失败</source>
        <translation>Job failed</translation>
    </message>
    <message>
        <source>任务已取消</source>
        <translation>Job cancelled</translation>
    </message>
    <message>
        <source>已有任务正在运行</source>
        <translation>A job is already running</translation>
    </message>
    <message>
        <source>工作目录里还有上次生成的 ISO，无法移动到输出目录，请手动处理后再开始：%1</source>
        <translation>The work folder still holds an ISO made last time and it cannot be moved to the output folder; deal with it by hand, then start again: %1</translation>
    </message>
    <message>
        <source>转换包中没有本系统可用的脚本 %1，无法开始转换</source>
        <translation>The conversion pack has no script %1 for this system; the conversion cannot start</translation>
    </message>
    <message>
        <source>正在下载 UUP 文件并制作 ISO…</source>
        <translation>Downloading the UUP files and making the ISO…</translation>
    </message>
    <message>
        <source>已请求管理员权限，请在 UAC 提示中点击「是」</source>
        <translation>Administrator rights requested: click "Yes" in the UAC prompt</translation>
    </message>
    <message>
        <source>[4/4] 启动官方下载/转换脚本（需管理员权限）…</source>
        <translation>[4/4] Starting the official download/conversion script (needs administrator rights)…</translation>
    </message>
    <message>
        <source>[4/4] 启动官方下载/转换脚本…</source>
        <translation>[4/4] Starting the official download/conversion script…</translation>
    </message>
    <message>
        <source>ISO 制作完成</source>
        <translation>ISO ready</translation>
    </message>
    <message>
        <source>ISO 已生成：%1</source>
        <translation>ISO made: %1</translation>
    </message>
    <message>
        <source>[提示] %1</source>
        <translation>[Note] %1</translation>
    </message>
    <message>
        <source>任务已取消，ISO 仍在工作目录中：%1</source>
        <translation>Job cancelled; the ISO is still in the work folder: %1</translation>
    </message>
    <message>
        <source>ISO 制作完成（工作目录里的原文件未能删除）</source>
        <translation>ISO ready (the original in the work folder could not be deleted)</translation>
    </message>
    <message>
        <source>[提示] 正在等待管理员权限提示的结果，之后结束任务</source>
        <translation>[Note] Waiting for the answer to the administrator prompt; the job ends after it</translation>
    </message>
    <message>
        <source>ISO 包含的版本：%1</source>
        <translation>Editions in the ISO: %1</translation>
    </message>
    <message>
        <source>[提示] 转换期间电脑不会自动睡眠（显示器仍可关闭），转换结束后恢复</source>
        <translation>[Note] The computer will not go to sleep by itself while the conversion runs (the display may still turn off); this ends with the conversion</translation>
    </message>
    <message>
        <source>已下载 %1 GiB，取消后可稍后重试</source>
        <translation>%1 GiB downloaded; after a cancel you can retry later</translation>
    </message>
    <message>
        <source>校验已取消</source>
        <translation>Checksum cancelled</translation>
    </message>
    <message>
        <source>[提示] 已跳过 ISO 的 SHA-256 校验</source>
        <translation>[Note] The ISO's SHA-256 check was skipped</translation>
    </message>
</context>
<context>
    <name>JobFiles</name>
    <message>
        <source>未选择工作目录</source>
        <translation>No work folder chosen</translation>
    </message>
    <message>
        <source>工作目录必须是完整路径</source>
        <translation>The work folder must be a full path</translation>
    </message>
    <message>
        <source>工作目录不能包含空格（转换脚本不接受带空格的路径）</source>
        <translation>The work folder cannot contain spaces (the conversion script does not accept paths with spaces)</translation>
    </message>
    <message>
        <source>工作目录只能使用英文字母、数字和常见符号，批处理脚本无法正确读取「%1」，请选择纯英文路径</source>
        <translation>The work folder may only use English letters, digits and common symbols; batch scripts cannot read "%1" correctly. Choose a plain English path</translation>
    </message>
    <message>
        <source>工作目录不能包含「%」：批处理脚本会把它当作变量</source>
        <translation>The work folder cannot contain "%": batch scripts take it for a variable</translation>
    </message>
    <message>
        <source>工作目录含有控制字符</source>
        <translation>The work folder contains control characters</translation>
    </message>
    <message>
        <source>工作目录不能包含「%1」：批处理脚本会把它当作特殊符号</source>
        <translation>The work folder cannot contain "%1": batch scripts take it for a special symbol</translation>
    </message>
</context>
<context>
    <name>JobNotifier</name>
    <message>
        <source>Kilnworth：ISO 已制作完成</source>
        <translation>Kilnworth: ISO ready</translation>
    </message>
    <message>
        <source>Kilnworth：任务失败</source>
        <translation>Kilnworth: job failed</translation>
    </message>
</context>
<context>
    <name>JsonQuery</name>
    <message>
        <source>服务器返回的数据超过 %1 MiB，已停止接收</source>
        <translation>The server sent more than %1 MiB; stopped receiving</translation>
    </message>
    <message>
        <source>服务器在 %1 秒内没有完成回答，已停止等待</source>
        <translation>The server did not finish answering within %1 seconds; stopped waiting</translation>
    </message>
    <message>
        <source>API 返回无效数据：%1</source>
        <translation>The API returned invalid data: %1</translation>
    </message>
</context>
<context>
    <name>KeptUups</name>
    <message>
        <source>[警告] 无法创建文件夹 %1，%2 留在原处</source>
        <translation>[Warning] Cannot create the folder %1; %2 stays where it is</translation>
    </message>
    <message>
        <source>[警告] 无法移动 %1</source>
        <translation>[Warning] Cannot move %1</translation>
    </message>
    <message numerus="yes">
        <source>[提示] UUPs 中有 %n 个文件不属于本次所选的构建、语言和版本，已移到 %1（不会删除）</source>
        <translation>
            <numerusform>[Note] %n file in UUPs does not belong to the chosen build, language and edition; moved to %1 (not deleted)</numerusform>
            <numerusform>[Note] %n files in UUPs do not belong to the chosen build, language and edition; moved to %1 (not deleted)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>[提示] 已从 %1 取回 %n 个之前保留的 UUP 文件</source>
        <translation>
            <numerusform>[Note] Took back %n UUP file kept earlier from %1</numerusform>
            <numerusform>[Note] Took back %n UUP files kept earlier from %1</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>LanguagePicker</name>
    <message>
        <source>重新启动后生效</source>
        <translation>Takes effect after a restart</translation>
    </message>
    <message>
        <source>界面语言（重新启动 Kilnworth 后生效）</source>
        <translation>Interface language (takes effect when Kilnworth starts again)</translation>
    </message>
    <message>
        <source>跟随系统</source>
        <translation>System language</translation>
    </message>
    <message>
        <source>界面语言</source>
        <translation>Interface language</translation>
    </message>
    <message>
        <source>重新启动 Kilnworth 后生效</source>
        <translation>Takes effect when Kilnworth starts again</translation>
    </message>
</context>
<context>
    <name>LeftoverIsos</name>
    <message>
        <source>[提示] 上次的任务已完成，但它的 ISO 还在工作目录里，现在移到输出目录：%1</source>
        <translation>[Note] The last job finished, but its ISO is still in the work folder; moving it to the output folder now: %1</translation>
    </message>
    <message>
        <source>[提示] 工作目录里的 %1 已复制到 %2，不会再次移动，已改名为 %3</source>
        <translation>[Note] %1 in the work folder was already copied to %2; it will not be moved again and was renamed to %3</translation>
    </message>
    <message>
        <source>[提示] 工作目录里的 %1 已复制到 %2，不会再次移动；它仍无法改名，可在确认复制完好后手动删除</source>
        <translation>[Note] %1 in the work folder was already copied to %2 and will not be moved again; it still cannot be renamed, so delete it by hand once you have checked the copy</translation>
    </message>
    <message>
        <source>工作目录里有上次未完成的 ISO，无法改名，请手动处理后再开始：%1</source>
        <translation>The work folder holds an unfinished ISO from last time that cannot be renamed; deal with it by hand, then start again: %1</translation>
    </message>
    <message>
        <source>[提示] 工作目录里有上次未完成的 ISO，已改名为 %1，不会当作本次结果</source>
        <translation>[Note] The work folder held an unfinished ISO from last time; it was renamed to %1 and will not be taken as this job's result</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Microsoft 官方 UUP → ISO  ·  一键下载制作</source>
        <translation>Official Microsoft UUP → ISO  ·  Download and build in one click</translation>
    </message>
    <message>
        <source>刷新构建列表</source>
        <translation>Refresh build list</translation>
    </message>
    <message>
        <source>打开工作目录</source>
        <translation>Open work folder</translation>
    </message>
    <message>
        <source>工作目录</source>
        <translation>Work folder</translation>
    </message>
    <message>
        <source>留空则使用系统代理，例如 http://127.0.0.1:7890 或 socks5://127.0.0.1:1080</source>
        <translation>Leave empty to use the system proxy, e.g. http://127.0.0.1:7890 or socks5://127.0.0.1:1080</translation>
    </message>
    <message>
        <source>代理</source>
        <translation>Proxy</translation>
    </message>
    <message>
        <source>开始下载并制作 ISO</source>
        <translation>Download and make ISO</translation>
    </message>
    <message>
        <source>取消任务</source>
        <translation>Cancel job</translation>
    </message>
    <message>
        <source>运行日志（官方脚本输出实时显示在这里）</source>
        <translation>Run log (the official script's output appears here as it runs)</translation>
    </message>
    <message>
        <source>就绪</source>
        <translation>Ready</translation>
    </message>
    <message>
        <source>镜像文件来自 Microsoft 官方更新服务器，通过 UUP Dump 官方 API 索引与转换脚本生成。根据 UUP Dump 条款：生成的镜像仅可用于评估，微软不提供任何支持。</source>
        <translation>The image files come from Microsoft's official update servers, indexed and converted through the official UUP dump API and conversion scripts. Under the UUP dump terms, the images made are for evaluation only, and Microsoft provides no support for them.</translation>
    </message>
    <message>
        <source>代理设置有误</source>
        <translation>Invalid proxy setting</translation>
    </message>
    <message>
        <source>任务正在运行</source>
        <translation>A job is running</translation>
    </message>
    <message>
        <source>ISO 制作任务仍在运行。要取消任务，还是让它在后台继续运行？
继续运行的任务会在下次打开 Kilnworth 时接着跟踪。</source>
        <translation>The ISO job is still running. Cancel it, or let it go on running in the background?
A job left running is followed again the next time Kilnworth opens.</translation>
    </message>
    <message>
        <source>取消任务并关闭</source>
        <translation>Cancel job and close</translation>
    </message>
    <message>
        <source>保持运行并关闭</source>
        <translation>Keep running and close</translation>
    </message>
    <message>
        <source>返回</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>无法打开</source>
        <translation>Cannot open</translation>
    </message>
    <message>
        <source>无法打开文件夹：
%1</source>
        <translation>Cannot open the folder:
%1</translation>
    </message>
    <message>
        <source>[错误] %1
</source>
        <translation>[Error] %1
</translation>
    </message>
    <message>
        <source>出错了</source>
        <translation>Something went wrong</translation>
    </message>
    <message>
        <source>重试</source>
        <translation>Retry</translation>
    </message>
    <message>
        <source>[提示] 无法更新构建列表：%1
</source>
        <translation>[Note] Could not update the build list: %1
</translation>
    </message>
    <message>
        <source>继续</source>
        <translation>Continue</translation>
    </message>
    <message>
        <source>运行日志</source>
        <translation>Run log</translation>
    </message>
    <message>
        <source>进度</source>
        <translation>Progress</translation>
    </message>
    <message>
        <source>[警告] 构建列表未能保存，下次启动时无法立即显示：%1
</source>
        <translation>[Warning] The build list was not kept and cannot be shown at once at the next start: %1
</translation>
    </message>
    <message>
        <source>%1：%2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>再次制作：%1</source>
        <translation>Make again: %1</translation>
    </message>
</context>
<context>
    <name>PackDownload</name>
    <message>
        <source>下载转换包失败：%1</source>
        <translation>Downloading the conversion pack failed: %1</translation>
    </message>
    <message>
        <source>转换包超过 64 MiB，已停止下载（服务返回的内容异常）</source>
        <translation>The conversion pack is larger than 64 MiB; download stopped (the service sent something unexpected)</translation>
    </message>
    <message>
        <source>无法保存转换包：%1</source>
        <translation>Cannot save the conversion pack: %1</translation>
    </message>
    <message>
        <source>下载转换包失败：%1 秒内没有收到任何数据</source>
        <translation>Downloading the conversion pack failed: no data received within %1 seconds</translation>
    </message>
    <message>
        <source>连接提前断开（收到 %1 字节，应为 %2 字节）</source>
        <translation>the connection ended early (%1 bytes received, %2 announced)</translation>
    </message>
    <message>
        <source>转换包内容异常（不是有效 ZIP，大小 %1 字节）</source>
        <translation>The conversion pack is damaged (not a valid ZIP, %1 bytes)</translation>
    </message>
</context>
<context>
    <name>PackStep</name>
    <message>
        <source>转换包 %1 / %2</source>
        <translation>Conversion pack %1 / %2</translation>
    </message>
    <message>
        <source>正在生成 UUP 转换包…</source>
        <translation>Generating the UUP conversion pack…</translation>
    </message>
    <message>
        <source>[1/4] 请求官方转换包：%1</source>
        <translation>[1/4] Requesting the official conversion pack: %1</translation>
    </message>
    <message>
        <source>[2/4] 转换包已保存：%1（%2 字节）</source>
        <translation>[2/4] Conversion pack saved: %1 (%2 bytes)</translation>
    </message>
    <message>
        <source>正在解压转换包…</source>
        <translation>Extracting the conversion pack…</translation>
    </message>
    <message>
        <source>解压失败：%1</source>
        <translation>Extraction failed: %1</translation>
    </message>
    <message>
        <source>解压后未找到 uup_download_windows.cmd</source>
        <translation>uup_download_windows.cmd not found after extraction</translation>
    </message>
    <message>
        <source>[3/4] 转换包已解压，正在准备无人值守运行…</source>
        <translation>[3/4] Conversion pack extracted, preparing an unattended run…</translation>
    </message>
</context>
<context>
    <name>ProxySettings</name>
    <message>
        <source>代理地址格式应为 http://主机:端口 或 socks5://主机:端口</source>
        <translation>The proxy address should look like http://host:port or socks5://host:port</translation>
    </message>
    <message>
        <source>转换脚本的下载工具只支持 HTTP 代理：SOCKS 代理只用于本程序自己的请求，UUP 文件将不经代理下载</source>
        <translation>The conversion script's download tool supports HTTP proxies only: a SOCKS proxy is used for this program's own requests, and the UUP files are downloaded without a proxy</translation>
    </message>
</context>
<context>
    <name>RoomCheck</name>
    <message>
        <source>磁盘空间不足：%1 需要约 %2 GiB，但只有 %3 GiB 可用。请清理空间或换一个目录后再开始。</source>
        <translation>Not enough disk space: %1 needs about %2 GiB, but only %3 GiB is free. Free some space or choose another folder, then start again.</translation>
    </message>
    <message>
        <source>工作目录所在的文件系统（%1）不能保存超过 %2 GiB 的文件，而 ISO 约有 %3 GiB：%4。请换一个 NTFS 或 exFAT 格式的目录后再开始。</source>
        <translation>The work folder's file system (%1) cannot hold files over %2 GiB, and the ISO will be about %3 GiB: %4. Choose a folder on an NTFS or exFAT drive, then start again.</translation>
    </message>
    <message>
        <source>输出目录所在的文件系统（%1）不能保存超过 %2 GiB 的文件，而 ISO 约有 %3 GiB：%4。请换一个 NTFS 或 exFAT 格式的目录后再开始。</source>
        <translation>The output folder's file system (%1) cannot hold files over %2 GiB, and the ISO will be about %3 GiB: %4. Choose a folder on an NTFS or exFAT drive, then start again.</translation>
    </message>
    <message>
        <source>输出目录所在的文件系统（%1）不能保存超过 %2 GiB 的文件，而 ISO 有 %3 GiB：%4</source>
        <translation>The output folder's file system (%1) cannot hold files over %2 GiB, and the ISO is %3 GiB: %4</translation>
    </message>
</context>
<context>
    <name>RunFolderRules</name>
    <message>
        <source>未选择工作目录</source>
        <translation>No work folder chosen</translation>
    </message>
    <message>
        <source>工作目录必须是完整路径</source>
        <translation>The work folder must be a full path</translation>
    </message>
    <message>
        <source>工作目录不能包含空格：转换脚本会在空格处把路径断开</source>
        <translation>The work folder cannot contain spaces: the conversion script splits the path at them</translation>
    </message>
    <message>
        <source>工作目录不能是网络路径（\\服务器\共享）：命令提示符无法在这样的文件夹中运行转换脚本</source>
        <translation>The work folder cannot be a network path (\\server\share): the Command Prompt cannot run the conversion script in such a folder</translation>
    </message>
    <message>
        <source>工作目录不能在映射的网络驱动器上：以管理员身份运行的转换脚本看不到映射的驱动器</source>
        <translation>The work folder cannot be on a mapped network drive: the conversion script, running as administrator, does not see mapped drives</translation>
    </message>
    <message>
        <source>工作目录位于 OneDrive 同步文件夹（%1）中：数 GB 的下载文件会被上传到云端，请另选文件夹</source>
        <translation>The work folder is inside the OneDrive folder (%1): gigabytes of downloaded files would be uploaded to the cloud. Choose another folder</translation>
    </message>
    <message>
        <source>输出目录位于 OneDrive 同步文件夹（%1）中，制作好的 ISO 会被上传到云端</source>
        <translation>The output folder is inside the OneDrive folder (%1): the finished ISO will be uploaded to the cloud</translation>
    </message>
</context>
<context>
    <name>RunIdentity</name>
    <message>
        <source>进程号 %1 属于系统，不可能是转换进程</source>
        <translation>process id %1 belongs to the system and cannot be the conversion</translation>
    </message>
    <message>
        <source>进程号 %1 超出系统的进程号范围</source>
        <translation>process id %1 is outside the system's range of process ids</translation>
    </message>
    <message>
        <source>进程号 %1 是本程序自己的进程</source>
        <translation>process id %1 is this program's own process</translation>
    </message>
    <message>
        <source>记录中没有进程 %1 的启动时间，无法确认它是转换进程</source>
        <translation>the record has no start time for process %1, so it cannot be confirmed as the conversion</translation>
    </message>
    <message>
        <source>进程号 %1 现在属于另一个进程（启动时间不同）</source>
        <translation>process id %1 now belongs to another process (a different start time)</translation>
    </message>
    <message numerus="yes">
        <source>转换的守护进程（进程 %1）已结束，正在结束它留下的 %n 个进程</source>
        <translation>
            <numerusform>the conversion's keeper (process %1) has ended; ending the %n process it left</numerusform>
            <numerusform>the conversion's keeper (process %1) has ended; ending the %n processes it left</numerusform>
        </translation>
    </message>
    <message>
        <source>无法读取进程 %1 的信息（没有权限），转换可能仍在运行；如需结束它，请在任务管理器中结束以管理员身份运行的 kilnworth-run.exe</source>
        <translation>process %1 cannot be examined (access denied), so the conversion may still be running; to end it, end kilnworth-run.exe running as administrator in Task Manager</translation>
    </message>
    <message>
        <source>无法读取进程 %1 的信息（没有权限），转换可能仍在运行；如需结束它，请以有权限的用户结束进程 %1（kilnworth-run）</source>
        <translation>process %1 cannot be examined (access denied), so the conversion may still be running; to end it, end process %1 (kilnworth-run) as a user allowed to</translation>
    </message>
    <message>
        <source>进程号 %1 属于另一个程序，不是 Kilnworth 的转换守护进程 kilnworth-run</source>
        <translation>process id %1 belongs to another program, not to Kilnworth's run keeper kilnworth-run</translation>
    </message>
    <message>
        <source>记录说转换已经启动，却没有记下它的进程号</source>
        <translation>the record says the conversion was started but names no process for it</translation>
    </message>
</context>
<context>
    <name>RunMonitor</name>
    <message>
        <source>[提示] 工作目录里的 %1 不是本次转换生成的 ISO，不会移动它</source>
        <translation>[Note] %1 in the work folder was not made by this conversion and will not be moved</translation>
    </message>
    <message>
        <source>正在转换为 ISO…</source>
        <translation>Converting to ISO…</translation>
    </message>
    <message>
        <source>ISO 已写入 %1 GiB</source>
        <translation>%1 GiB of the ISO written</translation>
    </message>
    <message>
        <source>UUP 文件已下载完成（%1 GiB），正在转换</source>
        <translation>UUP files downloaded (%1 GiB), converting</translation>
    </message>
    <message>
        <source>已下载 UUP 文件 %1 GiB</source>
        <translation>UUP files downloaded: %1 GiB</translation>
    </message>
    <message>
        <source>[提示] UUP 文件已 30 分钟没有增加，下载似乎已停滞；任务仍在运行</source>
        <translation>[Note] The UUP files have not grown for 30 minutes; the download seems to have stalled. The job is still running</translation>
    </message>
    <message>
        <source>下载似乎已停滞：%1 分钟没有任何进展（任务仍在运行，可自行决定是否取消）</source>
        <translation>The download seems stalled: no progress for %1 minutes (the job is still running; cancel it if you wish)</translation>
    </message>
    <message>
        <source>[提示] 转换已运行 %1 小时，仍有进展，继续等待</source>
        <translation>[Note] The conversion has run for %1 hours and is still making progress; waiting on</translation>
    </message>
    <message>
        <source>转换已 %1 小时没有任何进展，已停止跟踪；%2</source>
        <translation>The conversion made no progress for %1 hours; stopped following it; %2</translation>
    </message>
    <message>
        <source>系统没有给出转换进程的进程号，无法结束它</source>
        <translation>the system gave no process id for the conversion, so it cannot be ended</translation>
    </message>
    <message>
        <source>转换已 %1 小时没有任何进展；转换进程在结束它之前已不在运行</source>
        <translation>The conversion made no progress for %1 hours; its process had already gone before it could be ended</translation>
    </message>
    <message>
        <source>[提示] 电脑睡眠了约 %1 分钟，睡眠的时间不计入无进展的时限</source>
        <translation>[Note] The computer slept for about %1 minutes; time asleep does not count towards the no-progress limit</translation>
    </message>
    <message>
        <source>转换脚本已退出（退出码 %1），但未检测到 ISO。请查看日志。</source>
        <translation>The conversion script exited (exit code %1), but no ISO was found. See the log.</translation>
    </message>
    <message>
        <source>任务已取消（转换进程已在别处结束）</source>
        <translation>Job cancelled (the conversion was ended elsewhere)</translation>
    </message>
    <message>
        <source>转换进程已结束，但没有写下退出码（%1）：它可能被关闭，或被其他程序结束。请查看日志。</source>
        <translation>The conversion process has ended without writing its exit code (%1): it may have been closed or ended by another program. See the log.</translation>
    </message>
    <message>
        <source>[提示] 转换进程已结束，ISO 与日志已一分钟没有变化，且没有进程在写入它，视为已完成</source>
        <translation>[Note] The conversion process has ended, and the ISO and the log have not changed for a minute with no process writing the ISO; taken as complete</translation>
    </message>
</context>
<context>
    <name>RunSession</name>
    <message>
        <source>缺少 %1：转换由它以管理员身份运行并看管到结束，没有它无法开始。请重新安装 Kilnworth，或从杀毒软件的隔离区恢复这个文件。尚未下载任何 UUP 文件</source>
        <translation>%1 is missing: it runs the conversion as administrator and looks after it to the end, and nothing can start without it. Reinstall Kilnworth, or restore the file from your antivirus quarantine. No UUP files were downloaded</translation>
    </message>
    <message>
        <source>制作 ISO 需要一次管理员权限，UAC 提示中选择了「否」，任务没有开始。尚未下载任何 UUP 文件；再次开始并在提示中点击「是」即可</source>
        <translation>Making the ISO needs administrator rights once; "No" was chosen at the UAC prompt, so the job did not start. No UUP files were downloaded; start again and click "Yes" at the prompt</translation>
    </message>
    <message>
        <source>无法以管理员身份启动（UAC 被拒绝或失败，错误码 %1）</source>
        <translation>Cannot start as administrator (UAC declined or failed, error code %1)</translation>
    </message>
    <message>
        <source>无法取消：系统没有给出转换进程的进程号。请在任务管理器中结束以管理员身份运行的 kilnworth-run.exe 和 cmd.exe（%1）</source>
        <translation>Cannot cancel: the system gave no process id for the conversion. End kilnworth-run.exe and the cmd.exe running as administrator (%1) in Task Manager</translation>
    </message>
    <message>
        <source>无法取消：系统没有给出转换进程的进程号。请在系统监视器中结束运行 %1 的进程</source>
        <translation>Cannot cancel: the system gave no process id for the conversion. End the process running %1 in the system monitor</translation>
    </message>
    <message>
        <source>转换已 %1 小时没有任何进展，已结束转换进程</source>
        <translation>The conversion made no progress for %1 hours; the conversion process was ended</translation>
    </message>
    <message>
        <source>转换已 %1 小时没有任何进展，但无法结束它（%2）；任务仍在运行，可稍后再取消</source>
        <translation>The conversion made no progress for %1 hours, but it could not be ended (%2); the job is still running and can be cancelled later</translation>
    </message>
    <message>
        <source>[警告] %1</source>
        <translation>[Warning] %1</translation>
    </message>
    <message>
        <source>取消需要管理员权限，脚本仍在运行</source>
        <translation>Cancelling needs administrator rights; the script is still running</translation>
    </message>
    <message>
        <source>无法确认转换脚本已结束，脚本可能仍在运行</source>
        <translation>Cannot confirm that the conversion script has ended; it may still be running</translation>
    </message>
    <message>
        <source>[警告] 不知道 UUP 文件的大小，跳过磁盘空间检查</source>
        <translation>[Warning] The size of the UUP files is unknown; skipping the free space check</translation>
    </message>
    <message>
        <source>[警告] UUP 文件列表尚未返回，跳过磁盘空间检查</source>
        <translation>[Warning] The list of UUP files has not arrived yet; skipping the free space check</translation>
    </message>
    <message>
        <source>任务已取消</source>
        <translation>Job cancelled</translation>
    </message>
    <message numerus="yes">
        <source>UUP 文件共 %1 个，合计 %2 GiB</source>
        <translation>
            <numerusform>%1 UUP file, %2 GiB in total</numerusform>
            <numerusform>%1 UUP files, %2 GiB in total</numerusform>
        </translation>
    </message>
    <message>
        <source>[警告] 未能获取 UUP 文件列表（%1），进度只显示已下载的大小</source>
        <translation>[Warning] Could not get the list of UUP files (%1); progress shows only the size downloaded</translation>
    </message>
</context>
<context>
    <name>SelectionPane</name>
    <message>
        <source>请选择上方构建（优先选 Feature Update，不要选 Cumulative Update）</source>
        <translation>Choose a build above (prefer a Feature Update, not a Cumulative Update)</translation>
    </message>
    <message>
        <source>全部架构</source>
        <translation>All architectures</translation>
    </message>
    <message>
        <source>搜索版本 / 标题，例如 26100、Windows 11、22H2</source>
        <translation>Search builds / titles, e.g. 26100, Windows 11, 22H2</translation>
    </message>
    <message>
        <source>架构</source>
        <translation>Architecture</translation>
    </message>
    <message>
        <source>转换选项</source>
        <translation>Conversion options</translation>
    </message>
    <message>
        <source>集成最新更新（推荐，影响最终版本号）</source>
        <translation>Integrate updates (recommended)</translation>
    </message>
    <message>
        <source>使用 ESD 高压缩（体积更小，转换更慢）</source>
        <translation>ESD compression (smaller, slower)</translation>
    </message>
    <message>
        <source>浏览…</source>
        <translation>Browse…</translation>
    </message>
    <message>
        <source>语言</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>版本</source>
        <translation>Edition</translation>
    </message>
    <message>
        <source>ISO 输出目录</source>
        <translation>ISO output folder</translation>
    </message>
    <message numerus="yes">
        <source>共 %1 个构建</source>
        <translation>
            <numerusform>%1 build</numerusform>
            <numerusform>%1 builds</numerusform>
        </translation>
    </message>
    <message>
        <source>已选：%1  |  %2  |  %3</source>
        <translation>Selected: %1  |  %2  |  %3</translation>
    </message>
    <message>
        <source>正在加载…</source>
        <translation>Loading…</translation>
    </message>
    <message>
        <source>加载失败</source>
        <translation>Failed to load</translation>
    </message>
    <message>
        <source>此构建不提供 ISO，请选择 Feature Update</source>
        <translation>This build offers no ISO; choose a Feature Update</translation>
    </message>
    <message>
        <source>此语言没有可制作 ISO 的版本</source>
        <translation>This language has no edition that can be made into an ISO</translation>
    </message>
    <message>
        <source>选择 ISO 输出目录</source>
        <translation>Choose the ISO output folder</translation>
    </message>
    <message>
        <source>未选择构建</source>
        <translation>No build selected</translation>
    </message>
    <message>
        <source>请先在列表中选择一个 Windows 构建。</source>
        <translation>Select a Windows build in the list first.</translation>
    </message>
    <message>
        <source>配置未完成</source>
        <translation>Setup incomplete</translation>
    </message>
    <message>
        <source>语言或版本列表加载失败，请再次点击所选构建重试。</source>
        <translation>The language or edition list failed to load; click the selected build again to retry.</translation>
    </message>
    <message>
        <source>此构建不提供 ISO</source>
        <translation>This build offers no ISO</translation>
    </message>
    <message>
        <source>所选构建没有可制作 ISO 的语言（例如累积更新 Cumulative Update）。请选择一个功能更新（Feature Update）构建。</source>
        <translation>The selected build has no language that can be made into an ISO (a Cumulative Update, for example). Choose a Feature Update build.</translation>
    </message>
    <message>
        <source>此语言不提供 ISO</source>
        <translation>This language offers no ISO</translation>
    </message>
    <message>
        <source>所选语言没有可制作 ISO 的版本，请换一种语言或构建。</source>
        <translation>The selected language has no edition that can be made into an ISO; choose another language or build.</translation>
    </message>
    <message>
        <source>语言和版本列表尚未加载完成，请稍候重试。</source>
        <translation>The language and edition lists have not finished loading; please try again in a moment.</translation>
    </message>
    <message>
        <source>未设置输出目录</source>
        <translation>No output folder</translation>
    </message>
    <message>
        <source>请设置 ISO 输出目录。</source>
        <translation>Set the ISO output folder.</translation>
    </message>
    <message>
        <source>输出目录不是完整路径</source>
        <translation>The output folder is not a full path</translation>
    </message>
    <message>
        <source>请填写完整路径，例如 %1，或点击“浏览…”选择文件夹。</source>
        <translation>Type a full path, such as %1, or click “Browse…” to choose a folder.</translation>
    </message>
    <message>
        <source>同时包含 %1</source>
        <translation>Also %1</translation>
    </message>
    <message>
        <source>附加 %1</source>
        <translation>Additional: %1</translation>
    </message>
    <message>
        <source>只含所选版本</source>
        <translation>Only the chosen edition</translation>
    </message>
    <message>
        <source>；</source>
        <translation>; </translation>
    </message>
    <message>
        <source>多版本…</source>
        <translation>More editions…</translation>
    </message>
    <message>
        <source>多版本（+%1）</source>
        <translation>More editions (+%1)</translation>
    </message>
    <message>
        <source>搜索构建</source>
        <translation>Search builds</translation>
    </message>
    <message>
        <source>构建列表</source>
        <translation>Build list</translation>
    </message>
    <message>
        <source>方向键或 Enter 选择构建</source>
        <translation>Arrow keys or Enter choose a build</translation>
    </message>
    <message>
        <source>zh_CN</source>
        <comment>the interface language's locale, for sorting names</comment>
        <translation>en_US</translation>
    </message>
    <message>
        <source>多版本</source>
        <translation>Several editions</translation>
    </message>
    <message>
        <source>任务：%1</source>
        <translation>Job: %1</translation>
    </message>
    <message>
        <source>  |  另含 %1</source>
        <translation>  |  also %1</translation>
    </message>
</context>
<context>
    <name>ServiceErrors</name>
    <message>
        <source>此构建不提供所选语言，请换一种语言。</source>
        <translation>This build does not offer the selected language; choose another language.</translation>
    </message>
    <message>
        <source>所选语言与版本的组合不受支持，请换一个版本。</source>
        <translation>The selected language and edition do not go together; choose another edition.</translation>
    </message>
    <message>
        <source>服务不认识所选的语言与版本组合，请换一个版本。</source>
        <translation>The service does not know the selected language and edition; choose another edition.</translation>
    </message>
    <message>
        <source>构建 ID 无效，请刷新构建列表后重新选择。</source>
        <translation>Invalid build ID; refresh the build list and choose again.</translation>
    </message>
    <message>
        <source>服务中已没有此构建的信息，请刷新构建列表后重新选择。</source>
        <translation>The service no longer has information on this build; refresh the build list and choose again.</translation>
    </message>
    <message>
        <source>此构建没有可下载的文件，请选择其他构建。</source>
        <translation>This build has no files to download; choose another build.</translation>
    </message>
    <message>
        <source>此构建的文件列表为空，请选择其他构建。</source>
        <translation>This build's file list is empty; choose another build.</translation>
    </message>
    <message>
        <source>此构建缺少部分文件，无法制作 ISO，请选择其他构建。</source>
        <translation>This build is missing some files and cannot be made into an ISO; choose another build.</translation>
    </message>
    <message>
        <source>此更新已损坏，请选择其他构建。</source>
        <translation>This update is broken; choose another build.</translation>
    </message>
    <message>
        <source>服务无法解析微软的答复，请稍后重试。</source>
        <translation>The service could not parse Microsoft's answer; please try again later.</translation>
    </message>
    <message>
        <source>没有找到符合条件的构建。</source>
        <translation>No build matches.</translation>
    </message>
    <message>
        <source>服务向 Windows 更新请求失败，请稍后重试。</source>
        <translation>The service's request to Windows Update failed; please try again later.</translation>
    </message>
    <message>
        <source>没有找到对应的更新，请选择其他构建。</source>
        <translation>No matching update was found; choose another build.</translation>
    </message>
    <message>
        <source>请求过于频繁，请稍等一分钟后再试。</source>
        <translation>Too many requests; wait a minute, then try again.</translation>
    </message>
    <message>
        <source>服务不认识所请求的架构。</source>
        <translation>The service does not know the requested architecture.</translation>
    </message>
    <message>
        <source>服务不认识所请求的预览通道。</source>
        <translation>The service does not know the requested preview ring.</translation>
    </message>
    <message>
        <source>服务不认识所请求的预览分支。</source>
        <translation>The service does not know the requested preview flight.</translation>
    </message>
    <message>
        <source>所请求的版本号无效。</source>
        <translation>The requested build number is invalid.</translation>
    </message>
    <message>
        <source>所请求的小版本号无效。</source>
        <translation>The requested minor build number is invalid.</translation>
    </message>
    <message>
        <source>此更新仅限微软内部网络获取。</source>
        <translation>This update is available only inside Microsoft's network.</translation>
    </message>
    <message>
        <source>所选构建不是累积更新。</source>
        <translation>The selected build is not a cumulative update.</translation>
    </message>
    <message>
        <source>服务缺少所需的数据，请稍后重试。</source>
        <translation>The service is missing data it needs; please try again later.</translation>
    </message>
    <message>
        <source>服务缺少文件信息，请稍后重试。</source>
        <translation>The service is missing file information; please try again later.</translation>
    </message>
    <message>
        <source>请求中没有指定构建，请重新选择。</source>
        <translation>The request named no build; choose again.</translation>
    </message>
    <message>
        <source>UUP dump 服务：%1（%2）</source>
        <translation>UUP dump service: %1 (%2)</translation>
    </message>
    <message>
        <source>UUP dump 服务返回了错误，但没有说明原因。请稍后重试。</source>
        <translation>The UUP dump service returned an error without saying why. Please try again later.</translation>
    </message>
    <message>
        <source>UUP dump 服务返回错误：%1</source>
        <translation>The UUP dump service returned an error: %1</translation>
    </message>
    <message>
        <source>无法连接到 UUP dump 服务（%1）。%2</source>
        <translation>Cannot connect to the UUP dump service (%1). %2</translation>
    </message>
    <message>
        <source>UUP dump 服务长时间没有响应，请求已超时。%1</source>
        <translation>The UUP dump service did not respond for a long time; the request timed out. %1</translation>
    </message>
    <message>
        <source>无法与 UUP dump 服务建立安全连接（%1）。%2</source>
        <translation>Cannot set up a secure connection to the UUP dump service (%1). %2</translation>
    </message>
    <message>
        <source>UUP dump 服务返回 HTTP %1 错误：%2</source>
        <translation>The UUP dump service returned HTTP error %1: %2</translation>
    </message>
    <message>
        <source>UUP dump 服务返回 HTTP %1 错误（%2），请稍后重试。</source>
        <translation>The UUP dump service returned HTTP error %1 (%2); please try again later.</translation>
    </message>
    <message>
        <source>网络请求失败：%1</source>
        <translation>Network request failed: %1</translation>
    </message>
    <message>
        <source>请检查网络连接或代理设置，然后重试。</source>
        <translation>Check the network connection or the proxy setting, then try again.</translation>
    </message>
</context>
<context>
    <name>ServiceNames</name>
    <message>
        <source>阿拉伯语（沙特阿拉伯）</source>
        <translation>Arabic (Saudi Arabia)</translation>
    </message>
    <message>
        <source>保加利亚语（保加利亚）</source>
        <translation>Bulgarian (Bulgaria)</translation>
    </message>
    <message>
        <source>捷克语（捷克）</source>
        <translation>Czech (Czechia)</translation>
    </message>
    <message>
        <source>丹麦语（丹麦）</source>
        <translation>Danish (Denmark)</translation>
    </message>
    <message>
        <source>德语（德国）</source>
        <translation>German (Germany)</translation>
    </message>
    <message>
        <source>希腊语（希腊）</source>
        <translation>Greek (Greece)</translation>
    </message>
    <message>
        <source>英语（英国）</source>
        <translation>English (United Kingdom)</translation>
    </message>
    <message>
        <source>英语（美国）</source>
        <translation>English (United States)</translation>
    </message>
    <message>
        <source>西班牙语（西班牙）</source>
        <translation>Spanish (Spain)</translation>
    </message>
    <message>
        <source>西班牙语（墨西哥）</source>
        <translation>Spanish (Mexico)</translation>
    </message>
    <message>
        <source>爱沙尼亚语（爱沙尼亚）</source>
        <translation>Estonian (Estonia)</translation>
    </message>
    <message>
        <source>芬兰语（芬兰）</source>
        <translation>Finnish (Finland)</translation>
    </message>
    <message>
        <source>法语（加拿大）</source>
        <translation>French (Canada)</translation>
    </message>
    <message>
        <source>法语（法国）</source>
        <translation>French (France)</translation>
    </message>
    <message>
        <source>希伯来语（以色列）</source>
        <translation>Hebrew (Israel)</translation>
    </message>
    <message>
        <source>克罗地亚语（克罗地亚）</source>
        <translation>Croatian (Croatia)</translation>
    </message>
    <message>
        <source>匈牙利语（匈牙利）</source>
        <translation>Hungarian (Hungary)</translation>
    </message>
    <message>
        <source>意大利语（意大利）</source>
        <translation>Italian (Italy)</translation>
    </message>
    <message>
        <source>日语（日本）</source>
        <translation>Japanese (Japan)</translation>
    </message>
    <message>
        <source>韩语（韩国）</source>
        <translation>Korean (Korea)</translation>
    </message>
    <message>
        <source>立陶宛语（立陶宛）</source>
        <translation>Lithuanian (Lithuania)</translation>
    </message>
    <message>
        <source>拉脱维亚语（拉脱维亚）</source>
        <translation>Latvian (Latvia)</translation>
    </message>
    <message>
        <source>挪威语（博克马尔，挪威）</source>
        <translation>Norwegian Bokmål (Norway)</translation>
    </message>
    <message>
        <source>荷兰语（荷兰）</source>
        <translation>Dutch (Netherlands)</translation>
    </message>
    <message>
        <source>波兰语（波兰）</source>
        <translation>Polish (Poland)</translation>
    </message>
    <message>
        <source>葡萄牙语（巴西）</source>
        <translation>Portuguese (Brazil)</translation>
    </message>
    <message>
        <source>葡萄牙语（葡萄牙）</source>
        <translation>Portuguese (Portugal)</translation>
    </message>
    <message>
        <source>罗马尼亚语（罗马尼亚）</source>
        <translation>Romanian (Romania)</translation>
    </message>
    <message>
        <source>俄语（俄罗斯）</source>
        <translation>Russian (Russia)</translation>
    </message>
    <message>
        <source>斯洛伐克语（斯洛伐克）</source>
        <translation>Slovak (Slovakia)</translation>
    </message>
    <message>
        <source>斯洛文尼亚语（斯洛文尼亚）</source>
        <translation>Slovenian (Slovenia)</translation>
    </message>
    <message>
        <source>塞尔维亚语（拉丁文，塞尔维亚）</source>
        <translation>Serbian (Latin, Serbia)</translation>
    </message>
    <message>
        <source>瑞典语（瑞典）</source>
        <translation>Swedish (Sweden)</translation>
    </message>
    <message>
        <source>泰语（泰国）</source>
        <translation>Thai (Thailand)</translation>
    </message>
    <message>
        <source>土耳其语（土耳其）</source>
        <translation>Turkish (Türkiye)</translation>
    </message>
    <message>
        <source>乌克兰语（乌克兰）</source>
        <translation>Ukrainian (Ukraine)</translation>
    </message>
    <message>
        <source>中文（简体）</source>
        <translation>Chinese (Simplified)</translation>
    </message>
    <message>
        <source>中文（繁体）</source>
        <translation>Chinese (Traditional)</translation>
    </message>
    <message>
        <source>任意语言（仅应用）</source>
        <translation>Any language (apps only)</translation>
    </message>
    <message>
        <source>家庭版</source>
        <translation>Windows Home</translation>
    </message>
    <message>
        <source>家庭版 N</source>
        <translation>Windows Home N</translation>
    </message>
    <message>
        <source>家庭单语言版</source>
        <translation>Windows Home Single Language</translation>
    </message>
    <message>
        <source>家庭中文版</source>
        <translation>Windows Home China</translation>
    </message>
    <message>
        <source>专业版</source>
        <translation>Windows Pro</translation>
    </message>
    <message>
        <source>专业版 N</source>
        <translation>Windows Pro N</translation>
    </message>
    <message>
        <source>专业教育版</source>
        <translation>Windows Pro Education</translation>
    </message>
    <message>
        <source>专业教育版 N</source>
        <translation>Windows Pro Education N</translation>
    </message>
    <message>
        <source>专业工作站版</source>
        <translation>Windows Pro for Workstations</translation>
    </message>
    <message>
        <source>专业工作站版 N</source>
        <translation>Windows Pro N for Workstations</translation>
    </message>
    <message>
        <source>教育版</source>
        <translation>Windows Education</translation>
    </message>
    <message>
        <source>教育版 N</source>
        <translation>Windows Education N</translation>
    </message>
    <message>
        <source>企业版</source>
        <translation>Windows Enterprise</translation>
    </message>
    <message>
        <source>企业版 N</source>
        <translation>Windows Enterprise N</translation>
    </message>
    <message>
        <source>企业版 G</source>
        <translation>Windows Enterprise G</translation>
    </message>
    <message>
        <source>企业版 G N</source>
        <translation>Windows Enterprise G N</translation>
    </message>
    <message>
        <source>企业版 LTSC</source>
        <translation>Windows Enterprise LTSC</translation>
    </message>
    <message>
        <source>企业版 LTSC N</source>
        <translation>Windows Enterprise N LTSC</translation>
    </message>
    <message>
        <source>IoT 企业版</source>
        <translation>Windows IoT Enterprise</translation>
    </message>
    <message>
        <source>IoT 企业版 LTSC</source>
        <translation>Windows IoT Enterprise LTSC</translation>
    </message>
    <message>
        <source>企业版多会话</source>
        <translation>Windows Enterprise multi-session</translation>
    </message>
    <message>
        <source>SE 版</source>
        <translation>Windows SE</translation>
    </message>
    <message>
        <source>SE 版 N</source>
        <translation>Windows SE N</translation>
    </message>
    <message>
        <source>协作版</source>
        <translation>Windows Team</translation>
    </message>
    <message>
        <source>入门版</source>
        <translation>Windows Starter</translation>
    </message>
    <message>
        <source>Server 标准版</source>
        <translation>Windows Server Standard</translation>
    </message>
    <message>
        <source>Server 标准版（服务器核心）</source>
        <translation>Windows Server Standard (Server Core)</translation>
    </message>
    <message>
        <source>Server 数据中心版</source>
        <translation>Windows Server Datacenter</translation>
    </message>
    <message>
        <source>Server 数据中心版（服务器核心）</source>
        <translation>Windows Server Datacenter (Server Core)</translation>
    </message>
    <message>
        <source>Server 数据中心版：Azure 版本</source>
        <translation>Windows Server Datacenter: Azure Edition</translation>
    </message>
    <message>
        <source>Server 数据中心版：Azure 版本（服务器核心）</source>
        <translation>Windows Server Datacenter: Azure Edition (Server Core)</translation>
    </message>
    <message>
        <source>应用</source>
        <translation>Apps</translation>
    </message>
    <message>
        <source>应用（功能更新）</source>
        <translation>Apps (feature update)</translation>
    </message>
    <message>
        <source>IoT 企业版 K</source>
        <translation>IoT Enterprise K</translation>
    </message>
    <message>
        <source>、</source>
        <translation>, </translation>
    </message>
</context>
<context>
    <name>UnattendedRun</name>
    <message>
        <source>无法读取 UUP 脚本</source>
        <translation>Cannot read the UUP script</translation>
    </message>
    <message>
        <source>无法改写 UUP 脚本</source>
        <translation>Cannot rewrite the UUP script</translation>
    </message>
    <message>
        <source>无法创建自动运行脚本</source>
        <translation>Cannot create the autorun script</translation>
    </message>
</context>
<context>
    <name>UupFileList</name>
    <message>
        <source>文件列表过大</source>
        <translation>The file list is too large</translation>
    </message>
    <message>
        <source>无效的 JSON：%1</source>
        <translation>Invalid JSON: %1</translation>
    </message>
    <message>
        <source>文件列表中有无效条目：%1</source>
        <translation>The file list has an invalid entry: %1</translation>
    </message>
    <message>
        <source>文件列表为空</source>
        <translation>The file list is empty</translation>
    </message>
    <message>
        <source>文件列表中的大小不可信：%1 为 %2 字节</source>
        <translation>implausible size in the file list: %1 is %2 bytes</translation>
    </message>
    <message>
        <source>文件列表的总大小不可信：超过 %1 TiB</source>
        <translation>implausible total size of the file list: more than %1 TiB</translation>
    </message>
</context>
<context>
    <name>WorkFolder</name>
    <message>
        <source>%1：%2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>工作目录是一个链接（或目录联接），Kilnworth 不会在链接指向的位置删除或改名文件：%1</source>
        <translation>The work folder is a link (or a directory junction); Kilnworth does not delete or rename files where a link points: %1</translation>
    </message>
    <message>
        <source>无法创建工作目录：%1</source>
        <translation>Cannot create the work folder: %1</translation>
    </message>
    <message>
        <source>输出目录不能是工作目录或其中的文件夹：%1</source>
        <translation>The output folder cannot be the work folder or a folder inside it: %1</translation>
    </message>
    <message>
        <source>无法创建输出目录：%1</source>
        <translation>Cannot create the output folder: %1</translation>
    </message>
    <message>
        <source>工作目录中的 UUPs 是一个链接（或目录联接），Kilnworth 不会在链接指向的位置下载或删除文件，请删除这个链接后重试：%1</source>
        <translation>UUPs in the work folder is a link (or a directory junction); Kilnworth does not download or delete files where a link points. Remove the link and try again: %1</translation>
    </message>
    <message>
        <source>工作目录中的任务记录无法识别，它可能属于仍在运行的转换，因此没有开始任务。确认没有转换在运行后删除这个文件再开始：%1</source>
        <translation>The job record in the work folder is not readable, and it may belong to a conversion that is still running, so no job was started. Once you are sure no conversion is running, delete this file and start again: %1</translation>
    </message>
    <message>
        <source>工作目录中上次启动的转换仍在运行（进程 %1），请等它结束或先取消：%2</source>
        <translation>The conversion started last time in the work folder is still running (process %1); wait for it to end or cancel it first: %2</translation>
    </message>
    <message>
        <source>工作目录中上次启动的转换仍在运行：%1。请等它结束后再开始：%2</source>
        <translation>The conversion last started in the work folder is still running: %1. Wait for it to end before starting again: %2</translation>
    </message>
    <message>
        <source>工作目录中上次启动的转换没有进程号，它的文件在两小时内仍有变化，可能仍在运行；请等它结束，或在任务管理器中结束它：%1</source>
        <translation>The conversion last started in the work folder has no process id and its files changed within the last two hours, so it may still be running; wait for it to end, or end it in Task Manager: %1</translation>
    </message>
    <message>
        <source>[提示] %1</source>
        <translation>[Note] %1</translation>
    </message>
    <message>
        <source>[提示] 任务记录已过时：%1。记录已标记为结束，没有对任何进程操作</source>
        <translation>[Note] The job record is out of date: %1. The record was marked as ended; no process was touched</translation>
    </message>
    <message>
        <source>[提示] 工作目录中的任务记录无法识别，已忽略：%1</source>
        <translation>[Note] The job record in the work folder cannot be read and was ignored: %1</translation>
    </message>
    <message>
        <source>[警告] 无法写入任务记录：%1</source>
        <translation>[Warning] Cannot write the job record: %1</translation>
    </message>
    <message>
        <source>[提示] 上次的任务已完成，但在移出 ISO 时中断，现在继续：%1</source>
        <translation>[Note] The last job finished, but moving its ISO out was interrupted; continuing now: %1</translation>
    </message>
    <message>
        <source>[提示] 上次的窗口在管理员权限提示打开时关闭，之后启动的转换（进程 %1）现在继续跟踪</source>
        <translation>[Note] The last window closed while the administrator prompt was open; the conversion started after that (process %1) is followed now</translation>
    </message>
    <message>
        <source>[提示] 继续跟踪上次启动的转换（没有进程号，只能根据工作目录中的文件判断）</source>
        <translation>[Note] Following the conversion started earlier (no process id: judged only by the files in the work folder)</translation>
    </message>
    <message>
        <source>[提示] 继续跟踪上次启动的转换（进程 %1）</source>
        <translation>[Note] Following the conversion started last time (process %1)</translation>
    </message>
</context>
<context>
    <name>WorkFolderRow</name>
    <message>
        <source>浏览…</source>
        <translation>Browse…</translation>
    </message>
    <message>
        <source>清空保留的文件</source>
        <translation>Empty kept files</translation>
    </message>
    <message>
        <source>删除为其他构建、语言或版本保留的 UUP 文件</source>
        <translation>Delete the UUP files kept for other builds, languages or editions</translation>
    </message>
    <message>
        <source>选择工作目录</source>
        <translation>Choose the work folder</translation>
    </message>
    <message>
        <source>无法使用此工作目录</source>
        <translation>Cannot use this work folder</translation>
    </message>
    <message>
        <source>%1

%2</source>
        <translation>%1

%2</translation>
    </message>
    <message>
        <source>[提示] %1：%2
</source>
        <translation>[Note] %1: %2
</translation>
    </message>
    <message>
        <source>[提示] 记住的工作目录按实际路径使用：%1
</source>
        <translation>[Note] The remembered work folder is used at its real path: %1
</translation>
    </message>
    <message>
        <source>[警告] 记住的工作目录无法使用（%1）：%2，改用默认工作目录
</source>
        <translation>[Warning] The remembered work folder cannot be used (%1): %2; using the default work folder
</translation>
    </message>
    <message>
        <source>%1（%2，请另选）</source>
        <translation>%1 (%2; choose another)</translation>
    </message>
    <message>
        <source>程序所在的文件夹不能用作工作目录（%1），已改用此文件夹</source>
        <translation>The program's own folder cannot be the work folder (%1), so this folder is used instead</translation>
    </message>
    <message>
        <source>%1。%2</source>
        <translation>%1. %2</translation>
    </message>
    <message>
        <source>%1（正在统计占用空间…）</source>
        <translation>%1 (measuring space used…)</translation>
    </message>
    <message>
        <source>%1 GiB</source>
        <translation>%1 GiB</translation>
    </message>
    <message>
        <source>%1 MiB</source>
        <translation>%1 MiB</translation>
    </message>
    <message>
        <source>%1（已占用 %2，其中为其他构建保留 %3）</source>
        <translation>%1 (%2 used, %3 of it kept for other builds)</translation>
    </message>
    <message>
        <source>%1（已占用 %2）</source>
        <translation>%1 (%2 used)</translation>
    </message>
    <message>
        <source>任务正在运行</source>
        <translation>A job is running</translation>
    </message>
    <message>
        <source>请在任务结束后再清空保留的文件。</source>
        <translation>Empty the kept files after the job has ended.</translation>
    </message>
    <message>
        <source>删除为其他构建、语言或版本保留的 UUP 文件？
%1</source>
        <translation>Delete the UUP files kept for other builds, languages or editions?
%1</translation>
    </message>
    <message>
        <source>[警告] 未能完全删除保留的文件：%1
</source>
        <translation>[Warning] Could not delete all the kept files: %1
</translation>
    </message>
</context>
<context>
    <name>WorkFolderRule</name>
    <message>
        <source>工作目录是一个链接（或目录联接），Kilnworth 不会在链接指向的位置删除或改名文件，请选择一个普通文件夹</source>
        <translation>The work folder is a link (or a directory junction); Kilnworth does not delete or rename files where a link points. Choose an ordinary folder</translation>
    </message>
    <message>
        <source>工作目录不是文件夹</source>
        <translation>The work folder is not a folder</translation>
    </message>
    <message>
        <source>所选文件夹里已有其他文件，任务将在其中的子文件夹 KilnworthWork 里进行</source>
        <translation>The chosen folder holds other files; the job works in its subfolder KilnworthWork</translation>
    </message>
    <message>
        <source>子文件夹 KilnworthWork 是一个链接（或目录联接），Kilnworth 不会在链接指向的位置删除或改名文件</source>
        <translation>The subfolder KilnworthWork is a link (or a directory junction); Kilnworth does not delete or rename files where a link points</translation>
    </message>
    <message>
        <source>所选文件夹里的 KilnworthWork 不是文件夹</source>
        <translation>KilnworthWork in the chosen folder is not a folder</translation>
    </message>
    <message>
        <source>所选文件夹里的 KilnworthWork 已有其他文件，请另选一个空文件夹</source>
        <translation>KilnworthWork in the chosen folder holds other files; choose an empty folder</translation>
    </message>
</context>
<context>
    <name>WorkLock</name>
    <message>
        <source>工作目录正被另一个 Kilnworth 任务使用（进程 %1，锁文件 %2）：%3</source>
        <translation>The work folder is in use by another Kilnworth job (process %1, lock file %2): %3</translation>
    </message>
    <message>
        <source>工作目录正被另一个 Kilnworth 窗口使用（进程 %1，锁文件 %2）：%3</source>
        <translation>The work folder is in use by another Kilnworth window (process %1, lock file %2): %3</translation>
    </message>
    <message>
        <source>工作目录的锁文件刚刚被创建，可能有另一个 Kilnworth 正在启动任务，请稍后重试（锁文件 %1）：%2</source>
        <translation>The work folder's lock file was created a moment ago; another Kilnworth may be starting a job. Try again shortly (lock file %1): %2</translation>
    </message>
    <message>
        <source>无法创建工作目录的锁文件（%1）：%2</source>
        <translation>Cannot create the work folder's lock file (%1): %2</translation>
    </message>
</context>
<context>
    <name>ZipCheck</name>
    <message>
        <source>转换包中的条目“%1”会写到工作目录之外</source>
        <translation>The conversion pack's entry "%1" would be written outside the work folder</translation>
    </message>
    <message>
        <source>转换包中的条目“%1”是符号链接</source>
        <translation>The conversion pack's entry "%1" is a symbolic link</translation>
    </message>
    <message>
        <source>转换包中的条目“%1”是设备或管道等特殊文件</source>
        <translation>The conversion pack's entry "%1" is a special file such as a device or a pipe</translation>
    </message>
</context>
<context>
    <name>ZipExpander</name>
    <message>
        <source>找不到转换包：%1</source>
        <translation>Conversion pack not found: %1</translation>
    </message>
    <message>
        <source>转换包不是有效的 ZIP 文件：%1</source>
        <translation>The conversion pack is not a valid ZIP file: %1</translation>
    </message>
    <message>
        <source>转换包的条目过多（%1 个）</source>
        <translation>The conversion pack has too many entries (%1)</translation>
    </message>
    <message>
        <source>无法创建目录：%1</source>
        <translation>Cannot create the folder: %1</translation>
    </message>
    <message>
        <source>转换包解压后需要 %1 字节，超过可用空间 %2 字节</source>
        <translation>The conversion pack needs %1 bytes once extracted, more than the %2 bytes free</translation>
    </message>
    <message>
        <source>无法打开目录“%1”：%2</source>
        <translation>Cannot open the folder "%1": %2</translation>
    </message>
    <message>
        <source>解压超时</source>
        <translation>Extraction timed out</translation>
    </message>
    <message>
        <source>无法创建目录“%1”：%2</source>
        <translation>Cannot create the folder "%1": %2</translation>
    </message>
    <message>
        <source>无法写入“%1”：%2</source>
        <translation>Cannot write "%1": %2</translation>
    </message>
    <message>
        <source>无法读取转换包中的条目“%1”：%2</source>
        <translation>Cannot read the conversion pack's entry "%1": %2</translation>
    </message>
    <message>
        <source>转换包中的条目“%1”超出了它声明的大小</source>
        <translation>The conversion pack's entry "%1" is larger than it declares</translation>
    </message>
    <message>
        <source>磁盘空间不足，无法写入“%1”</source>
        <translation>Not enough disk space to write "%1"</translation>
    </message>
    <message>
        <source>转换包中的条目“%1”比它声明的大小短</source>
        <translation>The conversion pack's entry "%1" is shorter than it declares</translation>
    </message>
    <message>
        <source>解压已取消</source>
        <translation>Expansion cancelled</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>错误：%1
请运行 kilnworth-cli --help 查看用法。
</source>
        <translation>Error: %1
Run kilnworth-cli --help for usage.
</translation>
    </message>
</context>
</TS>