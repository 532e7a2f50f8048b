#include "app/features/export/batch_import/image_refs.h"

#include <QStringView>
#include <algorithm>
#include <iterator>
#include <optional>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// The patterns' `\s` (no Unicode properties): the six ASCII blanks only.
bool isPatternBlank(QChar c)
{
    const char16_t u = c.unicode();
    return u == u' ' || (u >= u'\t' && u <= u'\r');
}

// The patterns' `\w`, which `\b` looks at: ASCII letters, digits and "_".
bool isPatternWordChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_';
}

// One ASCII letter of the html pattern, letter case ignored the way the pattern ignores it: "s"
// also stands for the long s (U+017F), its third case form.
bool isCaselessLetter(QChar c, char16_t lower)
{
    const char16_t u = c.unicode();
    if (u == lower || u == lower - (u'a' - u'A'))
        return true;
    return lower == u's' && u == 0x017F;
}

// The first position at or after `from` where `hit(position)` holds, or the text's size. Each
// place in a pattern asks its own finder with positions that never go back, so the text behind
// the last answer is never read twice: that keeps every pass linear.
template <typename Hit>
class ForwardFinder {
public:
    ForwardFinder(qsizetype size, Hit hit)
        : size_(size)
        , hit_(std::move(hit))
    {}

    qsizetype next(qsizetype from)
    {
        if (from >= askedFrom_ && from <= answer_)
            return answer_;
        qsizetype at = from;
        while (at < size_ && !hit_(at))
            ++at;
        askedFrom_ = from;
        answer_ = at;
        return at;
    }

private:
    qsizetype size_;
    Hit hit_;
    qsizetype askedFrom_ = 0;
    qsizetype answer_ = -1;
};

template <typename Hit>
ForwardFinder<Hit> finder(QStringView text, Hit hit)
{
    return ForwardFinder<Hit>(text.size(), std::move(hit));
}

auto charFinder(QStringView text, char16_t wanted)
{
    return finder(text, [text, wanted](qsizetype at) { return text[at].unicode() == wanted; });
}

auto nonBlankFinder(QStringView text)
{
    return finder(text, [text](qsizetype at) { return !isPatternBlank(text[at]); });
}

struct PatternMatch {
    qsizetype start = 0;
    qsizetype end = 0;
    qsizetype targetStart = 0;
    qsizetype targetEnd = 0;
};

// !\[[^\]]*\]\(\s*([^)\s]+)(?:\s+"[^"]*")?\s*\)
QList<PatternMatch> markdownMatches(QStringView text)
{
    const qsizetype n = text.size();
    auto closingBracket = charFinder(text, u']');
    auto targetStart = nonBlankFinder(text);
    auto targetEnd =
        finder(text, [text](qsizetype at) { return text[at] == u')' || isPatternBlank(text[at]); });
    auto afterTarget = nonBlankFinder(text);
    auto titleEnd = charFinder(text, u'"');
    auto afterTitle = nonBlankFinder(text);
    QList<PatternMatch> found;
    qsizetype p = text.indexOf(u"![");
    while (p >= 0) {
        std::optional<PatternMatch> match;
        const qsizetype bracket = closingBracket.next(p + 2);
        if (bracket + 1 < n && text[bracket + 1] == u'(') {
            const qsizetype start = targetStart.next(bracket + 2);
            const qsizetype end = targetEnd.next(start);
            if (end > start) {
                // The destination's run can only end at a blank, a ")" or the end; giving any of
                // it back leaves a character that neither a blank nor ")" can match.
                const qsizetype blankEnd = afterTarget.next(end);
                if (end < n && isPatternBlank(text[end]) && blankEnd < n && text[blankEnd] == u'"') {
                    const qsizetype quote = titleEnd.next(blankEnd + 1);
                    const qsizetype close = quote < n ? afterTitle.next(quote + 1) : n;
                    if (close < n && text[close] == u')')
                        match = PatternMatch{p, close + 1, start, end};
                }
                if (!match && blankEnd < n && text[blankEnd] == u')')
                    match = PatternMatch{p, blankEnd + 1, start, end};
            }
        }
        if (match)
            found.append(*match);
        p = text.indexOf(u"![", match ? match->end : p + 1);
    }
    return found;
}

