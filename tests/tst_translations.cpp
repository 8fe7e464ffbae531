// The interface language: which one is chosen, the English translation built
// into the program, the names of the service's codes in both languages, the
// header's language choice and the completeness check of the .ts file.
#include "app/languagepicker.h"
#include "client/catalogue/servicenames.h"
#include "i18n/uilanguage.h"

#include <QComboBox>
#include <QLabel>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

// Runs the language choice, the name tables, the header's picker and the translation script
// against fixed expectations, most of them from data rows. The cases share two pieces of state
// that outlive them: the stored "uiLanguage" setting and the translators installed on the
// application object. initTestCase() redirects the settings before a case can write one, and
// cleanup() resets both pieces after each case and each data row, so no case depends on the order
// they run in. The script case works apart from these, on a small source tree it builds itself.
class tst_Translations : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void fromSystem_data();
    void fromSystem();
    void choose_data();
    void choose();
    void savedChoice();
    void applyOrder();
    void qtOwnTexts();
    void serviceNames_data();
    void serviceNames();
    void picker();
    void checkScript_data();
    void checkScript();

private:
    // A member rather than a local, because the folder is deleted with its object and must last
    // until the last case has run.
    QTemporaryDir settingsDir;
};

void tst_Translations::initTestCase()
{
    // The remembered choice goes to a folder of the test's own, never into
    // the user's settings.
    QVERIFY(settingsDir.isValid());
    // A default-constructed QSettings, as the cases below use, needs an organization name to find
    // its place; without one it stores nothing.
    QCoreApplication::setOrganizationName(QStringLiteral("KilnworthTest"));
    // setPath() affects only QSettings objects made afterwards, so it has to come before the first
    // read or write of a setting.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
}

// Qt Test calls this after a failed case too, so a case that stops halfway leaves neither its
// choice nor its language behind. Saving an empty choice removes the key, as savedChoice() checks.
void tst_Translations::cleanup()
{
    UiLanguage::saveChoice(QString());
    UiLanguage::install(UiLanguage::Chinese);
}

void tst_Translations::fromSystem_data()
{
    QTest::addColumn<QStringList>("uiLanguages");
    QTest::addColumn<int>("expected");
    QTest::newRow("simplified Chinese") << QStringList{ "zh-Hans-CN", "zh-CN", "en-US" } << int(UiLanguage::Chinese);
    QTest::newRow("traditional Chinese, underscore") << QStringList{ "zh_TW" } << int(UiLanguage::Chinese);
    QTest::newRow("English before Chinese") << QStringList{ "en-US", "zh-CN" } << int(UiLanguage::English);
    // German is passed over as unknown rather than ending the search in English, and "ZH-cn"
    // matches whatever its case.
    QTest::newRow("first known language decides") << QStringList{ "de-DE", "ZH-cn" } << int(UiLanguage::Chinese);
    QTest::newRow("neither") << QStringList{ "de-DE", "fr-FR" } << int(UiLanguage::English);
    QTest::newRow("C locale") << QStringList{ "C" } << int(UiLanguage::English);
    QTest::newRow("empty") << QStringList{} << int(UiLanguage::English);
    // The language part must match as a whole: a plain test for a leading "zh" would take "zha-CN"
    // for Chinese.
    QTest::newRow("zh only as a prefix of another code") << QStringList{ "zha-CN" } << int(UiLanguage::English);
}

void tst_Translations::fromSystem()
{
    QFETCH(QStringList, uiLanguages);
    QFETCH(int, expected);
    QCOMPARE(int(UiLanguage::fromSystem(uiLanguages)), expected);
}

