#pragma once

#include "account/src/ui/vask_sheet_host.h"
#include "app/core/theme/app_theme.h"
#include "app/features/library/collections/collection.h"

#include <QAbstractButton>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QList>
#include <QScrollArea>
#include <QStringList>
#include <functional>
#include <optional>

class CollectionStore;
class QLabel;

struct CollectionCoverSheetServices {
    CollectionStore* collections = nullptr;
    // The theme the sheet is drawn in; the sheet kit's colours when none.
    std::optional<AppTheme> theme = std::nullopt;
};

// What the sheet was closed with: no path is the automatic cover, CollectionCoverCodec::kNoCover
// the palette, else one of the collection's pictures.
struct CollectionCoverChoice {
    std::optional<QString> path;
};

// The one cover picker of a collection, for its page and for the collections list: reads the
// collection's pictures and its stored choice, opens the sheet "设置合集封面" over `context`'s
// window and stores what the user picks through setCollectionCoverPreference, then runs
// `onChanged`. Completes when that is done or the sheet was closed without a choice. Failures
// show nothing: they go to the log and the old choice stays.
[[nodiscard]] QCoro::Task<> showCollectionCoverSheet(QWidget* context, Collection collection,
                                                     std::function<void()> onChanged,
                                                     CollectionCoverSheetServices services);

// One of the two cover modes: icon, title over subtitle, and the check circle at the end.
class CollectionCoverOptionRow : public QAbstractButton {
    Q_OBJECT

public:
    CollectionCoverOptionRow(const QPixmap& icon, const QString& title, const QString& subtitle,
                             bool selected, const VaskStyle& style, QWidget* parent = nullptr);

    bool selected() const { return selected_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool selected_;
    VaskStyle style_;
};

// One picture of the collection, 1.25 times as wide as tall. The picture is decoded on the pool at
// the tile's size once the tile has one; one that cannot be read shows the broken-image mark.
class CollectionCoverTile : public QAbstractButton {
    Q_OBJECT

public:
    enum class Picture { decoding, shown, broken };

    CollectionCoverTile(QString path, bool selected, const VaskStyle& style, QWidget* parent = nullptr);

    const QString& path() const { return path_; }
    bool selected() const { return selected_; }
    Picture picture() const { return picture_; }
    // In device pixels; empty until decoded.
    QSize pictureSize() const { return image_.size(); }

Q_SIGNALS:
    void pictureSettled();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void startDecoding();

    QString path_;
    bool selected_;
    VaskStyle style_;
    Picture picture_ = Picture::decoding;
    bool decodeStarted_ = false;
    QImage image_;
};

// The tiles, three to a row and 8 apart, in a box at most 240 high that scrolls inside itself, so
// that the two modes above stay in view however many pictures the collection has.
class CollectionCoverGrid : public QScrollArea {
    Q_OBJECT

public:
    static constexpr int kColumns = 3;
    static constexpr int kSpacing = 8;
    static constexpr int kMaxHeight = 240;
    static constexpr double kTileAspect = 1.25;

    explicit CollectionCoverGrid(QList<CollectionCoverTile*> tiles, QWidget* parent = nullptr);

    const QList<CollectionCoverTile*>& tiles() const { return tiles_; }
    // The height all rows take at `width`.
    static int contentHeight(int count, int width);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeTiles();

    QList<CollectionCoverTile*> tiles_;
    QWidget* content_;
};

// The sheet itself; it closes with a CollectionCoverChoice when something is picked.
class CollectionCoverSheet : public VaskSheetHost {
    Q_OBJECT

public:
    CollectionCoverSheet(QWidget* host, const QStringList& candidates, const std::optional<QString>& stored,
                         VaskStyle style);

    CollectionCoverOptionRow* automaticRow() const { return automatic_; }
    CollectionCoverOptionRow* paletteRow() const { return palette_; }
    QLabel* caption() const { return caption_; }
    // Null without pictures.
    CollectionCoverGrid* grid() const { return grid_; }
    QList<CollectionCoverTile*> tiles() const;

    void choose(std::optional<QString> path);

private:
    QWidget* buildBody(const QStringList& candidates, const std::optional<QString>& stored);

    CollectionCoverOptionRow* automatic_ = nullptr;
    CollectionCoverOptionRow* palette_ = nullptr;
    QLabel* caption_ = nullptr;
    CollectionCoverGrid* grid_ = nullptr;
};
