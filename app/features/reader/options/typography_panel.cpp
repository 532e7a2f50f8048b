/*
 * Builds and paints the typography controls with custom-drawn buttons and boxes. The constructor
 * lays out the rows from top to bottom in the colours of the options' skin, and the builders
 * record their targets so that the lookup methods can find them. A tap derives new options from
 * the copy taken at construction and hands them to a callback. The panel does not mark the new
 * choice itself, so its owner has to build another panel to show it.
 */
#include "app/features/reader/options/typography_panel.h"

#include "account/src/ui/vask_style.h"
#include "app/features/reader/options/painted_text.h"
#include "app/features/reader/options/reader_options.h"

#include <QBoxLayout>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr int kTypographySwatchDiameter = 40;
constexpr int kTypographySwatchCellWidth = 56;
constexpr int kTypographySegmentHeight = 38;
constexpr int kTypographyRowLabelWidth = 52;
constexpr qreal kTypographyBoxRadius = 10;

QFont typographyFont(int pixelSize, bool semiBold)
{
    QFont font = VaskStyle().body();
    font.setPixelSize(pixelSize);
    font.setWeight(semiBold ? QFont::DemiBold : QFont::Normal);
    return font;
}

// Replaces the alpha instead of multiplying it, so a colour that was already translucent comes out
// at exactly `opacity`, a fraction from 0 to 1.
QColor typographyFaded(QColor color, double opacity)
{
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

// The font size as shown: rounded, halves away from zero.
int shownFontSize(double fontSize)
{
    // Only the label is rounded: 17.5 shows as 18, and the next A+ tap still reports 18.5.
    return static_cast<int>(std::round(fontSize));
}

} // namespace

// --- tap targets -------------------------------------------------------------------------------

TypographyTapTarget::TypographyTapTarget(Look look, const QString& label, QWidget* parent)
    : HoverButton(parent)
    , look_(look)
    , label_(label)
{
    setCursor(Qt::PointingHandCursor);
    // A tap leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    // The label is painted by hand, so assistive tools learn it from the accessible name.
    setAccessibleName(label);
}

void TypographyTapTarget::setColors(const QColor& text, const QColor& accent, const QColor& swatchFill)
{
    text_ = text;
    accent_ = accent;
    swatchFill_ = swatchFill;
    update();
}

void TypographyTapTarget::setCurrent(bool current)
{
    current_ = current;
    update();
}

QSize TypographyTapTarget::sizeHint() const
{
    // The extra 28 below the 40 pixel circle hold the gap and the label, which makes a swatch cell
    // 56 by 68.
    if (look_ == Look::Swatch)
        return {kTypographySwatchCellWidth, kTypographySwatchDiameter + 28};
    return {64, kTypographySegmentHeight};
}

void TypographyTapTarget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (look_ == Look::Swatch)
        paintSwatch(painter);
    else
        paintSegment(painter);
}

void TypographyTapTarget::paintSegment(QPainter& painter)
{
    // Inset and rounded, so a fill stays inside the box's rounded corners.
    QPainterPath fill;
    fill.addRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), kTypographyBoxRadius - 3,
                        kTypographyBoxRadius - 3);
    // Current wins over hover, so pointing at the chosen segment does not change its fill, and a
    // disabled segment shows no hover at all.
    if (current_)
        painter.fillPath(fill, typographyFaded(accent_, 0.15));
    else if (isHovered() && isEnabled())
        painter.fillPath(fill, typographyFaded(text_, 0.05));
    // The ink follows the same order as the fill: the accent for a current segment even if it is
    // disabled, then the faint ink for a disabled one.
    QColor ink = typographyFaded(text_, 0.8);
    if (current_)
        ink = accent_;
    else if (!isEnabled())
        ink = typographyFaded(text_, 0.25);
    painter.setPen(ink);
    painter.setFont(typographyFont(15, current_));
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, label_);
}

