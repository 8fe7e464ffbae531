/*
 * Builds in memory the ZIP that the tests hand over as a conversion pack, with scripts that only
 * act out a download and a conversion. zip() asks windowsScript() and, when linuxScript is set,
 * linuxScriptText() for their text at the moment it is called, so the fields have to be set before
 * it. Both scripts print the same progress lines in the same order and then either stay alive or
 * write an ISO and end with exitCode. The setsidHelper and beforeIso fields reach the bash script
 * alone.
 */
#include "testpack.h"

#include "zipwriter.h"

// The run starts behind :START_PROCESS, which is reached when the first argument is guid();
// without it the script stops at a pause. "ping -n N" waits about N - 1 seconds, hence the added
// 1: a step of 0.1 rounds to 0, is raised to 1 and gives 2 pings, about one second.
QByteArray TestPack::windowsScript() const
{
    // The same run as the bash script, in batch: cmd.exe has no sleep, so a
    // step waits with ping, and no sparse files, so the ISO is built up from
    // one line of 64 bytes.
    const QByteArray pings = QByteArray::number(qMax(1, qRound(stepSeconds)) + 1);
    QByteArray text = QByteArray("@echo off\r\n"
                                 "cd /d \"%~dp0\"\r\n"
                                 "if NOT \"%cd%\"==\"%cd: =%\" (\r\n"
                                 "    echo This script must run from a path without spaces.\r\n"
                                 "    pause\r\n"
                                 "    goto :EOF\r\n"
                                 ")\r\n"
                                 "if \"[%1]\" == \"[") + guid() + "]\" goto :START_PROCESS\r\n"
                      "powershell -Command \"Start-Process -Verb RunAs\"\r\n"
                      "pause >nul\r\n"
                      "goto :EOF\r\n"
                      ":START_PROCESS\r\n"
                      "echo Retrieving aria2 script...\r\n"
                      "if not exist UUPs mkdir UUPs\r\n"
                      "ping -n " + pings + " 127.0.0.1 >nul\r\n"
                      "echo Downloading UUP files...\r\n"
                      "echo a downloaded UUP file> UUPs\\core.esd\r\n"
                      "echo Converting UUP files to ISO...\r\n";
    // Returns before the ISO, "Done." and the exit code, so isoMiB and exitCode have no effect on
    // a run that is kept alive.
    if (keepRunning)
        return text + "ping -n 600 127.0.0.1 >nul\r\n";
    // The echoed line is 62 characters plus CR LF, 64 bytes; 14 doublings give 64 * 16384 = 1 MiB.
    if (isoMiB > 0) {
        // A block of 1 MiB, doubled for each further bit of the size and
        // appended where the bit is set; the ISO appears whole at the end.
        text += "echo 0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcd> blk.tmp\r\n"
                "for /L %%i in (1,1,14) do (copy /b blk.tmp+blk.tmp blk2.tmp >nul & move /y blk2.tmp blk.tmp >nul)\r\n";
        bool first = true;
        // With isoMiB 60 (binary 111100) the bits 2 to 5 are set, so blocks of 4, 8, 16 and 32 MiB
        // are joined; the loop ends at bit 6.
        for (int bit = 0; (isoMiB >> bit) != 0; ++bit) {
            if (bit > 0)
                text += "copy /b blk.tmp+blk.tmp blk2.tmp >nul & move /y blk2.tmp blk.tmp >nul\r\n";
            if (!(isoMiB & (1 << bit)))
                continue;
            text += first ? "copy /b blk.tmp iso.tmp >nul\r\n"
                          : "copy /b iso.tmp+blk.tmp iso2.tmp >nul & move /y iso2.tmp iso.tmp >nul\r\n";
            first = false;
        }
        text += "del blk.tmp\r\n"
                "move /y iso.tmp \"" + isoName.toUtf8() + "\" >nul\r\n";
    }
    return text + "echo Done.\r\n"
                  "pause\r\n"
                  "exit /b " + QByteArray::number(exitCode) + "\r\n";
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
    // The shell writes its own pid and then becomes the sleep through exec, so the number stays
    // right. The mv makes helper.pid appear with its content complete.
    if (setsidHelper)
        text += "( setsid sh -c 'echo $$ > helper.pid.tmp && mv helper.pid.tmp helper.pid; exec sleep 600' & )\n";
    if (keepRunning)
        return text + "sleep 600 &\nwait\n";
    text += beforeIso;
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
    // 0100755 is the Unix mode of a regular file that its owner can write and everyone can read
    // and run.
    if (linuxScript)
        writer.addFile(QStringLiteral("uup_download_linux.sh"), linuxScriptText(), 0100755);
    writer.addFile(QStringLiteral("files/readme.unix.md"), QByteArray(2048, 'r'));
    return writer.archive();
}
