#pragma once

#include <QString>
#include <QStringList>

// Images that older versions kept in "<documents>/articles/<id>/images".
struct LegacyImageRelocation {
    QStringList articleIds; // the articles whose images moved, in listing order
    int files = 0;          // image files moved

    bool operator==(const LegacyImageRelocation&) const = default;
};

// Moves the legacy images of the articles that exist in the data directory into their current
// images folders. A file whose name is already taken there stays behind; an emptied legacy images
// folder is deleted. A failing article is logged and the others go on.
LegacyImageRelocation relocateLegacyImageDirs(const QString& dataDir, const QString& legacyRoot);
