/*
 * Turns a changelog's JSON into plain structs and those into text for sharing. fromJson reads text
 * through textOf and lists through listOf, so absent and null keys count alike: text falls back, a
 * list is empty. A list of the wrong type throws and ends the whole read, while a single entry
 * that is not an object is skipped.
 */
#include "account/src/services/changelog.h"

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

QString textOf(const Json& object, const char* key, const QString& fallback = {})
{
    const Json* value = jsonField(object, key);
    return value != nullptr && !value->is_null() ? jsonText(*value) : fallback;
}

// The list under `key`; empty when absent, and not readable when anything else.
Json listOf(const Json& object, const char* key)
{
    const Json* value = jsonField(object, key);
    if (value == nullptr || value->is_null())
        return Json::array();
    if (!value->is_array())
        throw std::invalid_argument(std::string("\"") + key + "\" is not a list");
    // Returned as a copy, so the loops in fromJson iterate over a temporary that lives as long as
    // the loop.
    return *value;
}

} // namespace

Changelog Changelog::fromJson(const Json& object)
{
    Changelog changelog;
    changelog.version = textOf(object, "version");
    changelog.date = textOf(object, "date");
    for (const Json& entry : listOf(object, "changes")) {
        if (!entry.is_object())
            continue;
        ChangeSection section;
        section.type = textOf(entry, "type", u"other"_s);
        section.title = textOf(entry, "title");
        for (const Json& item : listOf(entry, "items"))
            section.items.append(jsonText(item));
        changelog.changes.append(std::move(section));
    }
    return changelog;
}

QString Changelog::toShareText(const QString& productName, const std::optional<QString>& downloadUrl) const
{
    QString text = u"【"_s + productName + u" v"_s + version + u" 更新日志】"_s + date;
    // A section "New" holding "a" adds a blank line, "· New" and "- a" below the title line. A
    // section without items still shows its title.
    for (const ChangeSection& section : changes) {
        text += u"\n\n· "_s + section.title;
        for (const QString& item : section.items)
            text += u"\n- "_s + item;
    }
    if (changes.isEmpty())
        text += u"\n\n- 本次更新包含稳定性与体验优化"_s;
    if (downloadUrl && !downloadUrl->isEmpty())
        text += u"\n\n下载地址："_s + *downloadUrl;
    return text;
}
