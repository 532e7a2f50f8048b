/*
 * Paints the rows of the article list and works out how tall each one is. sizeHint reads a per-row
 * cache and falls back on rowHeight, which asks TitleLines whether the title takes one line or
 * two. paintArticle later lays the title out for real and, when the count differs, drops the
 * cached heights and has the row's size asked for again. The sums in rowHeight and the vertical
 * steps in the paint methods describe the same row, so they have to change together. Estimates and
 * measurements meet only when setRowWidth was given the width the rows are painted at.
 */
#include "app/features/desktop/article_list/desktop_article_list_delegate.h"

#include "account/src/utils/clock.h"
#include "app/features/desktop/article_list/desktop_article_list_model.h"
#include "app/features/desktop/article_list/desktop_article_list_row.h"
#include "app/features/desktop/article_list/desktop_article_list_style.h"
#include "app/ui/line_icons.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPersistentModelIndex>
#include <QTextLayout>
#include <cmath>
#include <numbers>
#include <vector>

using namespace Qt::StringLiterals;
using namespace desktop_list_style;

namespace {

constexpr double kChipPaddingX = 5;
constexpr double kChipGap = 6;
// Counts the padding on both sides, so the chip's text gets at most 120 - 2 * 5 = 110.
constexpr double kChipMaxWidth = 120;
constexpr int kPendingLineGap = 3;
// A full-text hit's line: up to two lines of snippet under the meta line.
constexpr int kHitGap = 4;
constexpr int kHitLines = 2;

// Advances of single characters, cached: summing them tells whether a title fits on one line
// without shaping it.
class AdvanceTable {
public:
    explicit AdvanceTable(const QFont& font)
        : metrics_(font)
        , bmp_(0x10000, -1.0f)
    {}

    // Adds up advances character by character, so kerning and ligatures are not counted and the
    // sum can differ slightly from the shaped width. An empty text gives 0.
    double width(const QString& text)
    {
        double sum = 0;
        const qsizetype size = text.size();
        for (qsizetype i = 0; i < size; ++i) {
            const QChar c = text[i];
            // A character outside the 16-bit range takes two units and is measured as a pair. A
            // lone surrogate fails this test and goes through the table below like any other unit.
            if (c.isHighSurrogate() && i + 1 < size && text[i + 1].isLowSurrogate()) {
                const char32_t code = QChar::surrogateToUcs4(c, text[i + 1]);
                auto found = astral_.find(code);
                if (found == astral_.end())
                    found = astral_.insert(code, metrics_.horizontalAdvance(text.mid(i, 2)));
                sum += *found;
                ++i;
                continue;
            }
            float& advance = bmp_[c.unicode()];
            // Negative means not measured yet; the reference writes the advance back into the
            // table, so the font is asked once per character.
            if (advance < 0)
                advance = static_cast<float>(metrics_.horizontalAdvance(c));
            sum += advance;
        }
        return sum;
    }

private:
    QFontMetricsF metrics_;
    // One slot for each UTF-16 unit: 65,536 floats, or 256 KB a table.
    std::vector<float> bmp_;
    QHash<char32_t, double> astral_;
};

// Breaks between words where it can and inside a word where it must, so a long address or an
// unspaced run still wraps within the line width.
QTextOption wrapping()
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return option;
}

} // namespace

// The number of lines (1 or 2) a title takes: estimated from advances until the row is drawn,
// then what the layout really gave.
class DesktopArticleListDelegate::TitleLines {
public:
    TitleLines()
        : unreadFont_(font(kTitleSize, QFont::DemiBold))
        , readFont_(font(kTitleSize, QFont::Medium))
        , unreadAdvances_(unreadFont_)
        , readAdvances_(readFont_)
    {}

    const QFont& fontFor(bool unread) const { return unread ? unreadFont_ : readFont_; }

    int lines(const QString& title, bool unread, double width)
    {
        // A measured count wins over the estimate. Widths are compared exactly, which works
        // because rowHeight and paintArticle both get theirs from titleWidth: equal row widths and
        // flags give equal doubles.
        if (const auto known = measured_.constFind(title); known != measured_.cend()) {
            for (const Measured& entry : *known) {
                if (entry.unread == unread && entry.width == width)
                    return entry.lines;
            }
        }
        AdvanceTable& advances = unread ? unreadAdvances_ : readAdvances_;
        // Capped at 2 however long the title is, since a row shows no more than two title lines.
        return advances.width(title) <= width ? 1 : 2;
    }

