#pragma once

#include "account/src/network/json_kit.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// One section of a version's changes; "feature", "improvement" and "fix" have colours of their
// own, any other type is shown as other.
struct ChangeSection {
    QString type;
    QString title;
    QStringList items;

    bool operator==(const ChangeSection&) const = default;
};

// The changes of one version as the app bundle carries them.
struct Changelog {
    QString version;
    // Shown as written.
    QString date;
    QList<ChangeSection> changes;

    // Reads a changelog file's object. Throws std::invalid_argument when "changes" or a section's
    // "items" is present but not a list.
    static Changelog fromJson(const Json& object);

    // The text to copy or share, titled with `productName`; the download line only with an
    // address.
    QString toShareText(const QString& productName,
                        const std::optional<QString>& downloadUrl = std::nullopt) const;

    bool operator==(const Changelog&) const = default;
};
