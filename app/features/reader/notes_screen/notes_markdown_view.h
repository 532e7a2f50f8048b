#pragma once

#include <QColor>
#include <QHash>
#include <QWidget>

class InertTextDocument;

// A thought or an article note as Markdown, rendered the reader's safe way and only shown (not
// selectable, links not followed, nothing loaded). Clicks fall through to the card below.
class NotesMarkdownView final : public QWidget {
public:
    struct Look {
        QColor ink;
        QColor accent;
        // Body text size and alpha: the article style 14.5 at 92 %, the bubble style 12.5 at 85 %.
        double bodyPixels = 14.5;
        double bodyAlpha = 0.92;
    };

    NotesMarkdownView(const QString& markdown, const Look& look, QWidget* parent = nullptr);

    QString plainText() const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Lays the text out at `width` unless it already is: every change of width lays the whole
    // document out again, and layouts ask for the height many times over.
    void layOutAt(int width) const;

    InertTextDocument* document_;
    mutable int laidOutWidth_ = -1;
    mutable QHash<int, int> heights_;
};
