#ifndef KILNWORTH_UILANGUAGE_H
#define KILNWORTH_UILANGUAGE_H

#include <QString>
#include <QStringList>

// The language of the interface: Simplified Chinese (the texts as written in
// the sources) or English (from the translation built into the program).
// It follows the system unless the user chose one; the choice is remembered
// under the settings key "uiLanguage" as "zh" or "en". Needs only Qt Core,
// so the window and the console program share it.
class UiLanguage
{
public:
    enum Language { Chinese, English };

    // The first of the system's preferred languages that is Chinese or
    // English decides; a system that prefers neither gets English.
    static Language fromSystem(const QStringList &uiLanguages);
    // "zh" or "en" (any case) overrides the system; anything else does not.
    static Language choose(const QStringList &uiLanguages, const QString &override);

    static QString code(Language language);
    static bool isCode(const QString &code);

    // The remembered choice: "zh", "en" or empty for the system's language.
    static QString savedChoice();
    static void saveChoice(const QString &code);

    // Picks the language (an explicit choice such as --lang first, then the
    // remembered one, then the system's) and installs it into the running
    // application. Returns the language now in use.
    static Language apply(const QString &explicitChoice = QString());
    // Replaces the translators this class installed earlier. Qt's own texts
    // are translated too where Qt's translation files can be found.
    static void install(Language language);
};

#endif
