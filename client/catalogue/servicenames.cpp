/*
 * Turns language and edition codes into display names by looking them up in two fixed tables. Both
 * lookups go through nameFor, which translates a matching entry at the moment of the call and
 * otherwise falls back to the caller's text or the bare code. The tables hold untranslated source
 * texts, and nothing is cached, so a name follows the translation installed when it is asked for.
 * Text already handed out does not change with it.
 */
#include "client/catalogue/servicenames.h"

#include <cstddef>

namespace {

// One table row. Both pointers refer to string literals, so the tables can be constexpr and need
// no construction at start.
struct CodeName
{
    // Compared without regard to case, so a code may be written here in either case, but two rows
    // differing only in case would hide the second.
    const char *code;
    // The Chinese source text, which is also the key the translation is found by. Changing it here
    // without changing the translation files makes the name show up in Chinese in every language.
    const char *name;
};

// The Windows interface languages the service offers, plus its
// pseudo-language for the language-independent Store apps.
constexpr CodeName Languages[] = {
    { "ar-sa", QT_TRANSLATE_NOOP("ServiceNames", "阿拉伯语（沙特阿拉伯）") },
    { "bg-bg", QT_TRANSLATE_NOOP("ServiceNames", "保加利亚语（保加利亚）") },
    { "cs-cz", QT_TRANSLATE_NOOP("ServiceNames", "捷克语（捷克）") },
    { "da-dk", QT_TRANSLATE_NOOP("ServiceNames", "丹麦语（丹麦）") },
    { "de-de", QT_TRANSLATE_NOOP("ServiceNames", "德语（德国）") },
    { "el-gr", QT_TRANSLATE_NOOP("ServiceNames", "希腊语（希腊）") },
    { "en-gb", QT_TRANSLATE_NOOP("ServiceNames", "英语（英国）") },
    { "en-us", QT_TRANSLATE_NOOP("ServiceNames", "英语（美国）") },
    { "es-es", QT_TRANSLATE_NOOP("ServiceNames", "西班牙语（西班牙）") },
    { "es-mx", QT_TRANSLATE_NOOP("ServiceNames", "西班牙语（墨西哥）") },
    { "et-ee", QT_TRANSLATE_NOOP("ServiceNames", "爱沙尼亚语（爱沙尼亚）") },
    { "fi-fi", QT_TRANSLATE_NOOP("ServiceNames", "芬兰语（芬兰）") },
    { "fr-ca", QT_TRANSLATE_NOOP("ServiceNames", "法语（加拿大）") },
    { "fr-fr", QT_TRANSLATE_NOOP("ServiceNames", "法语（法国）") },
    { "he-il", QT_TRANSLATE_NOOP("ServiceNames", "希伯来语（以色列）") },
    { "hr-hr", QT_TRANSLATE_NOOP("ServiceNames", "克罗地亚语（克罗地亚）") },
    { "hu-hu", QT_TRANSLATE_NOOP("ServiceNames", "匈牙利语（匈牙利）") },
    { "it-it", QT_TRANSLATE_NOOP("ServiceNames", "意大利语（意大利）") },
    { "ja-jp", QT_TRANSLATE_NOOP("ServiceNames", "日语（日本）") },
    { "ko-kr", QT_TRANSLATE_NOOP("ServiceNames", "韩语（韩国）") },
    { "lt-lt", QT_TRANSLATE_NOOP("ServiceNames", "立陶宛语（立陶宛）") },
    { "lv-lv", QT_TRANSLATE_NOOP("ServiceNames", "拉脱维亚语（拉脱维亚）") },
    { "nb-no", QT_TRANSLATE_NOOP("ServiceNames", "挪威语（博克马尔，挪威）") },
    { "nl-nl", QT_TRANSLATE_NOOP("ServiceNames", "荷兰语（荷兰）") },
    { "pl-pl", QT_TRANSLATE_NOOP("ServiceNames", "波兰语（波兰）") },
    { "pt-br", QT_TRANSLATE_NOOP("ServiceNames", "葡萄牙语（巴西）") },
    { "pt-pt", QT_TRANSLATE_NOOP("ServiceNames", "葡萄牙语（葡萄牙）") },
    { "ro-ro", QT_TRANSLATE_NOOP("ServiceNames", "罗马尼亚语（罗马尼亚）") },
    { "ru-ru", QT_TRANSLATE_NOOP("ServiceNames", "俄语（俄罗斯）") },
    { "sk-sk", QT_TRANSLATE_NOOP("ServiceNames", "斯洛伐克语（斯洛伐克）") },
    { "sl-si", QT_TRANSLATE_NOOP("ServiceNames", "斯洛文尼亚语（斯洛文尼亚）") },
    { "sr-latn-rs", QT_TRANSLATE_NOOP("ServiceNames", "塞尔维亚语（拉丁文，塞尔维亚）") },
    { "sv-se", QT_TRANSLATE_NOOP("ServiceNames", "瑞典语（瑞典）") },
    { "th-th", QT_TRANSLATE_NOOP("ServiceNames", "泰语（泰国）") },
    { "tr-tr", QT_TRANSLATE_NOOP("ServiceNames", "土耳其语（土耳其）") },
    { "uk-ua", QT_TRANSLATE_NOOP("ServiceNames", "乌克兰语（乌克兰）") },
    { "zh-cn", QT_TRANSLATE_NOOP("ServiceNames", "中文（简体）") },
    { "zh-tw", QT_TRANSLATE_NOOP("ServiceNames", "中文（繁体）") },
    { "neutral", QT_TRANSLATE_NOOP("ServiceNames", "任意语言（仅应用）") },
};

// The editions of client and server builds; "N" editions come without the
// media features, as in their Windows names.
constexpr CodeName Editions[] = {
    { "CORE", QT_TRANSLATE_NOOP("ServiceNames", "家庭版") },
    { "COREN", QT_TRANSLATE_NOOP("ServiceNames", "家庭版 N") },
    { "CORESINGLELANGUAGE", QT_TRANSLATE_NOOP("ServiceNames", "家庭单语言版") },
    { "CORECOUNTRYSPECIFIC", QT_TRANSLATE_NOOP("ServiceNames", "家庭中文版") },
    { "PROFESSIONAL", QT_TRANSLATE_NOOP("ServiceNames", "专业版") },
    { "PROFESSIONALN", QT_TRANSLATE_NOOP("ServiceNames", "专业版 N") },
    { "PROFESSIONALEDUCATION", QT_TRANSLATE_NOOP("ServiceNames", "专业教育版") },
    { "PROFESSIONALEDUCATIONN", QT_TRANSLATE_NOOP("ServiceNames", "专业教育版 N") },
    { "PROFESSIONALWORKSTATION", QT_TRANSLATE_NOOP("ServiceNames", "专业工作站版") },
    { "PROFESSIONALWORKSTATIONN", QT_TRANSLATE_NOOP("ServiceNames", "专业工作站版 N") },
    { "EDUCATION", QT_TRANSLATE_NOOP("ServiceNames", "教育版") },
    { "EDUCATIONN", QT_TRANSLATE_NOOP("ServiceNames", "教育版 N") },
    { "ENTERPRISE", QT_TRANSLATE_NOOP("ServiceNames", "企业版") },
    { "ENTERPRISEN", QT_TRANSLATE_NOOP("ServiceNames", "企业版 N") },
    { "ENTERPRISEG", QT_TRANSLATE_NOOP("ServiceNames", "企业版 G") },
    { "ENTERPRISEGN", QT_TRANSLATE_NOOP("ServiceNames", "企业版 G N") },
    { "ENTERPRISES", QT_TRANSLATE_NOOP("ServiceNames", "企业版 LTSC") },
    { "ENTERPRISESN", QT_TRANSLATE_NOOP("ServiceNames", "企业版 LTSC N") },
    { "IOTENTERPRISE", QT_TRANSLATE_NOOP("ServiceNames", "IoT 企业版") },
    { "IOTENTERPRISES", QT_TRANSLATE_NOOP("ServiceNames", "IoT 企业版 LTSC") },
    { "IOTENTERPRISEK", QT_TRANSLATE_NOOP("ServiceNames", "IoT 企业版 K") },
    { "SERVERRDSH", QT_TRANSLATE_NOOP("ServiceNames", "企业版多会话") },
    { "CLOUDEDITION", QT_TRANSLATE_NOOP("ServiceNames", "SE 版") },
    { "CLOUDEDITIONN", QT_TRANSLATE_NOOP("ServiceNames", "SE 版 N") },
    { "PPIPRO", QT_TRANSLATE_NOOP("ServiceNames", "协作版") },
    { "STARTER", QT_TRANSLATE_NOOP("ServiceNames", "入门版") },
    { "SERVERSTANDARD", QT_TRANSLATE_NOOP("ServiceNames", "Server 标准版") },
    { "SERVERSTANDARDCORE", QT_TRANSLATE_NOOP("ServiceNames", "Server 标准版（服务器核心）") },
    { "SERVERDATACENTER", QT_TRANSLATE_NOOP("ServiceNames", "Server 数据中心版") },
    { "SERVERDATACENTERCORE", QT_TRANSLATE_NOOP("ServiceNames", "Server 数据中心版（服务器核心）") },
    { "SERVERTURBINE", QT_TRANSLATE_NOOP("ServiceNames", "Server 数据中心版：Azure 版本") },
    { "SERVERTURBINECORE", QT_TRANSLATE_NOOP("ServiceNames", "Server 数据中心版：Azure 版本（服务器核心）") },
    { "APP", QT_TRANSLATE_NOOP("ServiceNames", "应用") },
    { "APP_MOMENT", QT_TRANSLATE_NOOP("ServiceNames", "应用（功能更新）") },
};

// N is deduced from the array, so tables of different lengths share this search and a new row
// needs no count updated.
template<std::size_t N>
QString nameFor(const CodeName (&table)[N], const QString &code, const QString &serviceName)
{
    // A linear search is enough for a few dozen rows, and the first match wins.
    for (const CodeName &entry : table) {
        // The whole code has to match, so CORE does not catch COREN and the order of the rows does
        // not matter. "Professional" finds the PROFESSIONAL row. The context passed to translate
        // must be the one the tables' QT_TRANSLATE_NOOP marks use, or no translation is found.
        if (code.compare(QLatin1String(entry.code), Qt::CaseInsensitive) == 0)
            return QCoreApplication::translate("ServiceNames", entry.name);
    }
    // A code without a row is never dropped: it shows as serviceName or, when that is empty, as
    // the code itself in the caller's spelling.
    return serviceName.isEmpty() ? code : serviceName;
}

} // namespace

// serviceName matters only for a code the table lacks; for a known code it is ignored, even when
// it differs from the table's name.
QString ServiceNames::languageName(const QString &code, const QString &serviceName)
{
    return nameFor(Languages, code, serviceName);
}

// Same fallback as languageName, over the edition table. The tables are kept apart, so a language
// code passed here finds no row and comes back as serviceName or as itself.
QString ServiceNames::editionName(const QString &code, const QString &serviceName)
{
    return nameFor(Editions, code, serviceName);
}

// Keeps the order of codes and any repeats, and gives an empty string for an empty list.
QString ServiceNames::editionsText(const QStringList &codes)
{
    QStringList names;
    // There is no service name at hand here, so an unknown edition appears by its code:
    // PROFESSIONAL and a code XYZ give "专业版、XYZ".
    for (const QString &code : codes)
        names << editionName(code, QString());
    // The separator goes through tr as well, so a translation can put its own list punctuation in
    // place of the Chinese one.
    return names.join(tr("、"));
}
