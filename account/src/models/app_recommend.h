#pragma once

#include "account/src/network/json_kit.h"

#include <QString>

// One of the maker's other apps.
struct AppRecommend {
    QString name;
    // Image URL.
    QString icon;
    // Store or web page.
    QString link;
    QString desc;

    // Throws ModelFormatError when "name", "icon", "link", "desc", "id" or "packageName" is
    // present but not a text.
    static AppRecommend fromJson(const Json& object);

    bool operator==(const AppRecommend&) const = default;
};
