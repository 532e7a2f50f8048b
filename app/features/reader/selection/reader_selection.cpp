/*
 * Turns what the page reports about a text selection into the data the reader works with, and
 * places the selection bubble. A message becomes a SelectionData, which can be measured again
 * after the page moves, matched against existing highlights, and made into a highlight or a query
 * anchor. The functions keep no state: ids, time and reading position come in through the
 * HighlightStamp, and results are returned as new values.
 */
#include "app/features/reader/selection/reader_selection.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr double kBubbleMinWidth = 220;
constexpr double kBubbleMaxWidth = 348;
constexpr double kBubbleSideMargin = 12;
constexpr double kPlacedQuickHeight = 60;
constexpr double kPlacedStyleHeight = 110;
constexpr double kBubbleEdge = 14;
constexpr double kPlacedArrowHalfWidth = 6;
constexpr double kPlacedArrowMinInset = 16;

QPointF pointOf(const ReaderPagePoint& point)
{
    return {point.x, point.y};
}

ReaderPageRect pageRectOf(const QRectF& rect)
{
    return {rect.left(), rect.top(), rect.width(), rect.height()};
}

QRectF rectOf(const ReaderPageRect& rect)
{
    return {rect.left, rect.top, rect.width, rect.height};
}

} // namespace

std::optional<SelectionData> selectionFromMessage(const ReaderSelectionMessage& message, HighlightType type,
                                                  HighlightColor color)
{
    const QString text = message.text.trimmed();
    // A selection of blanks only, or one without a rectangle, counts as none. The two end points
    // are optional, and without them their fields keep their defaults.
    if (text.isEmpty() || !message.rect)
        return std::nullopt;
    SelectionData selection;
    selection.text = text;
    selection.prefix = message.prefix;
    selection.suffix = message.suffix;
    selection.startPos = message.startPos;
    selection.endPos = message.endPos;
    selection.rect = rectOf(*message.rect);
    if (message.startPoint) {
        selection.startPoint = pointOf(*message.startPoint);
        selection.startLineHeight = message.startPoint->lineHeight;
    }
    if (message.endPoint) {
        selection.endPoint = pointOf(*message.endPoint);
        selection.endLineHeight = message.endPoint->lineHeight;
    }
    selection.type = type;
    selection.color = color;
    return selection;
}

SelectionData remeasuredSelection(const SelectionData& selection, const ReaderSelectionRectMessage& answer)
{
    SelectionData moved = selection;
    // The rectangle is settled first because both end points are worked out against the new one.
    // Whatever the answer leaves out stays as it was, and the text and positions are never
    // touched.
    const ReaderPageRect rect =
        answer.rect ? answer.rect->over(pageRectOf(selection.rect)) : pageRectOf(selection.rect);
    moved.rect = rectOf(rect);
    if (answer.startPoint) {
        const ReaderPagePoint point = answer.startPoint->asStartOf(rect);
        moved.startPoint = pointOf(point);
        moved.startLineHeight = point.lineHeight;
    }
    if (answer.endPoint) {
        const ReaderPagePoint point = answer.endPoint->asEndOf(rect);
        moved.endPoint = pointOf(point);
        moved.endLineHeight = point.lineHeight;
    }
    return moved;
}

namespace {

// A mark over the selected text, in `type` and `color`, at the stamp's article and reading position.
Highlight markOver(const SelectionData& selection, HighlightType type, HighlightColor color,
                   const HighlightStamp& stamp)
{
    // Fills only what both kinds of mark share. The id, origin, creation time, notes and anchor
    // language are left for the caller to set.
    Highlight mark;
    mark.articleId = stamp.articleId;
    mark.quote = selection.text;
    mark.prefix = selection.prefix;
    mark.suffix = selection.suffix;
    mark.startPos = selection.startPos;
    mark.endPos = selection.endPos;
    mark.type = type;
    mark.color = color;
    mark.percentage = stamp.percentage;
    return mark;
}

} // namespace

Highlight highlightFromSelection(const SelectionData& selection, const std::optional<Highlight>& existing,
                                 HighlightType type, HighlightColor color, const HighlightStamp& stamp)
{
    Highlight highlight = markOver(selection, type, color, stamp);
    highlight.origin = HighlightOrigin::Manual;
    // Restyling keeps the identity and everything attached to the old highlight: its id, creation
    // time, thoughts and AI threads. The anchor language is kept as well, since its positions
    // count in that text even if the other one is showing now. Quote, positions and percentage
    // come from the new selection and stamp, and a Query origin becomes Manual.
    if (existing) {
        highlight.id = existing->id;
        // A freshly read context wins, and the old one only fills a gap.
        if (highlight.prefix.isEmpty())
            highlight.prefix = existing->prefix;
        if (highlight.suffix.isEmpty())
            highlight.suffix = existing->suffix;
        highlight.createdAt = existing->createdAt;
        highlight.updatedAt = stamp.now;
        highlight.notes = existing->notes;
        highlight.anchorLang = existing->anchorLang;
        highlight.aiThreads = existing->aiThreads;
        return highlight;
    }
    // A selection that already names a highlight keeps that id, and stamp.newId is used only
    // without one.
    highlight.id = selection.highlightId.value_or(stamp.newId);
    highlight.createdAt = stamp.now;
    highlight.notes = selection.notes;
    highlight.anchorLang = stamp.showingTranslation ? HighlightAnchorLang::Zh : HighlightAnchorLang::Orig;
    return highlight;
}