void tst_Translations::choose_data()
{
    QTest::addColumn<QStringList>("uiLanguages");
    QTest::addColumn<QString>("override");
    QTest::addColumn<int>("expected");
    const QStringList chinese{ "zh-CN" };
    const QStringList english{ "en-US" };
    QTest::newRow("en over a Chinese system") << chinese << "en" << int(UiLanguage::English);
    QTest::newRow("ZH over an English system") << english << "ZH" << int(UiLanguage::Chinese);
    QTest::newRow("no choice follows the system") << chinese << "" << int(UiLanguage::Chinese);
    // The system is Chinese here on purpose: if an unknown choice led straight to English, an
    // English system would hide it. The next row uses an English system for the same reason.
    QTest::newRow("unknown choice follows the system") << chinese << "fr" << int(UiLanguage::Chinese);
    QTest::newRow("zh-cn is not a choice") << english << "zh-cn" << int(UiLanguage::English);
}

void tst_Translations::choose()
{
    QFETCH(QStringList, uiLanguages);
    QFETCH(QString, override);
    QFETCH(int, expected);
    QCOMPARE(int(UiLanguage::choose(uiLanguages, override)), expected);
}

void tst_Translations::savedChoice()
{
    QCOMPARE(UiLanguage::savedChoice(), QString());
    UiLanguage::saveChoice(QStringLiteral("EN"));
    // Read past UiLanguage, to see that the lower-case form is what gets stored and not only what
    // savedChoice() returns. Separate QSettings objects on the same settings in one process see
    // each other's changes at once.
    QCOMPARE(QSettings().value(QStringLiteral("uiLanguage")).toString(), QStringLiteral("en"));
    QCOMPARE(UiLanguage::savedChoice(), QStringLiteral("en"));
    UiLanguage::saveChoice(QString());
    QVERIFY(!QSettings().contains(QStringLiteral("uiLanguage")));

    // A value written by hand that names no language counts as no choice.
    QSettings().setValue(QStringLiteral("uiLanguage"), QStringLiteral("klingon"));
    QCOMPARE(UiLanguage::savedChoice(), QString());
}

void tst_Translations::applyOrder()
{
    // With no service name to fall back on, the text can only come from the program's own names,
    // so it shows which language is really loaded and not just what apply() returned. It is looked
    // up afresh at each call.
    const auto startText = [] { return ServiceNames::editionName(QStringLiteral("PROFESSIONAL"), QString()); };

    UiLanguage::saveChoice(QStringLiteral("en"));
    QCOMPARE(UiLanguage::apply(), UiLanguage::English);
    QCOMPARE(startText(), QStringLiteral("Windows Pro"));

    // An explicit choice (the console program's --lang) beats the saved one.
    QCOMPARE(UiLanguage::apply(QStringLiteral("zh")), UiLanguage::Chinese);
    QCOMPARE(startText(), QStringLiteral("专业版"));

    // The same contest the other way round: an explicit choice that won only when it was Chinese
    // would fail here.
    UiLanguage::saveChoice(QStringLiteral("zh"));
    QCOMPARE(UiLanguage::apply(QStringLiteral("en")), UiLanguage::English);
    QCOMPARE(startText(), QStringLiteral("Windows Pro"));
}

void tst_Translations::qtOwnTexts()
{
    // Qt's standard buttons follow the interface language, and switching
    // replaces the translators instead of stacking them.
    UiLanguage::install(UiLanguage::Chinese);
    // Without Qt's Chinese texts translate() hands back the source text "OK", and the comparisons
    // below would fail for a reason outside the program.
    if (QCoreApplication::translate("QPlatformTheme", "OK") != QStringLiteral("确定"))
        QSKIP("Qt's Chinese translation (qt6-translations-l10n) is not installed");
    UiLanguage::install(UiLanguage::English);
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "OK"), QStringLiteral("OK"));
    UiLanguage::install(UiLanguage::Chinese);
    UiLanguage::install(UiLanguage::Chinese);
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "OK"), QStringLiteral("确定"));
    // Counts translators still owned by the application, including any left by earlier cases. One
    // that was merely uninstalled, but not yet deleted, would still be counted.
    QCOMPARE(QCoreApplication::instance()->findChildren<QTranslator *>().size(), 1);
}

