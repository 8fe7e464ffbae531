#ifndef KILNWORTH_TESTPACK_H
#define KILNWORTH_TESTPACK_H

#include <QByteArray>
#include <QString>

// Conversion packs for the tests: the service's layout (a CR LF Windows
// script with prompts and the unattended comparison, a CR LF ini with padded
// keys, helper files) with a short bash script that simulates the run.
struct TestPack
{
    int exitCode = 0;
    int isoMiB = 60;              // sparse; 0 writes no ISO
    QString isoName = QStringLiteral("22621.1_PRO_X64_ZH-CN.ISO");
    double stepSeconds = 0.1;     // pause between the simulated steps
    bool keepRunning = false;     // stays alive with a child process instead of ending
    // Starts a helper in a session of its own whose parent exits at once, as
    // a daemonising tool does; it writes its pid to "helper.pid" (Linux only).
    bool setsidHelper = false;
    bool linuxScript = true;
    bool windowsScriptInSubfolder = false;
    QByteArray beforeIso;         // shell lines the simulated run runs just before its ISO

    static const char *guid() { return "49127c4b-02dc-482e-ac4f-ec4d659b7547"; }
    QByteArray windowsScript() const;
    QByteArray linuxScriptText() const;
    QByteArray zip() const;
};

#endif
