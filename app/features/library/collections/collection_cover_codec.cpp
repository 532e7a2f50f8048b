/*
 * Names the preference that holds a collection's cover and reduces cover paths to a form that does
 * not depend on the installation.
 */
#include "app/features/library/collections/collection_cover_codec.h"

#include <QStringList>

using namespace Qt::StringLiterals;

QString CollectionCoverCodec::prefKey(const QString& collectionId)
{
    return u"collection.cover."_s + collectionId;
}

std::optional<QString> CollectionCoverCodec::toPortable(const std::optional<QString>& value)
{
    if (!value || value->isEmpty())
        return std::nullopt;
    if (*value == kNoCover)
        return kNoCover;
    QString text = *value;
    text.replace(u'\\', u'/');
    static const QString marker = u"/articles/"_s;
    // The last marker counts: "C:\data\articles\a1\images\x.png" becomes "a1/images/x.png". A path
    // that ends in the marker has an empty tail and is kept whole.
    const qsizetype at = text.lastIndexOf(marker);
    if (at >= 0) {
        const QString tail = text.mid(at + marker.size());
        if (!tail.isEmpty())
            text = tail;
    }
    if (!text.startsWith(u'/') && hasParentSegment(text))
        return std::nullopt;
    return text;
}

bool CollectionCoverCodec::hasParentSegment(const QString& path)
{
    const QStringList segments = path.split(u'/');
    return segments.contains(u".."_s);
}
