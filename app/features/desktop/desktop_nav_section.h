#pragma once

#include <QString>
#include <optional>

// The kinds of section of the desktop workspace; the wire names are written to the log.
enum class DesktopNavKind { All, Unread, Starred, Recent, Collection, Thoughts, Stats, RecycleBin };

QString desktopNavKindWireName(DesktopNavKind kind);

// One navigation section: a view of the library or one of the screens that are not article lists.
class DesktopNavSection {
public:
    static const DesktopNavSection all;
    static const DesktopNavSection unread;
    static const DesktopNavSection starred;
    static const DesktopNavSection recent;
    static const DesktopNavSection thoughts;
    static const DesktopNavSection stats;
    static const DesktopNavSection recycleBin;
    static DesktopNavSection collection(const QString& collectionId);

    explicit DesktopNavSection(DesktopNavKind kind = DesktopNavKind::All,
                               std::optional<QString> collectionId = std::nullopt);

    DesktopNavKind kind() const { return kind_; }
    const std::optional<QString>& collectionId() const { return collectionId_; }

    // Views that show the article list pane and the reader.
    bool isLibraryView() const;
    // The list pane's heading; `collectionName` is the current collection's name, if any.
    QString label(const std::optional<QString>& collectionName = std::nullopt) const;

    bool operator==(const DesktopNavSection&) const = default;

private:
    DesktopNavKind kind_;
    std::optional<QString> collectionId_;
};
