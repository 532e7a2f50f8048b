#include "app/features/reader/reader_markdown_bounds.h"

#include <QByteArrayView>
#include <algorithm>
#include <vector>

namespace {

bool isSpaceOrTab(char c)
{
    return c == ' ' || c == '\t';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isBlank(QByteArrayView line)
{
    return std::all_of(line.begin(), line.end(), isSpaceOrTab);
}

// The end of the line at `begin` (before its break) and where the next line starts; a line ends at
// "\n", "\r\n" or "\r", as the parser reads it.
std::pair<qsizetype, qsizetype> lineAt(QByteArrayView text, qsizetype begin)
{
    qsizetype end = begin;
    while (end < text.size() && text[end] != '\n' && text[end] != '\r')
        ++end;
    qsizetype next = end;
    if (next < text.size())
        next += text[next] == '\r' && next + 1 < text.size() && text[next + 1] == '\n' ? 2 : 1;
    return {end, next};
}

// Whether the line from `from` on is a thematic break of `c` ("- - -", "***"), which is no list
// marker. Counted once per line, so a line of many markers stays linear.
class ThematicBreak {
public:
    explicit ThematicBreak(QByteArrayView line)
        : line_(line)
    {}

    bool from(qsizetype at, char c, int seenBefore)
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
        for (qsizetype i = 0; i < line_.size(); ++i) {
            const char c = line_[i];
            for (int k = 0; k < 2; ++k) {
                const char mark = k == 0 ? '-' : '*';
                if (c == mark)
                    ++total_[k];
                else if (!isSpaceOrTab(c))
                    lastOther_[k] = i;
            }
        }
    }

    QByteArrayView line_;
    bool counted_ = false;
    int total_[2] = {0, 0};
    qsizetype lastOther_[2] = {-1, -1};
};

// The containers a line opens or continues: quote markers, list markers and white space, read
// from its start. The depth of a marker is over-estimated as the markers before it plus half the
// white space before the first list marker (a list level needs at least two columns to go on).
struct Prefix {
    qsizetype contentStart = 0;
    // Where the marker past the nesting bound stands (its "." or ")" for an ordered one), or -1.
    qsizetype cutAt = -1;
};

Prefix scanPrefix(QByteArrayView line, int maxDepth)
{
    Prefix out;
    ThematicBreak thematic(line);
    int column = 0;
    int continuing = 0; // columns of white space that may continue earlier levels
    int markers = 0;
    int bullets[2] = {0, 0}; // "-" and "*" markers seen
    bool opened = false;     // a list marker opened a level: nothing later on the line continues one
    bool afterQuote = false; // the one optional space after ">" belongs to it
    qsizetype i = 0;
    const qsizetype n = line.size();
    while (i < n) {
        const char c = line[i];
        if (isSpaceOrTab(c)) {
            int width = c == '\t' ? 4 - column % 4 : 1;
            column += width;
            if (afterQuote) {
                --width;
                afterQuote = false;
            }
            if (!opened)
                continuing += width;
            ++i;
            continue;
        }
        afterQuote = false;
        qsizetype markerAt = i;
        qsizetype next = i + 1;
        bool list = false;
        if (c == '>') {
            // a quote marker
        } else if ((c == '-' || c == '*' || c == '+') && (next == n || isSpaceOrTab(line[next]))) {
            if (c != '+' && thematic.from(i, c, bullets[c == '-' ? 0 : 1]))
                break;
            list = true;
        } else if (isDigit(c)) {
            qsizetype j = i;
            while (j < n && j - i < 9 && isDigit(line[j]))
                ++j;
            if (j == n || (line[j] != '.' && line[j] != ')') || (j + 1 < n && !isSpaceOrTab(line[j + 1])))
                break;
            markerAt = j;
            next = j + 1;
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
        column += static_cast<int>(next - i);
        afterQuote = c == '>';
        opened = opened || list;
        i = next;
    }
    out.contentStart = i;
    return out;
}

// Where a line's text starts once leading white space and ">" are passed over: the earliest point
// at which the parser may read a table's delimiter row.
qsizetype tableContentStart(QByteArrayView line)
{
    qsizetype i = 0;
    while (i < line.size() && (isSpaceOrTab(line[i]) || line[i] == '>'))
        ++i;
    return i;
}

// The columns of a line that may be a table's delimiter row ("| :-- | --: |"), else 0. Counts
// every stretch holding a dash, so it is never below what the parser counts.
int delimiterColumns(QByteArrayView content)
{
    int columns = 0;
    bool cellHasDash = false;
    bool pipeOrColon = false;
    for (const char c : content) {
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
bool isFence(QByteArrayView line)
{
    qsizetype i = 0;
    while (i < line.size() && i < 3 && line[i] == ' ')
        ++i;
    const QByteArrayView rest = line.sliced(i);
    return rest.startsWith("```") || rest.startsWith("~~~");
}

struct Span {
    qsizetype begin;
    qsizetype end;
};

// One change to the text: `length` bytes at `at` replaced by `text`.
struct Edit {
    qsizetype at;
    qsizetype length;
    QByteArray text;
};

class Bounder {
public:
    Bounder(QByteArrayView text, bool tables, const MarkdownBounds& bounds, BoundedMarkdown& out)
        : text_(text)
        , tables_(tables)
        , bounds_(bounds)
        , out_(out)
    {}

    void run()
    {
        qsizetype excessBlanksFrom = -1;
        int blanks = 0;
        for (qsizetype pos = 0; pos < text_.size();) {
            const auto [end, next] = lineAt(text_, pos);
            if (isBlank(text_.sliced(pos, end - pos))) {
                flushRun();
                if (++blanks == bounds_.maxBlankRun + 1)
                    excessBlanksFrom = pos;
            } else {
                if (excessBlanksFrom >= 0)
                    edits_.push_back({excessBlanksFrom, pos - excessBlanksFrom, {}});
                excessBlanksFrom = -1;
                blanks = 0;
                run_.push_back({pos, end});
            }
            pos = next;
        }
        flushRun();
        if (excessBlanksFrom >= 0)
            edits_.push_back({excessBlanksFrom, text_.size() - excessBlanksFrom, {}});
        apply();
    }

private:
    QByteArrayView lineOf(const Span& span) const { return text_.sliced(span.begin, span.end - span.begin); }

    // A line that stands at the top level: no white space, quote or list marker before its text.
    bool atTopLevel(const Span& span) const
    {
        const Prefix prefix = scanPrefix(lineOf(span), bounds_.maxNestingDepth);
        return prefix.contentStart == 0 && prefix.cutAt < 0;
    }

    // One stretch of lines between blank lines: no paragraph, table or list item's text spans two.
    void flushRun()
    {
        if (run_.empty())
            return;
        // Lines [first, second) that leave with a cut table.
        std::vector<std::pair<std::size_t, std::size_t>> taken;
        std::vector<qsizetype> delimitersToBreak;
        for (std::size_t j = 1; tables_ && j < run_.size(); ++j) {
            const QByteArrayView line = lineOf(run_[j]);
            const qsizetype contentStart = tableContentStart(line);
            const int columns = delimiterColumns(line.sliced(contentStart));
            if (columns == 0)
                continue;
            // Every later line of the stretch may be a row.
            const qint64 cells = qint64(columns) * qint64(run_.size() - j);
            if (columns <= bounds_.maxTableColumns && cells <= bounds_.maxTableCells &&
                tableCells_ + cells <= bounds_.maxPageTableCells) {
                tableCells_ += cells;
                continue;
            }
            out_.cuts.tables = true;
            if (contentStart == 0 && atTopLevel(run_[j - 1]) && atTopLevel(run_[j])) {
                // Up to a code fence, which no table row can be: the table may stand in code.
                std::size_t end = j + 1;
                while (end < run_.size() && !isFence(lineOf(run_[end])))
                    ++end;
                taken.emplace_back(j - 1, end);
                j = end;
                continue;
            }
            // Inside a quote or list item: no delimiter row, no table.
            delimitersToBreak.push_back(run_[j].begin + contentStart);
        }

        qint64 images = 0;
        qint64 linkEnds = 0;
        auto skipping = taken.begin();
        for (std::size_t i = 0; i < run_.size(); ++i) {
            if (skipping != taken.end() && i == skipping->first) {
                i = skipping->second - 1;
                ++skipping;
                continue;
            }
            const QByteArrayView line = lineOf(run_[i]);
            images += line.count("![");
            linkEnds += line.count(']');
        }
        bool breakImages = false;
        if (imageWork_ + images * linkEnds > bounds_.maxImageLinkWork) {
            breakImages = true;
            out_.cuts.images = true;
        } else {
            imageWork_ += images * linkEnds;
        }

        std::vector<qsizetype> escapes;
        auto delimiter = delimitersToBreak.begin();
        auto range = taken.begin();
        for (std::size_t i = 0; i < run_.size(); ++i) {
            if (range != taken.end() && i == range->first) {
                takeTable(run_[range->first].begin, run_[range->second - 1].end);
                i = range->second - 1;
                ++range;
                continue;
            }
            const Span& span = run_[i];
            const QByteArrayView line = lineOf(span);
            escapes.clear();
            const Prefix prefix = scanPrefix(line, bounds_.maxNestingDepth);
            if (prefix.cutAt >= 0) {
                escapes.push_back(span.begin + prefix.cutAt);
                out_.cuts.nesting = true;
            }
            for (; delimiter != delimitersToBreak.end() && *delimiter <= span.end; ++delimiter)
                escapes.push_back(*delimiter);
            if (breakImages) {
                for (qsizetype at = line.indexOf("!["); at >= 0; at = line.indexOf("![", at + 2))
                    escapes.push_back(span.begin + at + 1);
            }
            std::sort(escapes.begin(), escapes.end());
            escapes.erase(std::unique(escapes.begin(), escapes.end()), escapes.end());
            for (const qsizetype at : escapes)
                edits_.push_back({at, 0, QByteArrayLiteral("\\")});
        }
        run_.clear();
    }

    // The text from `from` to `to` leaves; a placeholder line, a paragraph of its own whatever
    // came before, stands in its place.
    void takeTable(qsizetype from, qsizetype to)
    {
        const QByteArray placeholder = placeholderFor(out_.cutTables.size());
        out_.cutTables.append({placeholder, text_.sliced(from, to - from).toByteArray()});
        edits_.push_back({from, to - from, '\n' + placeholder + '\n'});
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
                while (q < text_.size() && text_[q] == 'q')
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
            result = text_.toByteArray();
            return;
        }
        result.reserve(text_.size() + qsizetype(edits_.size()));
        qsizetype copied = 0;
        for (const Edit& edit : edits_) {
            result.append(text_.sliced(copied, edit.at - copied));
            result.append(edit.text);
            copied = edit.at + edit.length;
        }
        result.append(text_.sliced(copied));
    }

    QByteArrayView text_;
    bool tables_;
    const MarkdownBounds& bounds_;
    BoundedMarkdown& out_;
    std::vector<Span> run_;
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
