#pragma once

#include <QByteArray>
#include <QList>

// Markdown from outside, cut before the parser sees it to shapes that it parses quickly.
//
// cmark-gfm (0.29.0.gfm.6, as Debian ships it) takes far longer on some shapes than their size
// suggests: a table costs about rows × columns² (short rows are padded to the header's width and
// each cell finds its column by walking its row), every open quote or list level is walked again
// by each later line (a blank line walks them all), and an image opener left open is walked over by
// every later link of its paragraph. Past the bounds below the text stays, but as plain text:
// - a table: its source lines become a code block (inside a quote or list item its delimiter row
//   is escaped, so its lines read as a paragraph);
// - nesting: the quote or list marker past the bound is escaped, the rest of its line is text;
// - images in a stretch of lines past the image budget: "![" is escaped, so each reads as a link;
// - more than a few blank lines in a row are dropped (they change nothing outside code).
// Every check over-estimates what the parser will see, so no input gets past a bound; the price
// is that a code block holding such shapes may show an inserted backslash.
struct MarkdownBounds {
    int maxTableColumns = 100;
    qint64 maxTableCells = 20'000;        // (rows + 1) × columns of one table
    qint64 maxPageTableCells = 60'000;    // of all tables that stay tables
    int maxNestingDepth = 32;             // quotes and list items inside each other
    qint64 maxImageLinkWork = 20'000'000; // image openers × link ends, summed over the page
    int maxBlankRun = 16;
};

// Which shapes a text lost to the bounds.
struct MarkdownCuts {
    bool tables = false;
    bool nesting = false;
    bool images = false;

    bool any() const { return tables || nesting || images; }
};

// What the parser gets. Each table taken out left a line of its own, `placeholder`, that occurs
// nowhere else in the text; its `source` lines are shown as code where it ends up.
struct BoundedMarkdown {
    struct CutTable {
        QByteArray placeholder;
        QByteArray source;
    };

    QByteArray markdown;
    QList<CutTable> cutTables;
    MarkdownCuts cuts;
};

// `utf8` cut to `bounds`; with `tables` false table-like lines are left alone (no table syntax).
BoundedMarkdown boundMarkdown(const QByteArray& utf8, bool tables, const MarkdownBounds& bounds = {});
