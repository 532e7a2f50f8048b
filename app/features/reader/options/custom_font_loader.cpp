/*
 * Hands font bytes to Qt's font database and keeps a process-wide, mutex-guarded map from each
 * preview family to the family name Qt reports. Registration fills the map, and previewFontFamily
 * is the single lookup behind the other two functions.
 */
#include "app/features/reader/options/custom_font_loader.h"

#include <QFontDatabase>
#include <QHash>
#include <QMutex>
#include <QStringList>

namespace {

struct PreviewFontRegistry {
    QMutex mutex;
    QHash<QString, QString> loadedFamilies;
};

PreviewFontRegistry& previewFontRegistry()
{
    // A function-local static is built on first use, and C++ makes that construction thread-safe.
    static PreviewFontRegistry registry;
    return registry;
}

} // namespace

bool registerPreviewFont(const QByteArray& bytes, const QString& family)
{
    const int id = QFontDatabase::addApplicationFontFromData(bytes);
    if (id < 0)
        return false;
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty())
        return false;
    // The lock is taken only after the font is parsed, so lookups never wait for parsing.
    PreviewFontRegistry& registry = previewFontRegistry();
    const QMutexLocker lock(&registry.mutex);
    // Registering a family again replaces its entry. If the file holds several families, the first
    // one counts.
    registry.loadedFamilies.insert(family, families.first());
    return true;
}

bool isPreviewRegistered(const QString& family)
{
    return previewFontFamily(family).has_value();
}

std::optional<QString> previewFontFamily(const QString& family)
{
    PreviewFontRegistry& registry = previewFontRegistry();
    const QMutexLocker lock(&registry.mutex);
    const auto found = registry.loadedFamilies.constFind(family);
    if (found == registry.loadedFamilies.constEnd())
        return std::nullopt;
    // The string is copied into the result before the lock is released.
    return *found;
}

QFont previewFont(const QString& family, QFont base)
{
    if (const std::optional<QString> loaded = previewFontFamily(family))
        base.setFamilies({*loaded});
    return base;
}