void tst_Translations::serviceNames_data()
{
    QTest::addColumn<bool>("edition");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("serviceName");
    QTest::addColumn<QString>("chinese");
    QTest::addColumn<QString>("english");
    QTest::newRow("known language") << false << "zh-cn" << "Chinese (Simplified)"
                                    << "中文（简体）" << "Chinese (Simplified)";
    QTest::newRow("language code in capitals") << false << "EN-US" << "English (United States)"
                                               << "英语（美国）" << "English (United States)";
    // The service's name lacks the country, so this row also shows that the program's own name
    // wins over the service's, in English too.
    QTest::newRow("three-part code") << false << "sr-Latn-RS" << "Serbian (Latin)"
                                     << "塞尔维亚语（拉丁文，塞尔维亚）" << "Serbian (Latin, Serbia)";
    // Markup comes back unescaped: whoever displays the name has to show it as plain text.
    QTest::newRow("unknown language keeps the service's name") << false << "xx-yy" << "Some <b>Language</b>"
                                                               << "Some <b>Language</b>" << "Some <b>Language</b>";
    QTest::newRow("unknown without a name shows the code") << false << "xx-yy" << ""
                                                           << "xx-yy" << "xx-yy";
    QTest::newRow("known edition") << true << "PROFESSIONAL" << "Windows Pro" << "专业版" << "Windows Pro";
    QTest::newRow("edition in lower case") << true << "coresinglelanguage" << "Windows Home Single Language"
                                           << "家庭单语言版" << "Windows Home Single Language";
    QTest::newRow("N edition") << true << "EnterpriseN" << "Windows Enterprise N" << "企业版 N"
                               << "Windows Enterprise N";
    QTest::newRow("unknown edition") << true << "HOLOGRAPHIC" << "Windows Holographic"
                                     << "Windows Holographic" << "Windows Holographic";
    // Editions and languages are looked up separately: "zh-cn" is known as a language, yet asked
    // for as an edition it falls back to the service's "?".
    QTest::newRow("language code is no edition") << true << "zh-cn" << "?" << "?" << "?";
}

void tst_Translations::serviceNames()
{
    QFETCH(bool, edition);
    QFETCH(QString, code);
    QFETCH(QString, serviceName);
    QFETCH(QString, chinese);
    QFETCH(QString, english);
    // The lookup runs again on each call, so the second comparison sees the language installed
    // just before it.
    const auto name = [&] {
        return edition ? ServiceNames::editionName(code, serviceName) : ServiceNames::languageName(code, serviceName);
    };
    UiLanguage::install(UiLanguage::Chinese);
    QCOMPARE(name(), chinese);
    UiLanguage::install(UiLanguage::English);
    QCOMPARE(name(), english);
}

void tst_Translations::picker()
{
    // Saved before the picker is built, since "en" has to be the starting choice that the note is
    // measured against.
    UiLanguage::saveChoice(QStringLiteral("en"));
    LanguagePicker picker;
    auto *combo = picker.findChild<QComboBox *>();
    auto *note = picker.findChild<QLabel *>(QStringLiteral("languageNote"));
    QVERIFY(combo && note);
    QCOMPARE(combo->currentData().toString(), QStringLiteral("en"));
    // The picker is never shown, so isVisible() would be false throughout; isHidden() tells the
    // note's own state.
    QVERIFY(note->isHidden());

    combo->setCurrentIndex(combo->findData(QStringLiteral("zh")));
    QCOMPARE(UiLanguage::savedChoice(), QStringLiteral("zh"));
    QVERIFY(!note->isHidden());

    // The entry whose data is an empty string means no choice: picking it removes the key instead
    // of storing an empty value.
    combo->setCurrentIndex(combo->findData(QString()));
    QVERIFY(!QSettings().contains(QStringLiteral("uiLanguage")));

    // Back to the language the program started with: nothing left to restart for.
    combo->setCurrentIndex(combo->findData(QStringLiteral("en")));
    QVERIFY(note->isHidden());
}

