// The Windows side of the platform layer, against the real system calls
// (Windows itself, or Wine): the accent colour in the registry, the
// animation setting, the window's native messages, the extraction, the
// elevated launch, the end of the run's process tree, the tray icon of the
// finish notice, and the console program's text captured through a pipe.
#include "app/jobnotifier.h"
#include "chrome/fluenttheme.h"
#include "client/job/jobfiles.h"
#include "platform/nativewindow.h"
#include "platform/platform.h"
#include "platform/zipexpander.h"
#include "loopbackservice.h"
#include "probes.h"
#include "processtree_win.h"
#include "testhelpers.h"
#include "testpack.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QPixmap>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>
#include <QtTest>

#include <string>

#include <qt_windows.h>

namespace {

const QString DwmKey = QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\DWM");

void setAccent(const QVariant &value)
{
    QSettings dwm(DwmKey, QSettings::NativeFormat);
    if (value.isValid())
        dwm.setValue(QStringLiteral("AccentColor"), value);
    else
        dwm.remove(QStringLiteral("AccentColor"));
    dwm.sync();
}

LPARAM pointParam(int x, int y)
{
    return MAKELPARAM(short(x), short(y));
}

// Single-shot timers waiting to fire (QTimer::singleShot): Qt keeps each as
// a child of the thread's event dispatcher until it has fired.
qsizetype pendingSingleShots()
{
    qsizetype count = 0;
    for (const QObject *child : QAbstractEventDispatcher::instance()->children()) {
        if (qstrcmp(child->metaObject()->className(), "QSingleShotTimer") == 0)
            ++count;
    }
    return count;
}

// Bytes in a code page back to text, as a shell that captures a native
// program's output reads them.
QString decoded(const QByteArray &bytes, UINT codePage)
{
    if (bytes.isEmpty())
        return QString();
    const int wide = MultiByteToWideChar(codePage, 0, bytes.constData(), int(bytes.size()), nullptr, 0);
    if (wide <= 0)
        return QString();
    std::wstring text(size_t(wide), L'\0');
    MultiByteToWideChar(codePage, 0, bytes.constData(), int(bytes.size()), text.data(), wide);
    return QString::fromStdWString(text);
}

} // namespace

class tst_Windows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void accentFromRegistry_data();
    void accentFromRegistry();
    void animationSetting();
    void hitTestMessages();
    void colourMessages();
    void extraction();
    void elevatedLaunch();
    void keeperMissingRefuses();
    void runTreeEnds();
    void runHasNoConsoleWindow();
    void endedRunNeedsNoKill();
    void autorunNeverWaitsForInput();
    void trayIconStaysWithItsNotice_data();
    void trayIconStaysWithItsNotice();
    void capturedListInConsoleCodePage_data();
    void capturedListInConsoleCodePage();

private:
    LoopbackService service;
    BoxCloser *boxes = nullptr;
    QString workDir;
};

void tst_Windows::initTestCase()
{
    QVERIFY(service.start());
    service.setResponse("/listid.php", LoopbackService::json(R"({"response":{"builds":[]}})"));
    qputenv("KILNWORTH_API_URL", service.baseUrl().toUtf8());
    boxes = new BoxCloser(this);
    workDir = JobFiles::workDirectory();
}

void tst_Windows::cleanupTestCase()
{
    setAccent(QVariant());
}

void tst_Windows::accentFromRegistry_data()
{
    QTest::addColumn<QVariant>("registry");
    QTest::addColumn<QColor>("accent");
    QTest::newRow("0xD77800") << QVariant(int(0xD77800)) << QColor(0, 120, 215);
    QTest::newRow("black with a top byte") << QVariant(int(0xFF000000)) << QColor(0x00, 0x67, 0xc0);
    QTest::newRow("no value") << QVariant() << QColor(0x00, 0x67, 0xc0);
}

void tst_Windows::accentFromRegistry()
{
    QFETCH(QVariant, registry);
    QFETCH(QColor, accent);
    setAccent(registry);
    QCOMPARE(FluentTheme::readAccentColor(), accent);
}