Highlight queryAnchorFor(const SelectionData& selection, const HighlightStamp& stamp)
{
    Highlight anchor = markOver(selection, HighlightType::Straight, HighlightColor::Red, stamp);
    anchor.id = stamp.newId;
    anchor.createdAt = stamp.now;
    anchor.origin = HighlightOrigin::Query;
    anchor.anchorLang = stamp.showingTranslation ? HighlightAnchorLang::Zh : HighlightAnchorLang::Orig;
    return anchor;
}

std::optional<Highlight> findAnchorForSelection(const QList<Highlight>& highlights,
                                                const SelectionData& selection, bool showingTranslation)
{
    // The id decides first. If no highlight in the list has it, the search goes on by position.
    if (selection.highlightId) {
        for (const Highlight& highlight : highlights) {
            if (highlight.id == *selection.highlightId)
                return highlight;
        }
    }
    if (!selection.hasPositions())
        return std::nullopt;
    const HighlightAnchorLang shown =
        showingTranslation ? HighlightAnchorLang::Zh : HighlightAnchorLang::Orig;
    for (const Highlight& highlight : highlights) {
        // The same positions mean different passages in the original and the translation, so 120
        // to 150 matches only a highlight made in the text now showing. Of several matches the
        // first in the list is taken.
        if (highlight.anchorLang == shown && highlight.startPos == selection.startPos &&
            highlight.endPos == selection.endPos)
            return highlight;
    }
    return std::nullopt;
}

QString deletedHighlightMessage(const Highlight& highlight)
{
    QStringList went;
    if (!highlight.notes.isEmpty())
        went.append(u"想法"_s);
    if (!highlight.aiThreads.isEmpty())
        went.append(u"释义"_s);
    // With thoughts and AI threads both present the parts join to "已删除划线及想法与释义".
    return went.isEmpty() ? u"已删除划线"_s : u"已删除划线及"_s + went.join(u"与"_s);
}

QString quoteWithTitle(const QString& quote, const QString& title)
{
    return quote + u" ——《"_s + title + u"》"_s;
}

QString highlightShareText(const Highlight& highlight, const QString& title)
{
    QString text = quoteWithTitle(highlight.quote, title);
    for (const HighlightNote& note : highlight.notes) {
        // Blank thoughts are left out, while the others are added untrimmed.
        if (!note.content.trimmed().isEmpty())
            text += u"\n想法："_s + note.content;
    }
    return text;
}

SelectionBubblePlacement placeSelectionBubble(QSizeF view, double topInset, double bottomInset,
                                              const QRectF& selectionRect, SelectionMenuMode mode)
{
    const double viewWidth = view.width();
    SelectionBubblePlacement placement;
    // A view 390 wide would allow 366 and gets 348. One narrower than 244 still gets 220, even if
    // that does not fit.
    placement.width = std::clamp(viewWidth - 2 * kBubbleSideMargin, kBubbleMinWidth, kBubbleMaxWidth);
    placement.blockHeight = mode == SelectionMenuMode::QuickActions ? kPlacedQuickHeight : kPlacedStyleHeight;
    const double usable = view.height() - bottomInset;
    // std::clamp needs its lower bound not to exceed the upper one, so each upper bound here goes
    // through std::max, which also covers a view with no height yet.
    const double top = std::clamp(selectionRect.top(), 8.0, std::max(usable - 44, 8.0));
    const double bottom = std::clamp(selectionRect.bottom(), 8.0, std::max(usable - 8, 8.0));
    const double centre =
        (viewWidth > 0 ? std::clamp(selectionRect.left(), 0.0, viewWidth) : 0.0) + selectionRect.width() / 2;

    // The bubble goes above only if more than its height plus 12 is free under the top inset. With
    // quick actions and an inset of 50, a selection at 300 has 250 free, more than the 72 needed,
    // so the bubble's top is 300 - 60 - 8 = 232. A selection from 40 to 64 has no room and gets it
    // below, at 72. If space runs out there too, the bubble is moved up and may cover the
    // selection.
    placement.above = top - topInset > placement.blockHeight + 12;
    placement.top = placement.above ? std::max(top - placement.blockHeight - 8, 8.0)
                                    : std::min(usable - placement.blockHeight - 8, bottom + 8);
    // Centred on the selection until an edge is in the way: a centre of 160 in a view of 390 would
    // put the left side at -14, so it stays at 14.
    placement.left = std::clamp(centre - placement.width / 2, kBubbleEdge,
                                std::max(viewWidth - placement.width - kBubbleEdge, kBubbleEdge));
    // Measured from the bubble's left side, so the arrow still points at the selection when the
    // bubble was pushed aside: 160 - 14 - 6 = 140. The limits keep it away from the bubble's ends,
    // so a centre of 20 gives 16 and not 0.
    placement.arrowLeft = std::clamp(centre - placement.left - kPlacedArrowHalfWidth, kPlacedArrowMinInset,
                                     std::max(placement.width - 28, kPlacedArrowMinInset));
    return placement;
}
