#pragma once

#include "app/core/theme/app_theme.h"
#include "app/features/library/collections/collection.h"
#include "app/features/library/collections/collection_palette.h"

#include <QImage>
#include <QList>
#include <QTimer>
#include <QWidget>
#include <optional>

class CollectionThumbnail;

// The letter of a digest card: the first character of the trimmed name, "合" when that is empty.
QString collectionDigestLetter(const QString& name);
// The reading progress as the digest rows show it: truncated toward zero, over 100 for over 1.
QString collectionProgressPercent(double progress);
// A card marks its collection read when it has articles and every one it shows is read.
bool collectionShownAllRead(const CollectionOverview& overview);

// The colours a card is drawn in: the palette table of the brightness and the theme's roles.
struct CollectionCardLook {
    AppThemeRoles roles;
    bool dark() const { return roles.dark; }
};

// A widget driven as a phone is with a finger: a click is a tap, a press held still a long press.
class CollectionPressable : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLongPressMs = 500;

    explicit CollectionPressable(QWidget* parent = nullptr);

Q_SIGNALS:
    void tapped();
    void longPressed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QTimer hold_;
    QPoint pressedAt_;
    bool pressing_ = false;
};

// One article of a digest card: its source chip, title and reading mark.
class CollectionDigestArticleRow : public CollectionPressable {
    Q_OBJECT
public:
    CollectionDigestArticleRow(Article article, const CollectionPalette& palette,
                               const CollectionCardLook& look, QWidget* parent = nullptr);

    const Article& article() const { return article_; }
    // "已读", the percentage of a reading article, or "未读".
    QString markText() const { return mark_; }
    // How much of the ring is filled, 0 … 1; none unless the article is being read.
    std::optional<double> ringFill() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Article article_;
    CollectionPalette palette_;
    CollectionCardLook look_;
    QString source_;
    QString mark_;
};

// A card of the digest style: cover, name, description, the read and count pills, then the newest
// three articles and the line to the rest, or the note that the collection is empty.
class CollectionDigestCard : public CollectionPressable {
    Q_OBJECT
public:
    CollectionDigestCard(const CollectionOverview& overview, const CollectionCardLook& look,
                         QWidget* parent = nullptr);

    const CollectionOverview& overview() const { return overview_; }
    CollectionThumbnail* cover() const { return cover_; }
    QString letter() const { return collectionDigestLetter(overview_.collection.name); }
    bool showsReadPill() const { return readPill_ != nullptr; }
    QString countText() const;
    // "查看全部 N 篇 ›" when the collection holds more than the card shows.
    std::optional<QString> moreText() const { return more_; }
    QList<CollectionDigestArticleRow*> rows() const { return rows_; }
    bool showsEmptyNote() const { return emptyNote_ != nullptr; }

Q_SIGNALS:
    void articleTapped(const Article& article);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CollectionOverview overview_;
    CollectionCardLook look_;
    CollectionPalette palette_;
    CollectionThumbnail* cover_ = nullptr;
    QWidget* readPill_ = nullptr;
    QWidget* emptyNote_ = nullptr;
    QList<CollectionDigestArticleRow*> rows_;
    std::optional<QString> more_;
};

// The upper part of a grid card: the photo scaled to cover it, or the palette cover with the big
// faint letter and the folder mark. The photo is decoded on the pool at the size shown.
class CollectionGridCover : public QWidget {
    Q_OBJECT
public:
    CollectionGridCover(const CollectionOverview& overview, const CollectionCardLook& look,
                        QWidget* parent = nullptr);

    QString letter() const { return collectionLetter(name_); }
    bool showsPhoto() const { return !photo_.isNull(); }
    bool decoding() const { return decoding_; }

Q_SIGNALS:
    void photoDecoded();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void decode();

    QString name_;
    std::optional<QString> path_;
    CollectionPalette palette_;
    QImage photo_;
    QSize decodedFor_;
    bool decoding_ = false;
};

// A card of the grid style: the cover over a caption of the name, the count and the description.
class CollectionGridCard : public CollectionPressable {
    Q_OBJECT
public:
    // Width over height.
    static constexpr double kAspect = 0.85;

    CollectionGridCard(const CollectionOverview& overview, const CollectionCardLook& look,
                       QWidget* parent = nullptr);

    const CollectionOverview& overview() const { return overview_; }
    CollectionGridCover* cover() const { return cover_; }
    QString countText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CollectionOverview overview_;
    CollectionCardLook look_;
    CollectionGridCover* cover_ = nullptr;
};