    // Records what the layout gave; true when it differs from what was assumed.
    bool record(const QString& title, bool unread, double width, int lines)
    {
        // Has to be read before the entry below is stored, or the new count would be compared with
        // itself. If the estimate was 1 and the layout gave 2, this call returns true; the next
        // one with the same arguments finds 2 and returns false, so a row is corrected once and
        // not on each paint.
        const int assumed = this->lines(title, unread, width);
        QList<Measured>& entries = measured_[title];
        // Leaves at most one entry for each pair of read state and width.
        entries.removeIf(
            [&](const Measured& entry) { return entry.unread == unread && entry.width == width; });
        entries.append({unread, width, lines});
        return assumed != lines;
    }

private:
    struct Measured {
        bool unread;
        double width;
        int lines;
    };

    QFont unreadFont_;
    QFont readFont_;
    AdvanceTable unreadAdvances_;
    AdvanceTable readAdvances_;
    // By title text. The width is part of each entry, so these counts stay right across width
    // changes and are not dropped with the heights.
    QHash<QString, QList<Measured>> measured_;
};

DesktopArticleListDelegate::DesktopArticleListDelegate(Clock& clock, QObject* parent)
    : QAbstractItemDelegate(parent)
    , clock_(clock)
    , colors_(paperThemeData(PaperTheme::warmPaper))
    , pendingTitleFont_(font(13, QFont::DemiBold))
    , pendingUrlFont_(font(kMetaSize))
    , metaFont_(font(kMetaSize))
    , chipFont_(font(kChipSize))
    , titleLines_(std::make_unique<TitleLines>())
{}

// Defined here, where TitleLines is complete; the unique_ptr could not delete it from the header.
DesktopArticleListDelegate::~DesktopArticleListDelegate() = default;

void DesktopArticleListDelegate::setColors(const PaperThemeData& colors)
{
    // Heights don't depend on colours, so the caches stay. No repaint is asked for here.
    colors_ = colors;
}

void DesktopArticleListDelegate::setRowWidth(int width)
{
    if (width == rowWidth_)
        return;
    rowWidth_ = width;
    // An ArticleHeight doesn't record the width it was worked out for, so these entries would pass
    // as current after a width change.
    articleHeights_.clear();
    resetHeights();
}

void DesktopArticleListDelegate::resetHeights()
{
    // Starts a new list instead of emptying the old one. The heights by article stay, since
    // rowHeight checks each entry against the article before using it.
    heights_ = std::make_shared<QList<int>>();
    knownLists_.clear();
}

void DesktopArticleListDelegate::rowsReplaced(const DesktopArticleListModel& model)
{
    // Rows of a list shown before (the whole library again, a query typed again) take the heights
    // worked out then, without a look at any article.
    const bool plain = model.pendingCount() == 0 && !model.hasHitLines();
    if (plain) {
        for (const KnownList& known : knownLists_) {
            // Comparing addresses is enough to spot a changed list: the copy in knownLists_ shares
            // the buffer, so a write to the model's list detaches it to another address.
            if (known.articles.constData() == model.articles().constData() &&
                known.articles.size() == model.articles().size()) {
                // Shared, not copied: heights that sizeHint fills in from now on are there the
                // next time this list is shown.
                heights_ = known.heights;
                return;
            }
        }
    }
    heights_ = std::make_shared<QList<int>>();
    // Pending rows and hit lines change the heights without changing the article list, so such
    // rows must not be remembered under its address.
    if (!plain || model.articles().isEmpty())
        return;
    // The list is held here, so while it is known its address names these rows alone.
    knownLists_.push_back({model.articles(), heights_});
    // The oldest entry goes first, by when it was added; showing a known list again doesn't move
    // it back. A fifth list pushes out the first.
    if (knownLists_.size() > kKnownLists)
        knownLists_.erase(knownLists_.begin());
}

void DesktopArticleListDelegate::setSelectionFade(std::optional<QString> fromId, std::optional<QString> toId,
                                                  double progress)
{
    fadeFrom_ = std::move(fromId);
    fadeTo_ = std::move(toId);
    fade_ = progress;
}

void DesktopArticleListDelegate::setSpinnerTurn(double turn)
{
    spinnerTurn_ = turn;
}

