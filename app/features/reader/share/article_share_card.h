#pragma once

#include "app/features/library/article.h"
#include "app/features/library/article_note.h"
#include "app/features/library/highlight.h"
#include "app/features/reader/share/share_card_theme.h"

#include <QByteArray>
#include <QList>
#include <QRectF>
#include <QStringList>
#include <functional>
#include <vector>

class QPainter;

// What a share card shows: the article's header, then its highlights with their thoughts (the
// digest) or its text as paragraphs, optionally the notes on the whole article, and the footer.
struct ArticleShareCard {
    static constexpr int kWidth = 360;
    // A digest without highlights shows at most this many paragraphs.
    static constexpr int kDigestParagraphLimit = 5;

    Article article;
    QString markdown;
    QList<Highlight> highlights;
    QList<ArticleNote> articleNotes;
    bool includeNotes = true;
    bool isDigest = true;
    ShareCardTheme theme = ShareCardTheme::paperWhite;
};

// The paragraphs of a card's text: pieces between blank lines (two or more newlines in a row),
// each without its leading Markdown marks ("#", "*", ">", "-" and blanks) and trimmed; empty
// pieces and pieces that begin with an image are left out. Single line breaks stay.
QStringList extractShareParagraphs(const QString& markdown);

// A card laid out at its width of 360 and as tall as its content. Laying out and painting use
// only QImage-safe parts, so a card can be made on any thread.
class ShareCardLayout {
public:
    explicit ShareCardLayout(const ArticleShareCard& card);

    qreal height() const { return height_; }
    // The texts the card shows, top to bottom.
    const QStringList& texts() const { return texts_; }
    // Paints what meets `exposed` (the whole card when it is null) with the card's top left at 0, 0.
    void paint(QPainter& painter, const QRectF& exposed = {}) const;

private:
    friend class ShareCardBuilder;
    struct Piece {
        QRectF bounds;
        std::function<void(QPainter&)> draw;
    };
    std::vector<Piece> pieces_;
    QStringList texts_;
    qreal height_ = 0;
};

// The whole card painted at `pixelRatio` (2.5 makes it 900 pixels wide), encoded as PNG; empty
// when no image could be made. Safe off the UI thread.
QByteArray renderShareCardPng(const ArticleShareCard& card, qreal pixelRatio = 2.5);