void tst_Windows::animationSetting()
{
    BOOL enabled = FALSE;
    const bool answered = SystemParametersInfoW(0x1042, 0, &enabled, 0);
    QCOMPARE(Platform::clientAreaAnimation().has_value(), answered);
    QCOMPARE(animationsEnabled(), !answered || enabled != FALSE);
}

void tst_Windows::hitTestMessages()
{
    Platform::forceClientAreaAnimation(false);
    MainWindow window;
    window.move(100, 100);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    HWND hwnd = reinterpret_cast<HWND>(window.winId());
    RECT frame;
    GetWindowRect(hwnd, &frame);
    POINT origin = { 0, 0 };
    ClientToScreen(hwnd, &origin);
    const int band = Platform::resizeBorderThickness();
    const int middle = (frame.left + frame.right) / 2;

    auto hit = [hwnd](int x, int y) { return SendMessageW(hwnd, WM_NCHITTEST, 0, pointParam(x, y)); };
    QCOMPARE(hit(middle, origin.y + 30), LRESULT(HTCAPTION));
    QCOMPARE(hit(middle, origin.y + 200), LRESULT(HTCLIENT));
    QCOMPARE(hit(frame.right - 10, origin.y + 20), LRESULT(HTCLIENT)); // the close button
    if (band > 0) {
        QCOMPARE(hit(frame.left, origin.y + 300), LRESULT(HTLEFT));
        QCOMPARE(hit(frame.left, frame.bottom), LRESULT(HTBOTTOMLEFT));
    }
    Platform::forceClientAreaAnimation(std::nullopt);
}

void tst_Windows::colourMessages()
{
    Platform::forceClientAreaAnimation(false);
    setAccent(int(0xD77800));
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    HWND hwnd = reinterpret_cast<HWND>(window.winId());
    QVERIFY(window.styleSheet().contains(QStringLiteral("rgba(0,120,215,1.000)")));

    setAccent(int(0x0000FF));
    const wchar_t longer[] = L"ImmersiveColorSetX";
    SendMessageW(hwnd, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(longer));
    QVERIFY(window.styleSheet().contains(QStringLiteral("rgba(0,120,215,1.000)")));
    const wchar_t exact[] = L"ImmersiveColorSet";
    SendMessageW(hwnd, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(exact));
    QVERIFY(window.styleSheet().contains(QStringLiteral("rgba(255,0,0,1.000)")));

    setAccent(int(0x00FF00));
    SendMessageW(hwnd, 0x0320 /* WM_DWMCOLORIZATIONCOLORCHANGED */, 0, 0);
    QVERIFY(window.styleSheet().contains(QStringLiteral("rgba(0,255,0,1.000)")));
    Platform::forceClientAreaAnimation(std::nullopt);
}

void tst_Windows::extraction()
{
    // In process, so no program of the system stands between the pack and
    // the folder: brackets (which PowerShell's Expand-Archive took for a
    // pattern), a quote, a blank and Chinese letters are all plain names.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString zip = dir.filePath(QStringLiteral("pack it's [1].zip"));
    QVERIFY(TestHelpers::writeFile(zip, TestPack().zip()));
    const QString destination = dir.filePath(QStringLiteral("工作 [x] it's"));
    const Platform::ExtractResult extracted = ZipExpander::expand(zip, destination);
    QVERIFY2(extracted.ok, qPrintable(extracted.errorText));
    QVERIFY(QFileInfo(destination + "/uup_download_windows.cmd").isFile());
    QVERIFY(QFileInfo(destination + "/ConvertConfig.ini").isFile());
}