double DesktopArticleListDelegate::titleWidth(int rowWidth, bool unread, bool starred)
{
    // Used for the estimate and for the painting alike. If the two took different widths, the
    // measured count would be filed where rowHeight never looks.
    double width = rowWidth - 2 * kPaddingX;
    if (unread)
        width -= kUnreadDot + kUnreadDotGap;
    if (starred)
        width -= kStarSize + kStarGap;
    return width;
}

QSize DesktopArticleListDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const DesktopArticleListModel*>(index.model());
    if (model == nullptr)
        return {};
    // The shared pointer's constness doesn't reach the list, so this const method can fill it.
    QList<int>& heights = *heights_;
    // A different row count means the cached rows no longer line up; so does the empty list left
    // by rowsReplaced or a correction. Every row then starts as unknown.
    if (heights.size() != model->rowCount())
        heights = QList<int>(model->rowCount(), -1);
    int& height = heights[index.row()];
    // The reference stays valid during the call, since rowHeight doesn't touch heights_.
    if (height < 0)
        height = rowHeight(*model, index.row());
    return {rowWidth_, height};
}

int DesktopArticleListDelegate::rowHeight(const DesktopArticleListModel& model, int row) const
{
    // One pixel for the divider on all rows but the last, the same pixel that paint keeps out of
    // the row's content.
    const int divider = row + 1 < model.rowCount() ? 1 : 0;
    if (model.isPending(row)) {
        const double lines = QFontMetricsF(pendingTitleFont_).height() + kPendingLineGap +
                             QFontMetricsF(pendingUrlFont_).height();
        return 2 * kRowPaddingY + static_cast<int>(std::ceil(lines)) + divider;
    }
    const Article& article = model.articleAt(row);
    const bool unread = article.status == ArticleStatus::Unread;
    const bool progress = desktopArticleRowShowsProgress(article.readProgress);
    const bool hit = model.hitLineAt(row).has_value();
    // A filtered list shows rows it showed before, copies of the same loaded articles: their
    // heights are known by the text of their id, which the copies share. What a height depends on
    // is kept with it, so a stale entry is only ever worked out again.
    // Entries of libraries loaded before go once there are twice as many as the longest list needs.
    longestList_ = std::max(longestList_, model.rowCount());
    // With a longest list of 10,000 rows the limit is 21,024 entries. Clearing has to come before
    // the reference below is taken, which it would leave dangling.
    if (articleHeights_.size() > 2 * qsizetype(longestList_) + 1024)
        articleHeights_.clear();
    ArticleHeight& known = articleHeights_[article.id.constData()];
    // The entry holds its title, so no other text can take its address: the same address is the
    // same title without reading it.
    const bool sameTitle = known.title.constData() == article.title.constData()
                               ? known.title.size() == article.title.size()
                               : known.title == article.title;
    if (known.height < 0 || !sameTitle || known.unread != unread || known.starred != article.starred ||
        known.progress != progress || known.hit != hit) {
        const int lines =
            titleLines_->lines(article.title, unread, titleWidth(rowWidth_, unread, article.starred));
        double height = 2 * kRowPaddingY + lines * kTitleLineHeight + kMetaGap + kMetaLineHeight;
        if (hit)
            height += kHitGap + kHitLines * kMetaLineHeight;
        if (progress)
            height += kProgressGap + kProgressHeight;
        known = {article.title, unread, article.starred, progress, hit, static_cast<int>(std::ceil(height))};
    }
    // The divider is added outside the cached value, so an article keeps its entry when it becomes
    // the last row or stops being it.
    return known.height + divider;
}

double DesktopArticleListDelegate::selectionShare(const QString& id) const
{
    // With progress at 0.25 the new row gets 0.25 and the old one 0.75. The target is tested
    // first, so a fade from a row to itself counts as fading in.
    if (fadeTo_ && *fadeTo_ == id)
        return fade_;
    if (fadeFrom_ && *fadeFrom_ == id)
        return 1.0 - fade_;
    return 0.0;
}

void DesktopArticleListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) const
{
    const auto* model = qobject_cast<const DesktopArticleListModel*>(index.model());
    if (model == nullptr)
        return;
    const int row = index.row();
    const bool last = row + 1 == model->rowCount();
    // Leaves the bottom pixel to the divider, which would otherwise lie on the selection's
    // background.
    const QRect rect = option.rect.adjusted(0, 0, 0, last ? 0 : -1);
    // Paired with the restore below, so that the opacity, pen, brush and font set for this row
    // don't leak into the next.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::TextAntialiasing);
    // The row number indexes the pending URLs directly, which relies on pending rows coming before
    // the articles.
    if (model->isPending(row))
        paintPending(*painter, rect, model->pendingUrls()[row]);
    else
        paintArticle(*painter, option, index, rect);
    if (!last)
        paintDivider(*painter, option.rect);
    painter->restore();
}

