<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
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
