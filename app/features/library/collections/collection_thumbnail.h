#pragma once

#include "app/features/library/collections/collection_palette.h"

#include <QImage>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

// The picture at `path` decoded straight at `size` device pixels (the reader scales while it
// decodes, so a large photo never lands whole in memory), cropped to cover it; null when it cannot
// be read. Blocking: run it on the pool.
QImage decodeCoverImage(const QString& path, QSize size);

// The small square picture of a collection: its local cover, scaled to cover the square, or else
// the palette tile with the first character of its name. A remote address is never loaded, and a
// file that cannot be read shows the tile. Without `onTap` it takes no input, so clicks reach the
// widget under it.
class CollectionThumbnail : public QWidget {
    Q_OBJECT

public:
    struct Look {
        QString collectionId = {};
        QString name = {};
        std::optional<QString> coverPath = std::nullopt;
        int size = 36;
        qreal radius = 8;
        std::function<void()> onTap = {};
        bool showCoverBadge = false;
    };

    explicit CollectionThumbnail(Look look, QWidget* parent = nullptr);

    // The table the tile is drawn from; by default the brightness of the widget's own palette.
    void setDark(bool dark);
    CollectionPalette palette() const;
    QString letter() const { return collectionLetter(look_.name); }
    // True once the cover file was decoded; the tile shows until then, and for good without one.
    bool showsCover() const { return !cover_.isNull(); }
    // While the cover file is read on the pool.
    bool decoding() const { return decoding_; }
    // Whether `path` names a cover this thumbnail loads.
    static bool isLocalCover(const std::optional<QString>& path);

    QSize sizeHint() const override { return {look_.size, look_.size}; }

Q_SIGNALS:
    void coverDecoded();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void startDecoding();
    void paintTile(class QPainter& painter, const QPainterPath& clip) const;
    void paintBadge(class QPainter& painter) const;

    Look look_;
    std::optional<bool> dark_;
    QImage cover_;
    bool decoding_ = false;
};