void DesktopArticleListDelegate::paintPending(QPainter& painter, const QRect& rect, const QString& url) const
{
    const QFontMetricsF titleMetrics(pendingTitleFont_);
    const QFontMetricsF urlMetrics(pendingUrlFont_);
    const QRectF spinner(rect.left() + kPaddingX, rect.center().y() - kSpinnerSize / 2.0 + 0.5, kSpinnerSize,
                         kSpinnerSize);
    // An arc that turns and breathes, like the toolkit's indeterminate spinner.
    const double sweep = 60 + 200 * std::abs(std::sin(spinnerTurn_ * std::numbers::pi));
    // Two full turns for each spinner turn. The arc is 60 degrees long at 0, 260 at 0.5 and 60
    // again at 1, where the start is back at the same angle, so the animation repeats without a
    // jump.
    const double start = -spinnerTurn_ * 720;
    painter.setPen(QPen(colors_.accent, 1.8, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    // Qt takes angles in sixteenths of a degree, counterclockwise when positive; the minus signs
    // make the arc run clockwise. The inset of 0.9 is half the pen width and keeps the stroke
    // inside the square.
    painter.drawArc(spinner.adjusted(0.9, 0.9, -0.9, -0.9), static_cast<int>(start * 16),
                    static_cast<int>(-sweep * 16));

    const double x = spinner.right() + kSpinnerGap;
    // QRect::right() is the last pixel inside the rectangle, hence the + 1 to get the edge.
    const double width = rect.right() + 1 - kPaddingX - x;
    const double top = rect.top() + kRowPaddingY;
    painter.setFont(pendingTitleFont_);
    painter.setPen(colors_.text);
    painter.drawText(QPointF(x, top + titleMetrics.ascent()), u"正在解析并存档…"_s);
    painter.setFont(pendingUrlFont_);
    painter.setPen(colors_.muted);
    const double urlTop = top + titleMetrics.height() + kPendingLineGap;
    painter.drawText(QPointF(x, urlTop + urlMetrics.ascent()),
                     urlMetrics.elidedText(url, Qt::ElideRight, width));
}

void DesktopArticleListDelegate::paintArticle(QPainter& painter, const QStyleOptionViewItem& option,
                                              const QModelIndex& index, const QRect& rect) const
{
    // paint has already checked the model's type, so the cast needs no test of its own.
    const auto& model = *static_cast<const DesktopArticleListModel*>(index.model());
    const int row = index.row();
    const Article& article = model.articleAt(row);
    const DesktopArticleRowContent content =
        desktopArticleRowContent(article, model.chipAt(row), clock_.now());
    const bool selected = model.isSelected(row) || model.isMarked(row);
    // Stays in force for everything drawn in this row until paintDivider sets the opacity back.
    if (model.isDragging(row))
        painter.setOpacity(0.45);

    // Background and left edge, blending between rows while the selection moves; rows selected
    // together with it are drawn as selected.
    const double share = model.isMarked(row) ? 1.0 : selectionShare(article.id);
    // Hover shows only on rows without any selection colour, so the two tints never add up.
    if (share <= 0 && option.state.testFlag(QStyle::State_MouseOver))
        painter.fillRect(rect, faded(colors_.text, 0.035));
    if (share > 0) {
        painter.fillRect(rect, faded(colors_.accent, 0.09 * share));
        painter.fillRect(QRect(rect.left(), rect.top(), kSelectionEdge, rect.height()),
                         faded(colors_.accent, share));
    }

    const double left = rect.left() + kPaddingX;
    const double right = rect.right() + 1 - kPaddingX;
    double y = rect.top() + kRowPaddingY;

    // First line: dot, title, star.
    if (content.unread) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colors_.accent);
        painter.drawEllipse(QRectF(left, y + (kTitleLineHeight - kUnreadDot) / 2, kUnreadDot, kUnreadDot));
    }
    if (content.starred) {
        const QRectF star(right - kStarSize, y + (kTitleLineHeight - kStarSize) / 2, kStarSize, kStarSize);
        paintLineIcon(painter, LineIcon::Star, star, colors_.accent, true);
    }
    const double titleLeft = left + (content.unread ? kUnreadDot + kUnreadDotGap : 0);
    const double titleWidth =
        DesktopArticleListDelegate::titleWidth(rect.width(), content.unread, content.starred);
    const QFont& titleFont = titleLines_->fontFor(content.unread);
    QTextLayout layout(content.title, titleFont);
    layout.setTextOption(wrapping());
    layout.beginLayout();
    QList<QTextLine> lines;
    // Stops at three lines. The third is never drawn as such; it only tells that the text runs
    // past the second.
    for (QTextLine line = layout.createLine(); line.isValid() && lines.size() < 3;
         line = layout.createLine()) {
        line.setLineWidth(titleWidth);
        lines.append(line);
    }
    layout.endLayout();
    // A title that gives no line still takes the height of one, and a third line doesn't count.
    const int measured = std::clamp(static_cast<int>(lines.size()), 1, 2);
    // Read before record changes the answer, so this paint keeps to the line count the row's
    // present height was worked out with.
    const int shown = titleLines_->lines(content.title, content.unread, titleWidth);
    if (titleLines_->record(content.title, content.unread, titleWidth, measured)) {
        // The estimate was off: give the row its true height once this paint is over.
        heights_->clear();
        knownLists_.clear();
        // The entry is checked against the title and flags, not the line count, so it would still
        // match and return the old height.
        articleHeights_.remove(article.id.constData());
        auto* self = const_cast<DesktopArticleListDelegate*>(this);
        // Queued, so the view isn't told to lay out again in the middle of painting. The
        // persistent index follows the row if it moves and turns invalid if it is removed; the
        // call is dropped if the delegate is gone by then.
        QMetaObject::invokeMethod(
            self,
            [self, row = QPersistentModelIndex(index)] {
                if (row.isValid())
                    Q_EMIT self->sizeHintChanged(row);
            },
            Qt::QueuedConnection);
    }
    const double titleOpacity = selected ? 1.0 : content.unread ? 0.96 : 0.80;
    painter.setPen(faded(colors_.text, titleOpacity));
    painter.setFont(titleFont);
    const QFontMetricsF titleMetrics(titleFont);
    for (int i = 0; i < shown && i < lines.size(); ++i) {
        const double baseline =
            y + i * kTitleLineHeight + (kTitleLineHeight - titleMetrics.height()) / 2 + titleMetrics.ascent();
        // The last line shown takes all the remaining text and elides it. With three lines laid
        // out and two shown, that is the second; with a wrong estimate of one, it is the first.
        const bool cut = i == shown - 1 && lines.size() > shown;
        if (cut) {
            const QString rest = content.title.mid(lines[i].textStart());
            painter.drawText(QPointF(titleLeft, baseline),
                             titleMetrics.elidedText(rest, Qt::ElideRight, titleWidth));
        } else {
            // The lines were given no position of their own, so each is placed by its top: the
            // shared baseline less the line's ascent.
            lines[i].draw(&painter, QPointF(titleLeft, baseline - lines[i].ascent()));
        }
    }
    // Advances by the count the height was based on, even if the layout gave fewer lines, so the
    // parts below stay where rowHeight put them.
    y += shown * kTitleLineHeight + kMetaGap;

    // Second line: source, author, date; then the collection chip.
    const QFontMetricsF metaMetrics(metaFont_);
    const QFontMetricsF chipMetrics(chipFont_);
    double chipWidth = 0;
    QString chipText;
    if (!content.chip.isEmpty()) {
        chipText = chipMetrics.elidedText(content.chip, Qt::ElideRight, kChipMaxWidth - 2 * kChipPaddingX);
        chipWidth = chipMetrics.horizontalAdvance(chipText) + 2 * kChipPaddingX;
    }
    // The chip is measured first and the meta text gives way to it: a chip of 120 takes 126 with
    // its gap.
    const double metaRoom = right - left - (chipWidth > 0 ? chipWidth + kChipGap : 0);
    const QString meta = metaMetrics.elidedText(content.meta, Qt::ElideRight, metaRoom);
    const double metaBaseline = y + (kMetaLineHeight - metaMetrics.height()) / 2 + metaMetrics.ascent();
    painter.setFont(metaFont_);
    painter.setPen(colors_.muted);
    painter.drawText(QPointF(left, metaBaseline), meta);
    if (chipWidth > 0) {
        const double chipHeight = chipMetrics.height() + 2;
        // Follows the end of the elided meta text instead of being aligned to the right edge.
        const QRectF chip(left + metaMetrics.horizontalAdvance(meta) + kChipGap,
                          y + (kMetaLineHeight - chipHeight) / 2, chipWidth, chipHeight);
        painter.setPen(QPen(colors_.border, 0.7));
        painter.setBrush(colors_.panel);
        painter.drawRoundedRect(chip.adjusted(0.35, 0.35, -0.35, -0.35), 4, 4);
        painter.setFont(chipFont_);
        painter.setPen(colors_.muted);
        painter.drawText(QPointF(chip.left() + kChipPaddingX, chip.top() + 1 + chipMetrics.ascent()),
                         chipText);
    }
    y += kMetaLineHeight;

    // A full-text hit: where the search found it, then what it found, on up to two lines.
    if (const std::optional<DesktopSearchHitLine> hit = model.hitLineAt(row)) {
        y += kHitGap;
        // The box is always two lines high, also for a short snippet, as in rowHeight.
        paintHitLine(painter, *hit, QRectF(left, y, right - left, kHitLines * kMetaLineHeight));
        y += kHitLines * kMetaLineHeight;
    }

    // Third line: reading progress.
    if (content.progress) {
        // Has to be drawn for the same articles that desktopArticleRowShowsProgress accepts in
        // rowHeight, or the row's height and content come apart.
        y += kProgressGap;
        const QRectF track(left, y, right - left, kProgressHeight);
        painter.setPen(Qt::NoPen);
        painter.setBrush(faded(colors_.border, 0.5));
        painter.drawRoundedRect(track, kProgressHeight / 2, kProgressHeight / 2);
        painter.setBrush(faded(colors_.accent, 0.65));
        painter.drawRoundedRect(
            QRectF(track.topLeft(), QSizeF(track.width() * *content.progress, kProgressHeight)),
            kProgressHeight / 2, kProgressHeight / 2);
    }
}