// <img\b[^>]*?src\s*=\s*["\x27]([^"\x27]+)["\x27]   (letter case ignored)
QList<PatternMatch> htmlMatches(QStringView text)
{
    const qsizetype n = text.size();
    auto tagEnd = charFinder(text, u'>');
    auto afterSrc = nonBlankFinder(text);
    auto afterEquals = nonBlankFinder(text);
    auto valueEnd = finder(text, [text](qsizetype at) { return text[at] == u'"' || text[at] == u'\''; });
    // What `src\s*=\s*["']([^"']+)["']` matches when it starts at a position, if anything.
    PatternMatch tail;
    auto srcTailAt = [&](qsizetype at) {
        if (at + 3 > n || !isCaselessLetter(text[at], u's') || !isCaselessLetter(text[at + 1], u'r') ||
            !isCaselessLetter(text[at + 2], u'c'))
            return false;
        const qsizetype equals = afterSrc.next(at + 3);
        if (equals >= n || text[equals] != u'=')
            return false;
        const qsizetype quote = afterEquals.next(equals + 1);
        if (quote >= n || (text[quote] != u'"' && text[quote] != u'\''))
            return false;
        const qsizetype end = valueEnd.next(quote + 1);
        if (end == quote + 1 || end >= n)
            return false;
        tail = PatternMatch{at, end + 1, quote + 1, end};
        return true;
    };
    // The lazy `[^>]*?` takes the first position whose tail matches, provided no ">" comes first.
    PatternMatch foundTail;
    auto firstTail = finder(text, [&](qsizetype at) {
        if (!srcTailAt(at))
            return false;
        foundTail = tail;
        return true;
    });
    QList<PatternMatch> found;
    qsizetype p = text.indexOf(u'<');
    while (p >= 0) {
        std::optional<PatternMatch> match;
        if (p + 4 <= n && isCaselessLetter(text[p + 1], u'i') && isCaselessLetter(text[p + 2], u'm') &&
            isCaselessLetter(text[p + 3], u'g') && (p + 4 == n || !isPatternWordChar(text[p + 4]))) {
            const qsizetype src = firstTail.next(p + 4);
            if (src < n && src < tagEnd.next(p + 4))
                match = PatternMatch{p, foundTail.end, foundTail.targetStart, foundTail.targetEnd};
        }
        if (match)
            found.append(*match);
        p = text.indexOf(u'<', match ? match->end : p + 1);
    }
    return found;
}

// !\[\[([^\]|]+?)(?:\|[^\]]*)?\]\]
QList<PatternMatch> wikiLinkMatches(QStringView text)
{
    const qsizetype n = text.size();
    auto targetEnd = finder(text, [text](qsizetype at) { return text[at] == u']' || text[at] == u'|'; });
    auto optionEnd = charFinder(text, u']');
    QList<PatternMatch> found;
    qsizetype p = text.indexOf(u"![[");
    while (p >= 0) {
        std::optional<PatternMatch> match;
        const qsizetype end = targetEnd.next(p + 3);
        if (end > p + 3 && end < n) {
            // The lazy target can only stop at "]" or "|": neither the option nor "]]" starts
            // anywhere else.
            const qsizetype close = text[end] == u'|' ? optionEnd.next(end + 1) : end;
            if (close + 1 < n && text[close + 1] == u']')
                match = PatternMatch{p, close + 2, p + 3, end};
        }
        if (match)
            found.append(*match);
        p = text.indexOf(u"![[", match ? match->end : p + 1);
    }
    return found;
}

} // namespace

bool ImportImageRef::isRemote() const
{
    return target.startsWith(u"http://"_s) || target.startsWith(u"https://"_s);
}

const QRegularExpression& importImagePattern(ImportImageRefKind kind)
{
    static const QRegularExpression markdown(uR"re(!\[[^\]]*\]\(\s*([^)\s]+)(?:\s+"[^"]*")?\s*\))re"_s);
    static const QRegularExpression html(uR"re(<img\b[^>]*?src\s*=\s*["\x27]([^"\x27]+)["\x27])re"_s,
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression wikiLink(uR"re(!\[\[([^\]|]+?)(?:\|[^\]]*)?\]\])re"_s);
    switch (kind) {
    case ImportImageRefKind::markdown:
        return markdown;
    case ImportImageRefKind::html:
        return html;
    case ImportImageRefKind::wikiLink:
        break;
    }
    return wikiLink;
}

QList<ImportImageRef> extractImageRefs(const QString& body)
{
    const QStringView text(body);
    const std::pair<ImportImageRefKind, QList<PatternMatch>> passes[] = {
        {ImportImageRefKind::markdown, markdownMatches(text)},
        {ImportImageRefKind::html, htmlMatches(text)},
        {ImportImageRefKind::wikiLink, wikiLinkMatches(text)},
    };
    // The references taken by earlier passes, by start. They never overlap, and neither do the
    // matches of one pass, which come by start: a cursor finds the only one a match can overlap,
    // and a merge keeps the order.
    QList<ImportImageRef> refs;
    for (const auto& [kind, matches] : passes) {
        QList<ImportImageRef> found;
        auto cursor = refs.cbegin();
        for (const PatternMatch& match : matches) {
            QString target = body.sliced(match.targetStart, match.targetEnd - match.targetStart).trimmed();
            if (target.isEmpty())
                continue;
            while (cursor != refs.cend() && cursor->end <= match.start)
                ++cursor;
            if (cursor != refs.cend() && cursor->start < match.end)
                continue;
            found.append(ImportImageRef{match.start, match.end,
                                        body.sliced(match.start, match.end - match.start), std::move(target),
                                        kind});
        }
        QList<ImportImageRef> merged;
        merged.reserve(refs.size() + found.size());
        std::merge(std::make_move_iterator(refs.begin()), std::make_move_iterator(refs.end()),
                   std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()),
                   std::back_inserter(merged),
                   [](const ImportImageRef& a, const ImportImageRef& b) { return a.start < b.start; });
        refs = std::move(merged);
    }
    return refs;
}
