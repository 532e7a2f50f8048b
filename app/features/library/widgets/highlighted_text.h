#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QRectF>
#include <QString>
#include <QTextLayout>

class QPainter;

// Emphasises the occurrences of a search query in a text, case-blind, left to right, without
// overlap. Painted by list delegates (the article card of the library, search and collection
// lists), so it is a value that lays itself out, not a widget.
class HighlightedText {
public:
    static constexpr int kMaxLines = 2;

    HighlightedText(QString text, QString query, QFont font, QColor color, QColor emphasis,
                    int maxLines = kMaxLines);

    // Start and length of each emphasised stretch in the text; empty for a blank query.
    static QList<QTextLayout::FormatRange> emphasisRanges(const QString& text, const QString& query,
                                                          const QTextCharFormat& emphasis);

    // How many lines the text takes at `width`, at most maxLines.
    int lineCount(qreal width) const;
    qreal lineHeight() const;
    // Draws at most maxLines lines from the top of `box`; the last one is cut with an ellipsis.
    void paint(QPainter& painter, const QRectF& box) const;

    const QString& text() const { return text_; }

private:
    QString text_;
    QString query_;
    QFont font_;
    QColor color_;
    QColor emphasis_;
    int maxLines_;
};