void tst_Translations::checkScript_data()
{
    QTest::addColumn<QByteArray>("messages");
    QTest::addColumn<bool>("passes");
    // A piece of the script's error output, looked for only in rows that must fail.
    QTest::addColumn<QByteArray>("reported");
    const QByteArray hello = "<message><source>你好</source><translation>Hello</translation></message>";
    const QByteArray bye = "<message><source>再见</source><translation>Goodbye</translation></message>";
    QTest::newRow("complete") << hello + bye << true << QByteArray();
    QTest::newRow("unfinished")
            << hello + "<message><source>再见</source><translation type=\"unfinished\"></translation></message>"
            << false << QByteArray("unfinished: 再见");
    // A source text with no entry at all is reported just like one marked unfinished.
    QTest::newRow("text missing from the file") << hello << false << QByteArray("unfinished: 再见");
    // This entry carries no "unfinished" mark, so looking for the mark alone would let it through.
    QTest::newRow("empty translation")
            << hello + "<message><source>再见</source><translation></translation></message>" << false
            << QByteArray("empty: 再见");
    QTest::newRow("text no longer in the sources")
            << hello + bye + "<message><source>旧的</source><translation>Old</translation></message>" << false
            << QByteArray("no longer in the sources: 旧的");
}

void tst_Translations::checkScript()
{
#ifdef Q_OS_WIN
    QSKIP("The translation scripts run on the Linux build machine");
#else
    QFETCH(QByteArray, messages);
    QFETCH(bool, passes);
    QFETCH(QByteArray, reported);

    QTemporaryDir tree;
    QVERIFY(tree.isValid());
    QVERIFY(QDir(tree.path()).mkpath(QStringLiteral("client")));
    QFile source(tree.filePath(QStringLiteral("client/sample.cpp")));
    QVERIFY(source.open(QIODevice::WriteOnly));
    // The two texts here must stay the same as those in checkScript_data(): a third one would make
    // even the "complete" row fail.
    source.write("const char *texts[] = { QT_TRANSLATE_NOOP(\"Sample\", \"你好\"),\n"
                 "                        QT_TRANSLATE_NOOP(\"Sample\", \"再见\") };\n");
    // Closing writes out the buffered text; the script, a separate process, could otherwise read
    // an incomplete file.
    source.close();
    const QString tsPath = tree.filePath(QStringLiteral("sample_en.ts"));
    QFile ts(tsPath);
    QVERIFY(ts.open(QIODevice::WriteOnly));
    ts.write("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE TS>\n"
             "<TS version=\"2.1\" language=\"en\" sourcelanguage=\"zh_CN\">\n<context><name>Sample</name>"
             + messages + "</context>\n</TS>\n");
    ts.close();
    const QByteArray before = messages;

    QProcess check;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A path set by the build replaces LUPDATE; when it is empty, the inherited environment stays
    // as it is.
    if (!QStringLiteral(KILNWORTH_LUPDATE).isEmpty())
        environment.insert(QStringLiteral("LUPDATE"), QStringLiteral(KILNWORTH_LUPDATE));
    check.setProcessEnvironment(environment);
    check.start(QStringLiteral("bash"), { QStringLiteral(KILNWORTH_SOURCE_DIR "/tools/check-translations.sh"),
                                          QStringLiteral("--root"), tree.path(), tsPath });
    // Also false when bash cannot be started, so that does not pass for a script that found
    // faults.
    QVERIFY(check.waitForFinished(60000));
    const QByteArray errors = check.readAllStandardError();
    // Checked before the exit code, which means nothing after a crash and could make a failing row
    // look right.
    QCOMPARE(check.exitStatus(), QProcess::NormalExit);
    QVERIFY2((check.exitCode() == 0) == passes, errors.constData());
    if (!passes)
        QVERIFY2(errors.contains(reported), errors.constData());

    // The check looks, it does not fix.
    QVERIFY(ts.open(QIODevice::ReadOnly));
    // The entries must survive byte for byte. They were written without line breaks between
    // elements, so a mere change of layout would show as well.
    QVERIFY(ts.readAll().contains(before));
#endif
}

// Creates the application object before the cases run; the picker, being a widget, needs one. The
// .moc include below is needed because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(tst_Translations)
#include "tst_translations.moc"
