<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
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
</context>
<context>
    <name>UupClient</name>
    <message>
        <source>网络请求失败：%1</source>
        <translation>Network request failed: %1</translation>
    </message>
    <message>
        <source>API 返回无效数据：%1</source>
        <translation>The API returned invalid data: %1</translation>
    </message>
    <message>
        <source>正在获取构建列表…</source>
        <translation>Fetching the build list…</translation>
    </message>
    <message>
        <source>已获取 %1 个构建</source>
        <translation>%1 builds fetched</translation>
    </message>
    <message>
        <source>[警告] 无法创建输出目录：%1</source>
        <translation>[Warning] Cannot create the output folder: %1</translation>
    </message>
    <message>
        <source>正在移动到输出目录…</source>
        <translation>Moving to the output folder…</translation>
    </message>
    <message>
        <source>ISO 已移动到：%1</source>
        <translation>ISO moved to: %1</translation>
    </message>
    <message>
        <source>正在复制到输出目录（跨盘，请稍候）…</source>
        <translation>Copying to the output folder (another drive, please wait)…</translation>
    </message>
    <message>
        <source>ISO 已复制到：%1</source>
        <translation>ISO copied to: %1</translation>
    </message>
    <message>
        <source>[警告] ISO 已生成在 %1，但无法移动到 %2（检查权限或剩余空间）</source>
        <translation>[Warning] The ISO was made at %1 but cannot be moved to %2 (check permissions and free space)</translation>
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
        <source>请先选择构建、语言和版本</source>
        <translation>Choose a build, a language and an edition first</translation>
    </message>
    <message>
        <source>工作目录不能包含空格：%1</source>
        <translation>The work folder must not contain spaces: %1</translation>
    </message>
    <message>
        <source>工作目录路径含有批处理无法使用的字符，请把 Kilnworth 放到纯英文路径下：%1</source>
        <translation>The work folder&apos;s path holds characters that batch scripts cannot use; put Kilnworth in a folder whose path is plain English letters: %1</translation>
    </message>
    <message>
        <source>无法创建工作目录：%1</source>
        <translation>Cannot create the work folder: %1</translation>
    </message>
    <message>
        <source>无法创建输出目录：%1</source>
        <translation>Cannot create the output folder: %1</translation>
    </message>
    <message>
        <source>工作目录里还有上次生成的 ISO，无法移动到输出目录，请手动处理后再开始：%1</source>
        <translation>An ISO from an earlier run is still in the work folder and cannot be moved to the output folder; move it yourself, then start again: %1</translation>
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
        <source>转换包 %1 / %2</source>
        <translation>Conversion pack %1 / %2</translation>
    </message>
    <message>
        <source>下载转换包失败：%1</source>
        <translation>Downloading the conversion pack failed: %1</translation>
    </message>
    <message>
        <source>转换包内容异常（不是有效 ZIP，大小 %1 字节）</source>
        <translation>The conversion pack is damaged (not a valid ZIP, %1 bytes)</translation>
    </message>
    <message>
        <source>无法保存转换包：%1</source>
        <translation>Cannot save the conversion pack: %1</translation>
    </message>
    <message>
        <source>[2/4] 转换包已保存：%1（%2 字节）</source>
        <translation>[2/4] Conversion pack saved: %1 (%2 bytes)</translation>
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
        <translation>Administrator rights requested: click &quot;Yes&quot; in the UAC prompt</translation>
    </message>
    <message>
        <source>[4/4] 启动官方下载/转换脚本（需管理员权限）…</source>
        <translation>[4/4] Starting the official download/conversion script (needs administrator rights)…</translation>
    </message>
    <message>
        <source>无法以管理员身份启动（UAC 被拒绝或失败，错误码 %1）</source>
        <translation>Cannot start as administrator (UAC was refused or failed, error code %1)</translation>
    </message>
    <message>
        <source>已下载 UUP 文件 %1 GiB</source>
        <translation>UUP files downloaded: %1 GiB</translation>
    </message>
    <message>
        <source>转换脚本已退出（退出码 %1），但未检测到 ISO。请查看日志。</source>
        <translation>The conversion script ended (exit code %1) but no ISO was found. See the log.</translation>
    </message>
    <message>
        <source>任务超时（6 小时），已停止监控</source>
        <translation>The job timed out (6 hours); monitoring stopped</translation>
    </message>
    <message>
        <source>ISO 制作完成</source>
        <translation>ISO finished</translation>
    </message>
    <message>
        <source>ISO 已生成：%1</source>
        <translation>ISO made: %1</translation>
    </message>
    <message>
        <source>正在解压转换包…</source>
        <translation>Unpacking the conversion pack…</translation>
    </message>
    <message>
        <source>解压失败：%1</source>
        <translation>Unpacking failed: %1</translation>
    </message>
    <message>
        <source>解压后未找到 uup_download_windows.cmd</source>
        <translation>uup_download_windows.cmd not found after unpacking</translation>
    </message>
    <message>
        <source>[3/4] 转换包已解压，正在准备无人值守运行…</source>
        <translation>[3/4] Conversion pack unpacked, preparing the unattended run…</translation>
    </message>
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
</TS>
