/*
 * Keeps a keyed image index in insertion order and classifies file names by extension. The index
 * holds its entries in a list and maps each key to a list position, which stays valid because
 * entries are only appended or replaced in place.
 */
#include "app/features/export/batch_import/import_items.h"

#include <QStringList>

using namespace Qt::StringLiterals;

void ImageIndex::insert(const QString& key, const ImportFileItem& image)
{
    const auto at = positions_.constFind(key);
    if (at != positions_.cend()) {
        entries_[*at].second = image;
        return;
    }
    positions_.insert(key, entries_.size());
    entries_.append({key, image});
}

const ImportFileItem* ImageIndex::find(const QString& key) const
{
    const auto at = positions_.constFind(key);
    // The pointer refers into the list, so inserting a new key can leave it dangling.
    return at == positions_.cend() ? nullptr : &entries_[*at].second;
}

bool isMarkdownExtension(const QString& extension)
{
    return extension == u"md"_s || extension == u"markdown"_s || extension == u"txt"_s;
}

bool isImageExtension(const QString& extension)
{
    static const QStringList images = {u"jpg"_s,  u"jpeg"_s, u"png"_s, u"gif"_s,
                                       u"webp"_s, u"bmp"_s,  u"svg"_s};
    return images.contains(extension);
}

QString importFileExtension(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0 || dot == name.size() - 1)
        return {};
    return name.sliced(dot + 1).toLower();
}