void tst_Windows::elevatedLaunch()
{
    QDir(workDir).removeRecursively();
    QVERIFY(QDir().mkpath(workDir));
    QVERIFY(TestHelpers::writeFile(workDir + "/uup_download_windows.cmd",
                                   "@echo off\r\necho hello from the pack\r\nexit /b 3\r\n"));
    QVERIFY(TestHelpers::writeFile(workDir + "/uup_autorun.cmd", JobFiles::autorunScript(workDir, QString())));
    const Platform::LaunchResult launched = Platform::launchRun(workDir);
    QVERIFY(launched.ok);
    QVERIFY(launched.pid != 0);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(workDir + "/uup_done.flag"), 20000);
    QVERIFY(TestHelpers::readFile(workDir + "/uup_run.log").contains("hello from the pack"));
    // A failure's code, never an empty file nor a success: the pack's 3 on
    // Windows. Wine's cmd.exe leaves the file empty, and the keeper writes
    // the run's own exit code there, which Wine gives as 1 for a redirected
    // call that failed.
    QTRY_VERIFY_WITH_TIMEOUT(!TestHelpers::readFile(workDir + "/uup_done.flag").trimmed().isEmpty(), 20000);
    const QByteArray code = TestHelpers::readFile(workDir + "/uup_done.flag").trimmed();
    bool number = false;
    QVERIFY2(code.toInt(&number) != 0 && number, code.constData());
    QVERIFY(launched.keepsAwake);
}

// Without its keeper the run does not start at all: the launch names the
// missing file, and nothing is asked of the user.
void tst_Windows::keeperMissingRefuses()
{
    QDir(workDir).removeRecursively();
    QVERIFY(QDir().mkpath(workDir));
    QVERIFY(TestHelpers::writeFile(workDir + "/uup_autorun.cmd", JobFiles::autorunScript(workDir, QString())));
    const QString keeper = QCoreApplication::applicationDirPath() + "/kilnworth-run.exe";
    const QString aside = keeper + ".aside";
    QVERIFY(QFile::rename(keeper, aside));
    const Platform::LaunchResult launched = Platform::launchRun(workDir);
    QVERIFY(QFile::rename(aside, keeper));
    QVERIFY(!launched.ok);
    QCOMPARE(launched.pid, 0u);
    QCOMPARE(launched.missingFile, keeper);
    QVERIFY(!launched.refused);
}

void tst_Windows::runTreeEnds()
{
    QDir(workDir).removeRecursively();
    QVERIFY(QDir().mkpath(workDir));
    QVERIFY(TestHelpers::writeFile(workDir + "/uup_download_windows.cmd",
                                   "@echo off\r\necho waiting\r\nping -n 120 127.0.0.1 >nul\r\n"));
    QVERIFY(TestHelpers::writeFile(workDir + "/uup_autorun.cmd", JobFiles::autorunScript(workDir, QString())));
    const Platform::LaunchResult launched = Platform::launchRun(workDir);
    QVERIFY(launched.ok);
    QTRY_VERIFY_WITH_TIMEOUT(TestHelpers::readFile(workDir + "/uup_run.log").contains("waiting"), 20000);
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, launched.pid);
    QVERIFY(process);
    // The whole tree as it stands before the kill: once its root is gone, a
    // survivor below it could no longer be found from the root.
    QTRY_VERIFY_WITH_TIMEOUT(ProcessTree::of(launched.pid).size() >= 2, 10000); // cmd.exe and its ping
    QList<HANDLE> tree;
    for (const ProcessTree::Member &member : ProcessTree::of(launched.pid)) {
        if (HANDLE handle = OpenProcess(SYNCHRONIZE, FALSE, member.pid))
            tree.append(handle);
    }
    QVERIFY(tree.size() >= 2);
    const QString report = QDir(workDir).filePath("taskkill.txt");
    qputenv("KILNWORTH_STANDIN_TASKKILL_REPORT", QDir::toNativeSeparators(report).toLocal8Bit());
    QElapsedTimer timer;
    timer.start();
    const Platform::KillResult ended = Platform::killRunTree(launched.pid, launched.identity);
    qunsetenv("KILNWORTH_STANDIN_TASKKILL_REPORT");
    QVERIFY(timer.elapsed() < 6000);
    QCOMPARE(ended, Platform::KillResult::Ended);
    QCOMPARE(WaitForSingleObject(process, 5000), DWORD(WAIT_OBJECT_0));
    CloseHandle(process);
    for (HANDLE member : std::as_const(tree)) {
        QCOMPARE(WaitForSingleObject(member, 5000), DWORD(WAIT_OBJECT_0));
        CloseHandle(member);
    }

    // Ended through the keeper's cancel channel: no elevated taskkill (the
    // one other way, and a second UAC prompt) was launched.
    QVERIFY2(!QFileInfo::exists(report), TestHelpers::readFile(report).constData());
    // A cancelled run claims no exit code.
    QVERIFY(TestHelpers::readFile(workDir + "/uup_done.flag").trimmed().isEmpty());
}

