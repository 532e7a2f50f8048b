#include "app/features/reader/page/reader_markdown_bounds.h"

#include <QByteArrayView>
#include <algorithm>
#include <cstring>
#include <vector>

// The scanner reads raw bytes: it runs over every line of texts of megabytes, in debug builds too.

namespace {

bool isSpaceOrTab(char c)
{
    return c == ' ' || c == '\t';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// One line: [begin, end) without its break; the next line starts at `next`.
struct Line {
    const char* begin;
    const char* end;
    const char* next;

    qsizetype size() const { return end - begin; }
    bool blank() const { return std::all_of(begin, end, isSpaceOrTab); }
};

// The line at `at`; a line ends at "\n", "\r\n" or "\r", as the parser reads it.
Line lineAt(const char* at, const char* textEnd)
{
    const char* end = at;
    while (end != textEnd && *end != '\n' && *end != '\r')
        ++end;
    const char* next = end;
    if (next != textEnd)
        next += *next == '\r' && next + 1 != textEnd && next[1] == '\n' ? 2 : 1;
    return {at, end, next};
}

// Whether the line from `at` on is a thematic break of `c` ("- - -", "***"), which is no list
// marker. Counted once per line, so a line of many markers stays linear.
class ThematicBreak {
public:
    explicit ThematicBreak(const Line& line)
        : line_(line)
    {}

    bool from(const char* at, char c, int seenBefore)
    {
        if (!counted_)
            count();
        const int k = c == '-' ? 0 : 1;
        return at > lastOther_[k] && total_[k] - seenBefore >= 3;
    }

private:
    void count()
    {
        counted_ = true;
        for (const char* p = line_.begin; p != line_.end; ++p) {
            for (int k = 0; k < 2; ++k) {
                if (*p == (k == 0 ? '-' : '*'))
                    ++total_[k];
                else if (!isSpaceOrTab(*p))
                    lastOther_[k] = p;
            }
        }
    }

    const Line& line_;
    bool counted_ = false;
    int total_[2] = {0, 0};
    const char* lastOther_[2] = {nullptr, nullptr};
};

// The containers a line opens or continues: quote markers, list markers and white space, read
// from its start. The depth of a marker is over-estimated as the markers before it plus half the
// white space before the first list marker (a list level needs at least two columns to go on).
struct Prefix {
    const char* contentStart = nullptr;
    // Where the marker past the nesting bound stands (its "." or ")" for an ordered one), or null.
    const char* cutAt = nullptr;
};

Prefix scanPrefix(const Line& line, int maxDepth)
{
    Prefix out;
    ThematicBreak thematic(line);
    int column = 0;
    int continuing = 0; // columns of white space that may continue earlier levels
    int markers = 0;
    int bullets[2] = {0, 0}; // "-" and "*" markers seen
    bool opened = false;     // a list marker opened a level: nothing later on the line continues one
    bool afterQuote = false; // the one optional space after ">" belongs to it
    const char* p = line.begin;
    while (p != line.end) {
        const char c = *p;
        if (isSpaceOrTab(c)) {
            int width = c == '\t' ? 4 - column % 4 : 1;
            column += width;
            if (afterQuote) {
                --width;
                afterQuote = false;
            }
            if (!opened)
                continuing += width;
            ++p;
            continue;
        }
        afterQuote = false;
        const char* markerAt = p;
        const char* next = p + 1;
        bool list = false;
        if (c == '>') {
            // a quote marker
        } else if ((c == '-' || c == '*' || c == '+') && (next == line.end || isSpaceOrTab(*next))) {
            if (c != '+' && thematic.from(p, c, bullets[c == '-' ? 0 : 1]))
                break;
            list = true;
        } else if (isDigit(c)) {
            const char* q = p;
            while (q != line.end && q - p < 9 && isDigit(*q))
                ++q;
            if (q == line.end || (*q != '.' && *q != ')') || (q + 1 != line.end && !isSpaceOrTab(q[1])))
                break;
            markerAt = q;
            next = q + 1;
            list = true;
        } else {
            break;
        }
        if (markers + 1 + continuing / 2 > maxDepth) {
            out.cutAt = markerAt;
            break;
        }
        ++markers;
        if (c == '-' || c == '*')
            ++bullets[c == '-' ? 0 : 1];
        column += static_cast<int>(next - p);
        afterQuote = c == '>';
        opened = opened || list;
        p = next;
    }
    out.contentStart = p;
    return out;
}

// A line that stands at the top level: no white space, quote or list marker before its text.
bool atTopLevel(const Line& line, int maxDepth)
{
    const Prefix prefix = scanPrefix(line, maxDepth);
    return prefix.contentStart == line.begin && !prefix.cutAt;
}

// Where a line's text starts once leading white space and ">" are passed over: the earliest point
// at which the parser may read a table's delimiter row.
const char* tableContentStart(const Line& line)
{
    const char* p = line.begin;
    while (p != line.end && (isSpaceOrTab(*p) || *p == '>'))
        ++p;
    return p;
}

// The columns of a line that may be a table's delimiter row ("| :-- | --: |"), else 0. Counts
// every stretch holding a dash, so it is never below what the parser counts.
int delimiterColumns(const char* p, const char* end)
{
    int columns = 0;
    bool cellHasDash = false;
    bool pipeOrColon = false;
    for (; p != end; ++p) {
        const char c = *p;
        if (c == '-') {
            cellHasDash = true;
        } else if (c == '|' || c == ':') {
            pipeOrColon = true;
            if (c == '|' && cellHasDash) {
                ++columns;
                cellHasDash = false;
            }
        } else if (!isSpaceOrTab(c) && c != '\v' && c != '\f') { // the table syntax's white space
            return 0;
        }
    }
    if (cellHasDash)
        ++columns;
    // Without "|" or ":" the line is a heading underline or a rule.
    return pipeOrColon ? columns : 0;
}

// A code fence: up to three spaces, then three or more "`" or "~".
bool isFence(const Line& line)
{
    const char* p = line.begin;
    while (p != line.end && p - line.begin < 3 && *p == ' ')
        ++p;
    return line.end - p >= 3 && (std::memcmp(p, "```", 3) == 0 || std::memcmp(p, "~~~", 3) == 0);
}

qint64 countOf(const Line& line, QByteArrayView what)
{
    return QByteArrayView(line.begin, line.size()).count(what);
}

// One change to the text: `length` bytes at `at` replaced by `text`.
struct Edit {
    qsizetype at;
    qsizetype length;
    QByteArray text;
};

class Bounder {
public:
    Bounder(const QByteArray& text, bool tables, const MarkdownBounds& bounds, BoundedMarkdown& out)
        : text_(text)
        , begin_(text.constData())
        , end_(text.constData() + text.size())
        , tables_(tables)
        , bounds_(bounds)
        , out_(out)
    {}

    void run()
    {
        const char* runBegin = nullptr;
        qsizetype runLines = 0;
        const char* excessBlanksFrom = nullptr;
        int blanks = 0;
        for (const char* at = begin_; at != end_;) {
            const Line line = lineAt(at, end_);
            if (line.blank()) {
                if (runBegin)
                    flushRun(runBegin, line.begin, runLines);
                runBegin = nullptr;
                runLines = 0;
                if (++blanks == bounds_.maxBlankRun + 1)
                    excessBlanksFrom = line.begin;
            } else {
                if (excessBlanksFrom)
                    edits_.push_back({offset(excessBlanksFrom), line.begin - excessBlanksFrom, {}});
                excessBlanksFrom = nullptr;
                blanks = 0;
                if (!runBegin)
                    runBegin = line.begin;
                ++runLines;
            }
            at = line.next;
        }
        if (runBegin)
            flushRun(runBegin, end_, runLines);
        if (excessBlanksFrom)
            edits_.push_back({offset(excessBlanksFrom), end_ - excessBlanksFrom, {}});
        apply();
    }

private:
    qsizetype offset(const char* at) const { return at - begin_; }

    // One stretch of `lines` lines from `from` up to the blank line at `to`: no paragraph, table or
    // list item's text spans two such stretches.
    void flushRun(const char* from, const char* to, qsizetype lines)
    {
        // Text [first, second) that leaves with a cut table; delimiter rows to break.
        std::vector<std::pair<const char*, const char*>> taken;
        std::vector<const char*> delimitersToBreak;
        if (tables_)
            findTables(from, to, lines, taken, delimitersToBreak);

        qint64 images = 0;
        qint64 linkEnds = 0;
        forEachLineOutside(from, to, taken, [&](const Line& line) {
            images += countOf(line, "![");
            linkEnds += countOf(line, "]");
        });
        bool breakImages = false;
        if (imageWork_ + images * linkEnds > bounds_.maxImageLinkWork) {
            breakImages = true;
            out_.cuts.images = true;
        } else {
            imageWork_ += images * linkEnds;
        }

        auto delimiter = delimitersToBreak.begin();
        auto table = taken.begin();
        std::vector<const char*> escapes;
        for (const char* at = from; at != to;) {
            if (table != taken.end() && at == table->first) {
                takeTable(table->first, table->second);
                at = lineAt(table->second, end_).next;
                ++table;
                continue;
            }
            const Line line = lineAt(at, end_);
            escapes.clear();
            const Prefix prefix = scanPrefix(line, bounds_.maxNestingDepth);
            if (prefix.cutAt) {
                escapes.push_back(prefix.cutAt);
                out_.cuts.nesting = true;
            }
            for (; delimiter != delimitersToBreak.end() && *delimiter <= line.end; ++delimiter) {
                // One that became the header of a table taken out later is gone with it.
                if (*delimiter >= line.begin)
                    escapes.push_back(*delimiter);
            }
            if (breakImages) {
                const QByteArrayView view(line.begin, line.size());
                for (qsizetype i = view.indexOf("!["); i >= 0; i = view.indexOf("![", i + 2))
                    escapes.push_back(line.begin + i + 1);
            }
            std::sort(escapes.begin(), escapes.end());
            escapes.erase(std::unique(escapes.begin(), escapes.end()), escapes.end());
            for (const char* escape : escapes)
                edits_.push_back({offset(escape), 0, QByteArrayLiteral("\\")});
            at = line.next;
        }
    }

    void findTables(const char* from, const char* to, qsizetype lines,
                    std::vector<std::pair<const char*, const char*>>& taken,
                    std::vector<const char*>& delimitersToBreak)
    {
        Line header = lineAt(from, end_);
        qsizetype index = 1;
        for (const char* at = header.next; at != to; ++index) {
            const Line line = lineAt(at, end_);
            const char* contentStart = tableContentStart(line);
            const int columns = delimiterColumns(contentStart, line.end);
            // Every later line of the stretch may be a row.
            const qint64 cells = qint64(columns) * qint64(lines - index);
            if (columns == 0 || (columns <= bounds_.maxTableColumns && cells <= bounds_.maxTableCells &&
                                 tableCells_ + cells <= bounds_.maxPageTableCells)) {
                tableCells_ += cells;
                header = line;
                at = line.next;
                continue;
            }
            out_.cuts.tables = true;
            if (contentStart == line.begin && atTopLevel(header, bounds_.maxNestingDepth) &&
                atTopLevel(line, bounds_.maxNestingDepth)) {
                // Up to a code fence, which no table row can be: the table may stand in code.
                Line last = line;
                while (last.next != to) {
                    const Line next = lineAt(last.next, end_);
                    if (isFence(next))
                        break;
                    last = next;
                    ++index;
                }
                taken.emplace_back(header.begin, last.end);
                if (last.next == to)
                    break;
                header = lineAt(last.next, end_); // the fence
                ++index;
                at = header.next;
                continue;
            }
            // Inside a quote or list item: no delimiter row, no table.
            delimitersToBreak.push_back(contentStart);
            header = line;
            at = line.next;
        }
    }

    template <typename Visit>
    void forEachLineOutside(const char* from, const char* to,
                            const std::vector<std::pair<const char*, const char*>>& taken, Visit visit) const
    {
        auto table = taken.begin();
        for (const char* at = from; at != to;) {
            if (table != taken.end() && at == table->first) {
                at = lineAt(table->second, end_).next;
                ++table;
                continue;
            }
            const Line line = lineAt(at, end_);
            visit(line);
            at = line.next;
        }
    }

    // The text from `from` to `to` leaves; a placeholder line, a paragraph of its own whatever
    // came before, stands in its place.
    void takeTable(const char* from, const char* to)
    {
        const QByteArray placeholder = placeholderFor(out_.cutTables.size());
        out_.cutTables.append({placeholder, QByteArray(from, to - from)});
        edits_.push_back({offset(from), to - from, '\n' + placeholder + '\n'});
    }

    // "lumoraplain", more "q" than follow that word anywhere in the text, "t", the index and "e":
    // a line that occurs nowhere else.
    QByteArray placeholderFor(qsizetype index)
    {
        if (placeholderBase_.isEmpty()) {
            const QByteArrayView word("lumoraplain");
            qsizetype longest = 0;
            for (qsizetype at = text_.indexOf(word); at >= 0; at = text_.indexOf(word, at + word.size())) {
                qsizetype q = at + word.size();
                while (q < text_.size() && text_.at(q) == 'q')
                    ++q;
                longest = std::max(longest, q - at - word.size());
            }
            placeholderBase_ = word.toByteArray() + QByteArray(longest + 1, 'q') + 't';
        }
        return placeholderBase_ + QByteArray::number(index) + 'e';
    }

    void apply()
    {
        QByteArray& result = out_.markdown;
        if (edits_.empty()) {
            result = text_;
            return;
        }
        result.reserve(text_.size() + qsizetype(edits_.size()));
        qsizetype copied = 0;
        for (const Edit& edit : edits_) {
            result.append(begin_ + copied, edit.at - copied);
            result.append(edit.text);
            copied = edit.at + edit.length;
        }
        result.append(begin_ + copied, text_.size() - copied);
    }

    const QByteArray& text_;
    const char* begin_;
    const char* end_;
    bool tables_;
    const MarkdownBounds& bounds_;
    BoundedMarkdown& out_;
    std::vector<Edit> edits_;
    qint64 tableCells_ = 0;
    qint64 imageWork_ = 0;
    QByteArray placeholderBase_;
};

} // namespace

BoundedMarkdown boundMarkdown(const QByteArray& utf8, bool tables, const MarkdownBounds& bounds)
{
    BoundedMarkdown out;
    Bounder(utf8, tables, bounds, out).run();
    return out;
}
