#pragma once

#include <QList>
#include <QString>
#include <QStringView>

// One block of an article's Markdown: the unit of translation.
struct MarkdownBlock {
    // The block's source lines joined with "\n", exactly as they stood (a carriage return at a
    // line's end stays part of that line).
    QString text;
    // False for code fences, thematic breaks, raw HTML and image-only blocks, which are copied
    // unchanged into the Chinese text.
    bool translatable = false;

    friend bool operator==(const MarkdownBlock& a, const MarkdownBlock& b) = default;
};

// Cuts Markdown into blocks at blank lines. A fence (a line beginning with "```" after leading
// white space) keeps everything up to its closing fence in one block, blank lines included; an
// opening fence does not end the paragraph just before it. Blocks are never empty and never begin
// or end with a blank line.
class MarkdownBlockSplitter {
public:
    static QList<MarkdownBlock> split(QStringView markdown);

private:
    static bool isTranslatable(const QList<QStringView>& lines);
};
