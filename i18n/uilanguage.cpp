#include "i18n/uilanguage.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QSettings>
#include <QTranslator>

namespace {

const QString SettingKey = QStringLiteral("uiLanguage");
const QString ChineseCode = QStringLiteral("zh");
const QString EnglishCode = QStringLiteral("en");
// Marks the translators this class owns, so that a second install replaces
// them instead of stacking up.
const char *const OwnedMarker = "kilnworthUiLanguage";

QString primaryLanguage(const QString &tag)
{
    // "zh-Hans-CN", "zh_CN" and "zh" all name Chinese.
    return QString(tag).replace(QLatin1Char('_'), QLatin1Char('-')).section(QLatin1Char('-'), 0, 0).toLower();
}

void installTranslator(const QString &fileName, const QStringList &folders)
{
    auto *translator = new QTranslator(QCoreApplication::instance());
    translator->setProperty(OwnedMarker, true);
    for (const QString &folder : folders) {
        if (translator->load(fileName, folder) && QCoreApplication::installTranslator(translator))
            return;
    }
    delete translator;
}

} // namespace

UiLanguage::Language UiLanguage::fromSystem(const QStringList &uiLanguages)
{
    for (const QString &tag : uiLanguages) {
        const QString language = primaryLanguage(tag);
        if (language == ChineseCode)
            return Chinese;
        if (language == EnglishCode)
            return English;
    }
    return English;
}

UiLanguage::Language UiLanguage::choose(const QStringList &uiLanguages, const QString &override)
{
    if (override.compare(ChineseCode, Qt::CaseInsensitive) == 0)
        return Chinese;
    if (override.compare(EnglishCode, Qt::CaseInsensitive) == 0)
        return English;
    return fromSystem(uiLanguages);
}

QString UiLanguage::code(Language language)
{
    return language == Chinese ? ChineseCode : EnglishCode;
}

bool UiLanguage::isCode(const QString &code)
{
    return code.compare(ChineseCode, Qt::CaseInsensitive) == 0
        || code.compare(EnglishCode, Qt::CaseInsensitive) == 0;
}

QString UiLanguage::savedChoice()
{
    QSettings settings;
    const QString saved = settings.value(SettingKey).toString().toLower();
    return isCode(saved) ? saved : QString();
}

void UiLanguage::saveChoice(const QString &code)
{
    QSettings settings;
    if (isCode(code))
        settings.setValue(SettingKey, code.toLower());
    else
        settings.remove(SettingKey);
}

UiLanguage::Language UiLanguage::apply(const QString &explicitChoice)
{
    const QString choice = isCode(explicitChoice) ? explicitChoice : savedChoice();
    const Language language = choose(QLocale::system().uiLanguages(), choice);
    install(language);
    return language;
}

void UiLanguage::install(Language language)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    const QList<QTranslator *> owned = app->findChildren<QTranslator *>(QString(), Qt::FindDirectChildrenOnly);
    for (QTranslator *translator : owned) {
        if (translator->property(OwnedMarker).toBool()) {
            QCoreApplication::removeTranslator(translator);
            delete translator;
        }
    }

    if (language == English) {
        // The program's texts are written in Chinese; English comes from the
        // translation compiled into the executable. Qt's own texts are English.
        installTranslator(QStringLiteral("kilnworth_en"), { QStringLiteral(":/i18n") });
    } else {
        // Qt's own buttons and dialogs: from the Qt installation, or from the
        // folder beside the executable in the portable Windows package.
        installTranslator(QStringLiteral("qtbase_zh_CN"),
                          { QLibraryInfo::path(QLibraryInfo::TranslationsPath),
                            QCoreApplication::applicationDirPath() + QStringLiteral("/translations") });
    }
}