void TypographyTapTarget::paintSwatch(QPainter& painter)
{
    // The pen is centred on the outline, so the circle is shrunk by one border width and shifted
    // by half of it. The outer edge thus stays 40 pixels across whatever the border: in a 56 pixel
    // cell a 2.5 border gives a 37.5 circle starting at 9.25, with its stroke reaching from 8 to
    // 48.
    const qreal border = current_ ? 2.5 : 1.2;
    const QRectF circle((width() - kTypographySwatchDiameter) / 2.0 + border / 2, 2 + border / 2,
                        kTypographySwatchDiameter - border, kTypographySwatchDiameter - border);
    painter.setBrush(swatchFill_);
    painter.setPen(QPen(current_ ? accent_ : QColor(0, 0, 0, 51), border));
    painter.drawEllipse(circle);
    if (current_) {
        // A check mark in the accent.
        QPainterPath check;
        const QPointF c = circle.center();
        check.moveTo(c + QPointF(-7, 0.5));
        check.lineTo(c + QPointF(-2, 5.5));
        check.lineTo(c + QPointF(8, -5));
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(accent_, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(check);
    }
    painter.setPen(current_ ? accent_ : typographyFaded(text_, 0.85));
    painter.setFont(typographyFont(12, current_));
    // The label starts at 48, below the circle's lower edge at 42; in a cell 68 high it has 20
    // pixels left.
    const QRect labelBox(0, kTypographySwatchDiameter + 8, width(), height() - kTypographySwatchDiameter - 8);
    painter.drawText(labelBox, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, label_);
}

// --- boxes -------------------------------------------------------------------------------------

TypographyBox::TypographyBox(const QColor& text, const QColor& accent, QWidget* parent)
    : QWidget(parent)
    , text_(text)
    , accent_(accent)
{
    // The 1 pixel margin leaves room for the border and the 1 pixel spacing for the dividers, both
    // of which paintEvent draws; children would cover them otherwise.
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(1, 1, 1, 1);
    row->setSpacing(1);
}

// Takes the part over as a child and gives it the same stretch as its siblings. Parts have to be
// added from left to right, since the dividers are placed by their order in `parts_`. The cast
// relies on the layout that the constructor installs.
void TypographyBox::addPart(QWidget* part)
{
    part->setParent(this);
    static_cast<QHBoxLayout*>(layout())->addWidget(part, 1);
    parts_.append(part);
}

void TypographyBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards puts the 1 pixel pen on whole pixels and keeps it inside the widget.
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(area, kTypographyBoxRadius, kTypographyBoxRadius);
    painter.setPen(QPen(typographyFaded(text_, 0.15), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
    painter.setPen(QPen(typographyFaded(text_, 0.1), 1));
    // Starts at the second part, so a box with one part or none gets no divider. A part whose left
    // edge is at 100 has its line centred on 99.5, in the middle of the spacing before it.
    for (int i = 1; i < parts_.size(); ++i) {
        const qreal x = parts_[i]->geometry().left() - 0.5;
        painter.drawLine(QPointF(x, 6), QPointF(x, height() - 6));
    }
}

// --- the panel ---------------------------------------------------------------------------------

QColor TypographyPanel::accentFor(const ReaderOptions& options)
{
    return readerAccentColor(options);
}

// `options_` is declared before `text_` and `accent_` and so is initialised first; they have to
// read the member, because the parameter has been moved from by then.
TypographyPanel::TypographyPanel(ReaderOptions options, std::function<void(ReaderOptions)> onChanged,
                                 std::function<void()> onCustomFontTap, bool skinLocked, QWidget* parent)
    : QWidget(parent)
    , options_(std::move(options))
    , onChanged_(std::move(onChanged))
    , onCustomFontTap_(std::move(onCustomFontTap))
    , skinLocked_(skinLocked)
    , text_(options_.skin().textColor())
    , accent_(accentFor(options_))
{
    setObjectName(u"typographyPanel"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildSkinRow());
    // The hint exists only in a locked panel, so `nightHint_` stays null in the others.
    if (skinLocked_) {
        auto* hint = new PaintedText(kNightHint, typographyFont(12, false), typographyFaded(text_, 0.5),
                                     Qt::AlignHCenter | Qt::AlignVCenter, PaintedText::Fit::Natural, this);
        hint->setObjectName(u"typographyNightHint"_s);
        nightHint_ = hint;
        column->addSpacing(6);
        column->addWidget(hint);
    }
    column->addSpacing(20);
    column->addWidget(buildFontSizeRow());
    column->addSpacing(14);

    const std::function<void(const double&)> pickLineHeight = [this](const double& lineHeight) {
        onChanged_(options_.copyWith({.lineHeight = lineHeight}));
    };
    // The segment values are compared exactly with the current one. 1.8 is the same literal as the
    // default line height and marks the middle segment, while a height such as 1.7 marks none.
    TypographyBox* lineHeights =
        buildSegmentGroup<double>({{1.6, u"紧凑"_s}, {1.8, u"适中"_s}, {2.0, u"宽松"_s}},
                                  options_.lineHeight(), pickLineHeight, lineHeights_);
    column->addWidget(labelledRow(u"行距"_s, lineHeights));
    column->addSpacing(14);

    const std::function<void(const QString&)> pickFamily = [this](const QString& family) {
        // The custom family needs a font file as well, so this tap reports no options and leaves
        // the choice of a file to the callback.
        if (family == ReaderFontFamily::custom) {
            onCustomFontTap_();
            return;
        }
        onChanged_(options_.copyWith({.fontFamily = family}));
    };
    TypographyBox* families = buildSegmentGroup<QString>({{ReaderFontFamily::system, u"系统"_s},
                                                          {ReaderFontFamily::serif, u"宋体"_s},
                                                          {ReaderFontFamily::kai, u"楷体"_s},
                                                          {ReaderFontFamily::custom, u"我的"_s}},
                                                         options_.fontFamily(), pickFamily, families_);
    column->addWidget(labelledRow(u"字体"_s, families));
}

QWidget* TypographyPanel::buildSkinRow()
{
    auto* row = new QWidget(this);
    row->setObjectName(u"typographySkinRow"_s);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const auto& all = ReaderSkin::all();
    for (size_t i = 0; i < all.size(); ++i) {
        // A copy for the click handler to capture, which runs long after this loop has ended.
        const ReaderSkin skin = all[i];
        auto* target = new TypographyTapTarget(TypographyTapTarget::Look::Swatch, skin.label(), row);
        target->setObjectName(u"typographySkin_"_s + skin.id());
        target->setColors(text_, accent_, skin.background());
        target->setCurrent(skin.id() == options_.skin().id());
        // Cells of a fixed size leave all spare width to the stretches between them: five cells
        // take 280 pixels, so a row of 320 has four gaps of 10.
        target->setFixedSize(target->sizeHint());
        if (skinLocked_) {
            target->setEnabled(false);
            target->setCursor(Qt::ArrowCursor);
        }
        connect(target, &QAbstractButton::clicked, this, [this, skin] {
            // Repeats the lock for the handler itself, so the rule does not rest on the target's
            // disabled state alone.
            if (!skinLocked_)
                onChanged_(options_.copyWith({.skin = skin}));
        });
        if (i > 0)
            layout->addStretch(1);
        layout->addWidget(target);
        skins_.append({skin.id(), target});
    }
    if (skinLocked_) {
        // The effect applies to the row as a whole, labels included, and the row owns it once it
        // is set.
        auto* dim = new QGraphicsOpacityEffect(row);
        dim->setOpacity(kLockedOpacity);
        row->setGraphicsEffect(dim);
    }
    return row;
}

// Builds the A-, value and A+ box. The size moves by 1 per tap: 18 becomes 17 or 19. At 14 the
// smaller target is disabled and at 24 the larger one, and the handlers check the same limits
// before they report.
QWidget* TypographyPanel::buildFontSizeRow()
{
    auto* box = new TypographyBox(text_, accent_, this);
    box->setObjectName(u"typographyFontSizeBox"_s);
    const double size = options_.fontSize();
    // Made without a parent; addPart puts it into the box further down.
    smaller_ = new TypographyTapTarget(TypographyTapTarget::Look::Segment, u"A-"_s);
    smaller_->setObjectName(u"typographyFontSmaller"_s);
    smaller_->setColors(text_, accent_);
    smaller_->setEnabled(size > ReaderOptions::kMinFontSize);
    connect(smaller_, &QAbstractButton::clicked, this, [this] {
        if (options_.fontSize() > ReaderOptions::kMinFontSize)
            onChanged_(options_.copyWith({.fontSize = options_.fontSize() - 1}));
    });
    auto* value = new PaintedText(QString::number(shownFontSize(size)), typographyFont(15, true), text_,
                                  Qt::AlignCenter, PaintedText::Fit::Natural);
    value->setObjectName(u"typographyFontSizeValue"_s);
    sizeValue_ = value;
    larger_ = new TypographyTapTarget(TypographyTapTarget::Look::Segment, u"A+"_s);
    larger_->setObjectName(u"typographyFontLarger"_s);
    larger_->setColors(text_, accent_);
    larger_->setEnabled(size < ReaderOptions::kMaxFontSize);
    connect(larger_, &QAbstractButton::clicked, this, [this] {
        if (options_.fontSize() < ReaderOptions::kMaxFontSize)
            onChanged_(options_.copyWith({.fontSize = options_.fontSize() + 1}));
    });
    box->addPart(smaller_);
    box->addPart(value);
    box->addPart(larger_);
    // The 2 extra pixels are the box's own margins, so the parts keep their full 38.
    box->setFixedHeight(kTypographySegmentHeight + 2);
    return labelledRow(u"字号"_s, box);
}

// The fixed label width makes the contents of all labelled rows start at the same x: 52 for the
// label and 8 of spacing put them at 60. `content` becomes a child of the row and takes the
// remaining width.
QWidget* TypographyPanel::labelledRow(const QString& label, QWidget* content)
{
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* name = new PaintedText(label, typographyFont(14, false), typographyFaded(text_, 0.75),
                                 Qt::AlignLeft | Qt::AlignVCenter, PaintedText::Fit::Natural, row);
    name->setFixedWidth(kTypographyRowLabelWidth);
    layout->addWidget(name);
    content->setParent(row);
    layout->addWidget(content, 1);
    return row;
}

// Makes one segment per pair, in list order, and appends each to `made`, the member list that the
// matching lookup method searches.
template <typename T>
TypographyBox* TypographyPanel::buildSegmentGroup(const QList<QPair<T, QString>>& segments, const T& current,
                                                  const std::function<void(const T&)>& action,
                                                  QList<QPair<T, TypographyTapTarget*>>& made)
{
    auto* box = new TypographyBox(text_, accent_, this);
    for (const auto& [value, label] : segments) {
        auto* target = new TypographyTapTarget(TypographyTapTarget::Look::Segment, label);
        target->setColors(text_, accent_);
        target->setCurrent(value == current);
        // `action` is captured by copy because the caller's function object is a local of the
        // constructor and is gone before the first tap.
        connect(target, &QAbstractButton::clicked, this, [action, value] { action(value); });
        box->addPart(target);
        made.append({value, target});
    }
    box->setFixedHeight(kTypographySegmentHeight + 2);
    return box;
}

// Null for an id that is not in the row, so callers have to check the result.
TypographyTapTarget* TypographyPanel::skinTarget(const QString& skinId) const
{
    for (const auto& [id, target] : skins_)
        if (id == skinId)
            return target;
    return nullptr;
}

QString TypographyPanel::fontSizeText() const
{
    // The value is kept as a plain widget, so its text is read back through the accessible name.
    return sizeValue_ ? sizeValue_->accessibleName() : QString();
}

// Exact comparison, as when the segments were marked: 1.8 finds its target, 1.7 gives null.
TypographyTapTarget* TypographyPanel::lineHeightTarget(double lineHeight) const
{
    for (const auto& [value, target] : lineHeights_)
        if (value == lineHeight)
            return target;
    return nullptr;
}

TypographyTapTarget* TypographyPanel::familyTarget(const QString& family) const
{
    for (const auto& [value, target] : families_)
        if (value == family)
            return target;
    return nullptr;
}
