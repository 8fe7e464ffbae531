#include "testpack.h"

#include "zipwriter.h"

QByteArray TestPack::windowsScript() const
{
    return QByteArray("@echo off\r\n"
                      "cd /d \"%~dp0\"\r\n"
                      "if NOT \"%cd%\"==\"%cd: =%\" (\r\n"
                      "    echo This script must run from a path without spaces.\r\n"
                      "    pause\r\n"
                      "    goto :EOF\r\n"
                      ")\r\n"
                      "if \"[%1]\" == \"[") + guid() + "]\" goto :START_PROCESS\r\n"
                      "powershell -Command \"Start-Process -Verb RunAs\"\r\n"
                      "goto :EOF\r\n"
                      ":START_PROCESS\r\n"
                      "echo Retrieving aria2 script...\r\n"
                      "pause >nul\r\n"
                      "echo Done.\r\n"
                      "pause\r\n";
}

QByteArray TestPack::linuxScriptText() const
{
    const QByteArray step = QByteArray::number(stepSeconds);
    QByteArray text = "#!/bin/bash\n"
                      "echo \"Retrieving aria2 script...\"\n"
                      "mkdir -p UUPs\n"
                      "sleep " + step + "\n"
                      "echo \"Downloading UUP files...\"\n"
                      "truncate -s 3M UUPs/core.esd\n"
                      "sleep " + step + "\n"
                      "truncate -s 5M UUPs/updates.cab\n"
                      "echo \"Converting UUP files to ISO...\"\n";
    if (keepRunning)
        return text + "sleep 600 &\nwait\n";
    if (isoMiB > 0)
        text += "truncate -s " + QByteArray::number(isoMiB) + "M '" + isoName.toUtf8() + "'\n";
    text += "echo \"Done.\"\nexit " + QByteArray::number(exitCode) + "\n";
    return text;
}

QByteArray TestPack::zip() const
{
    ZipWriter writer;
    writer.addFile(windowsScriptInSubfolder ? QStringLiteral("files/uup_download_windows.cmd")
                                            : QStringLiteral("uup_download_windows.cmd"),
                   windowsScript());
    writer.addFile(QStringLiteral("ConvertConfig.ini"),
                   "[convert-UUP]\r\nAutoStart    =1\r\nAddUpdates   =0\r\nAutoExit     =0\r\n");
    if (linuxScript)
        writer.addFile(QStringLiteral("uup_download_linux.sh"), linuxScriptText(), 0100755);
    writer.addFile(QStringLiteral("files/readme.unix.md"), QByteArray(2048, 'r'));
    return writer.archive();
}