// The run and everything it starts share a console that has no window,
// whatever terminal the system would open for a console program.
void tst_Windows::runHasNoConsoleWindow()
{
    QDir(workDir).removeRecursively();
    QVERIFY(QDir().mkpath(workDir));
    QVERIFY(TestHelpers::writeFile(workDir + "/uup_download_windows.cmd",
                                   "@echo off\r\npowershell.exe -NoProfile -Command exit\r\nexit /b 0\r\n"));
    QVERIFY(TestHelpers::writeFile(workDir + "/uup_autorun.cmd", JobFiles::autorunScript(workDir, QString())));
    const QString report = QDir(workDir).filePath("console.txt");
    qputenv("KILNWORTH_STANDIN_CONSOLE_REPORT", QDir::toNativeSeparators(report).toLocal8Bit());
    const Platform::LaunchResult launched = Platform::launchRun(workDir);
    qunsetenv("KILNWORTH_STANDIN_CONSOLE_REPORT");
    QVERIFY(launched.ok);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(workDir + "/uup_done.flag"), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!TestHelpers::runAlive(launched.pid), 20000);
    // Wine's cmd.exe writes a parenthesised echo to the console, not to the
    // file it is redirected to: the code is only there on Windows.
    if (!TestHelpers::underWine())
        QCOMPARE(TestHelpers::readFile(workDir + "/uup_done.flag").trimmed(), QByteArray("0"));
    Platform::killRunTree(launched.pid, launched.identity); // nothing left to end; releases the launch handle
    if (!QFileInfo::exists(report))
        QSKIP("the system's own PowerShell ran: its console is not reported");
    QVERIFY2(TestHelpers::readFile(report).startsWith("window=0 "), TestHelpers::readFile(report).constData());
}

// A run that has ended by itself is reported gone without any kill (and so
// without a prompt).
void tst_Windows::endedRunNeedsNoKill()
{
    QDir(workDir).removeRecursively();
    QVERIFY(QDir().mkpath(workDir));
    QVERIFY(TestHelpers::writeFile(workDir + "/uup_download_windows.cmd", "@echo off\r\nexit /b 0\r\n"));
    QVERIFY(TestHelpers::writeFile(workDir + "/uup_autorun.cmd", JobFiles::autorunScript(workDir, QString())));
    const Platform::LaunchResult launched = Platform::launchRun(workDir);
    QVERIFY(launched.ok);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(workDir + "/uup_done.flag"), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!TestHelpers::runAlive(launched.pid), 20000);
    const QString report = QDir(workDir).filePath("taskkill.txt");
    qputenv("KILNWORTH_STANDIN_TASKKILL_REPORT", QDir::toNativeSeparators(report).toLocal8Bit());
    QCOMPARE(Platform::killRunTree(launched.pid, launched.identity), Platform::KillResult::Ended);
    qunsetenv("KILNWORTH_STANDIN_TASKKILL_REPORT");
    QVERIFY(!QFileInfo::exists(report));
}