void DesktopArticleListDelegate::paintHitLine(QPainter& painter, const DesktopSearchHitLine& hit,
                                              const QRectF& box) const
{
    const QString text = hit.label.isEmpty() ? hit.text : hit.label + u"  "_s + hit.text;
    QTextLayout layout(text, metaFont_);
    layout.setTextOption(wrapping());
    // The label comes first in the joined text, so its format range starts at 0; the rest keeps
    // the painter's muted pen.
    if (!hit.label.isEmpty()) {
        QTextLayout::FormatRange label;
        label.start = 0;
        label.length = static_cast<int>(hit.label.size());
        label.format.setForeground(colors_.accent);
        layout.setFormats({label});
    }
    layout.beginLayout();
    QList<QTextLine> lines;
    // Lays out one line more than is shown, only to learn whether the text has to be cut.
    for (QTextLine line = layout.createLine(); line.isValid() && lines.size() <= kHitLines;
         line = layout.createLine()) {
        line.setLineWidth(box.width());
        lines.append(line);
    }
    layout.endLayout();
    const QFontMetricsF metrics(metaFont_);
    painter.setFont(metaFont_);
    painter.setPen(colors_.muted);
    for (int i = 0; i < kHitLines && i < lines.size(); ++i) {
        const double top = box.top() + i * kMetaLineHeight + (kMetaLineHeight - metrics.height()) / 2;
        if (i == kHitLines - 1 && lines.size() > kHitLines) {
            // The last line shown ends in an ellipsis; the label is always on the first.
            const QString rest = text.mid(lines[i].textStart());
            painter.drawText(QPointF(box.left(), top + metrics.ascent()),
                             metrics.elidedText(rest, Qt::ElideRight, box.width()));
        } else {
            lines[i].draw(&painter, QPointF(box.left(), top + metrics.ascent() - lines[i].ascent()));
        }
    }
}

void DesktopArticleListDelegate::paintDivider(QPainter& painter, const QRect& rowRect) const
{
    // A dragged row leaves the painter at 0.45, and its divider should look like the others.
    // Without antialiasing the line fills exactly one row of pixels.
    painter.setOpacity(1.0);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(QRect(rowRect.left() + kPaddingX, rowRect.bottom(), rowRect.width() - 2 * kPaddingX, 1),
                     faded(colors_.border, 0.65));
}
