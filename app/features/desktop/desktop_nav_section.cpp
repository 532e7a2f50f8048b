/*
 * Maps a section kind to its log name and its list heading, and builds the section values, which
 * carry a kind and, for a collection, an id. The fixed sections are shared constants, while a
 * collection section is made for its id by the factory. The answer of isLibraryView decides
 * whether the article filter lists anything for a section.
 */
#include "app/features/desktop/desktop_nav_section.h"

using namespace Qt::StringLiterals;

QString desktopNavKindWireName(DesktopNavKind kind)
{
    switch (kind) {
    case DesktopNavKind::All:
        return u"all"_s;
    case DesktopNavKind::Unread:
        return u"unread"_s;
    case DesktopNavKind::Starred:
        return u"starred"_s;
    case DesktopNavKind::Recent:
        return u"recent"_s;
    case DesktopNavKind::Collection:
        return u"collection"_s;
    case DesktopNavKind::Thoughts:
        return u"thoughts"_s;
    case DesktopNavKind::Stats:
        return u"stats"_s;
    case DesktopNavKind::RecycleBin:
        return u"recycleBin"_s;
    }
    // Reached only by a value outside the enumeration; the switch has no default, so a compiler
    // can warn when a new kind is left out.
    return u"all"_s;
}

// The constructor is not constexpr, so a static object in another source file must not read these
// in its own initialiser: the order between files is not fixed.
const DesktopNavSection DesktopNavSection::all{DesktopNavKind::All};
const DesktopNavSection DesktopNavSection::unread{DesktopNavKind::Unread};
const DesktopNavSection DesktopNavSection::starred{DesktopNavKind::Starred};
const DesktopNavSection DesktopNavSection::recent{DesktopNavKind::Recent};
const DesktopNavSection DesktopNavSection::thoughts{DesktopNavKind::Thoughts};
const DesktopNavSection DesktopNavSection::stats{DesktopNavKind::Stats};
const DesktopNavSection DesktopNavSection::recycleBin{DesktopNavKind::RecycleBin};

DesktopNavSection DesktopNavSection::collection(const QString& collectionId)
{
    return DesktopNavSection(DesktopNavKind::Collection, collectionId);
}

// An id passed with Stats is dropped, so such a section still equals DesktopNavSection::stats.
DesktopNavSection::DesktopNavSection(DesktopNavKind kind, std::optional<QString> collectionId)
    : kind_(kind)
    // Only a collection section carries an id, so equality never depends on a stray one.
    , collectionId_(kind == DesktopNavKind::Collection ? std::move(collectionId) : std::nullopt)
{}

bool DesktopNavSection::isLibraryView() const
{
    switch (kind_) {
    case DesktopNavKind::All:
    case DesktopNavKind::Unread:
    case DesktopNavKind::Starred:
    case DesktopNavKind::Recent:
    case DesktopNavKind::Collection:
        return true;
    case DesktopNavKind::Thoughts:
    case DesktopNavKind::Stats:
    case DesktopNavKind::RecycleBin:
        break;
    }
    return false;
}

QString DesktopNavSection::label(const std::optional<QString>& collectionName) const
{
    switch (kind_) {
    case DesktopNavKind::All:
        return u"全部文章"_s;
    case DesktopNavKind::Unread:
        return u"未读"_s;
    case DesktopNavKind::Starred:
        return u"标星"_s;
    case DesktopNavKind::Recent:
        return u"最近阅读"_s;
    case DesktopNavKind::Collection: {
        // A name of blanks counts as none and gives the generic heading; " Go " gives "Go".
        const QString name = collectionName ? collectionName->trimmed() : QString();
        return name.isEmpty() ? u"合集"_s : name;
    }
    case DesktopNavKind::Thoughts:
        return u"我的思考"_s;
    case DesktopNavKind::Stats:
        return u"阅读成长"_s;
    case DesktopNavKind::RecycleBin:
        return u"回收站"_s;
    }
    return u"全部文章"_s;
}