// The run has no console input: a prompt the rewrite leaves in place, and a
// question nobody answers, return at once, and the exit file comes.
void tst_Windows::autorunNeverWaitsForInput()
{
    QDir(workDir).removeRecursively();
    QVERIFY(QDir().mkpath(workDir));
    const QString script = JobFiles::removePauseLines(QStringLiteral(
            "@echo off\r\n"
            "set /p answer=Continue? \r\n"
            "ver >nul || (pause & exit /b 1)\r\n"
            "(pause)\r\n"
            "echo past the prompts\r\n"
            "exit /b 4\r\n"));
    QVERIFY(script.contains(QLatin1String("(pause)"))); // not a line the rewrite touches
    QVERIFY(TestHelpers::writeFile(workDir + "/uup_download_windows.cmd", script.toLatin1()));
    QVERIFY(TestHelpers::writeFile(workDir + "/uup_autorun.cmd", JobFiles::autorunScript(workDir, QString())));
    const Platform::LaunchResult launched = Platform::launchRun(workDir);
    QVERIFY(launched.ok);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(workDir + "/uup_done.flag"), 20000);
    const QByteArray log = TestHelpers::readFile(workDir + "/uup_run.log");
    QVERIFY2(log.contains("Press any key"), log.constData()); // the prompt was reached
    // Windows' cmd.exe carries on after a prompt answered by the empty
    // input; Wine's ends the script there. Either way the run ended by
    // itself and wrote its exit file instead of waiting.
    if (!TestHelpers::underWine())
        QVERIFY2(log.contains("past the prompts"), log.constData());
    Platform::killRunTree(launched.pid, launched.identity); // nothing left to end; releases the launch handle
}

// The finish notice's tray icon is not taken away behind the user's back:
// Windows drops a notice from the notification centre with its icon, and a
// user who was away would never see it. It goes when the user answers (the
// notice or the icon clicked); the next notice takes the same icon.
void tst_Windows::trayIconStaysWithItsNotice_data()
{
    QTest::addColumn<QString>("answer"); // "notice", "icon" or "next notice"
    QTest::addColumn<bool>("iconAfter");

    QTest::newRow("notice clicked") << "notice" << false;
    QTest::newRow("icon clicked") << "icon" << false;
    QTest::newRow("icon double-clicked") << "double" << false;
    QTest::newRow("next notice") << "next notice" << true;
}

void tst_Windows::trayIconStaysWithItsNotice()
{
    QFETCH(QString, answer);
    QFETCH(bool, iconAfter);
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        QSKIP("no notification area on this desktop");

    // The program's icon, which the tray shows.
    const QIcon before = QApplication::windowIcon();
    const auto restoreIcon = qScopeGuard([before] { QApplication::setWindowIcon(before); });
    QPixmap picture(32, 32);
    picture.fill(Qt::darkCyan);
    QApplication::setWindowIcon(QIcon(picture));

    QWidget window; // never shown: not the active window, so told outside it
    JobNotifier notifier(&window);
    const qsizetype singleShotsBefore = pendingSingleShots();
    notifier.ended(true, QStringLiteral("D:\\ISO\\26100.2605_PROFESSIONAL_amd64_zh-cn.iso"));
    const QList<QSystemTrayIcon *> icons = notifier.findChildren<QSystemTrayIcon *>();
    QCOMPARE(icons.size(), qsizetype(1));
    QSystemTrayIcon *icon = icons.first();
    QVERIFY(icon->isVisible());
    // Nothing is set to take it away later: no timer runs beside it.
    QCoreApplication::processEvents();
    QVERIFY(icon->isVisible());
    for (const QTimer *timer : notifier.findChildren<QTimer *>())
        QVERIFY2(!timer->isActive(), qPrintable(timer->objectName()));
    for (const QTimer *timer : window.findChildren<QTimer *>())
        QVERIFY2(!timer->isActive(), qPrintable(timer->objectName()));
    QCOMPARE(pendingSingleShots(), singleShotsBefore);

    if (answer == QLatin1String("notice"))
        Q_EMIT icon->messageClicked();
    else if (answer == QLatin1String("icon"))
        Q_EMIT icon->activated(QSystemTrayIcon::Trigger);
    else if (answer == QLatin1String("double"))
        Q_EMIT icon->activated(QSystemTrayIcon::DoubleClick);
    else
        notifier.ended(false, QStringLiteral("转换脚本失败（退出码 1）"));
    QCOMPARE(icon->isVisible(), iconAfter);
    QCOMPARE(notifier.findChildren<QSystemTrayIcon *>(), (QList<QSystemTrayIcon *>{ icon }));
    // An answer brings the window forward.
    QCOMPARE(window.isVisible(), !iconAfter);
}

// A shell that captures the console program's output (PowerShell's
// "$r = kilnworth-cli list", a pipe) reads it in the console's output code
// page; --utf8 asks for UTF-8 whatever that code page is.
void tst_Windows::capturedListInConsoleCodePage_data()
{
    QTest::addColumn<uint>("consoleCodePage");
    QTest::addColumn<bool>("utf8");
    QTest::addColumn<uint>("readAs");

    QTest::newRow("GBK console") << 936u << false << 936u;
    QTest::newRow("UTF-8 console") << uint(CP_UTF8) << false << uint(CP_UTF8);
    QTest::newRow("GBK console, --utf8") << 936u << true << uint(CP_UTF8);
    QTest::newRow("US console, --utf8") << 437u << true << uint(CP_UTF8);
}

void tst_Windows::capturedListInConsoleCodePage()
{
    QFETCH(uint, consoleCodePage);
    QFETCH(bool, utf8);
    QFETCH(uint, readAs);

    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/kilnworth-cli.exe");
    QVERIFY2(QFileInfo::exists(program), qPrintable(program));
    const QString title = QStringLiteral("Windows 11 专业工作站版 预览 (26100.1)");
    service.setResponse("/listid.php",
                        LoopbackService::json(QStringLiteral(R"({"response":{"builds":[{"title":"%1","build":"26100.1",)"
                                                             R"("arch":"amd64","uuid":"00000000-0000-4000-8000-0000000000c1",)"
                                                             R"("created":1700000000}]},"jsonApiVersion":"1"})")
                                                      .arg(title)
                                                      .toUtf8()));
    const auto serveNoBuilds = qScopeGuard(
            [this] { service.setResponse("/listid.php", LoopbackService::json(R"({"response":{"builds":[]}})")); });

    // The program shares this suite's console, with the code page under test.
    // Without a usable one (a suite started with its output in a file; Wine
    // then attaches one that has no code page) the suite opens its own.
    bool ownConsole = false;
    if (GetConsoleOutputCP() == 0) {
        FreeConsole();
        ownConsole = AllocConsole();
    }
    const UINT before = GetConsoleOutputCP();
    QVERIFY(before != 0);
    const auto restore = qScopeGuard([before, ownConsole] {
        SetConsoleOutputCP(before);
        if (ownConsole)
            FreeConsole();
    });
    if (!SetConsoleOutputCP(consoleCodePage))
        QSKIP("the system has no such console code page");
    QCOMPARE(GetConsoleOutputCP(), UINT(consoleCodePage));

    QProcess process;
    // As a shell runs it: in the shell's console, output to a pipe.
    process.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments *arguments) {
        arguments->flags &= ~DWORD(CREATE_NO_WINDOW | CREATE_NEW_CONSOLE | DETACHED_PROCESS);
    });
    QStringList arguments{ QStringLiteral("list") };
    if (utf8)
        arguments << QStringLiteral("--utf8");
    QSignalSpy finished(&process, &QProcess::finished);
    process.start(program, arguments);
    QVERIFY2(process.waitForStarted(), qPrintable(process.errorString()));
    QVERIFY(finished.wait(60000));
    const QByteArray out = process.readAllStandardOutput();
    QVERIFY2(process.exitCode() == 0, process.readAllStandardError().constData());

    const QString text = decoded(out, readAs);
    QVERIFY2(text.contains(title), out.toHex(' ').constData());
    QVERIFY(text.contains(QStringLiteral("00000000-0000-4000-8000-0000000000c1")));
    // Not UTF-8 by chance: in GBK the title's bytes are its own.
    if (readAs != CP_UTF8)
        QVERIFY(!out.contains(title.toUtf8()));
}

QTEST_MAIN(tst_Windows)
#include "tst_windows.moc"
