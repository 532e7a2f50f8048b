/*
 * Draws the find bar and turns clicks, typing and Escape into calls of the actions it was given;
 * it does no searching itself. Counts and colours arrive through setState(), while the query is
 * read straight from the field. Both a new state and an edit lead to refresh(), which recolours
 * the controls, decides which are shown or enabled, lays them out and asks for a repaint. The
 * counter is painted by the bar, in a slot that layoutControls() leaves free between the field and
 * the arrows.
 */
#include "app/features/reader/find/reader_search_bar.h"

#include "account/src/ui/hover_button.h"
#include "app/core/theme/app_theme.h"
#include "app/features/reader/reader_chrome.h"
#include "app/ui/line_icons.h"

#include <QKeyEvent>
#include <QPainter>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr int kSearchButtonSize = 34;
constexpr int kSearchSideMargin = 6;

// The alpha replaces whatever alpha the colour had; it is not multiplied with it.
QColor searchInk(const QColor& text, double alpha)
{
    QColor color = text;
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

// The query field: Escape leaves search wherever the reader sits (the pushed reader's own Escape
// would otherwise close the reader while the field has the focus).
class ReaderSearchField final : public QLineEdit {
public:
    ReaderSearchField(std::function<void()> escape, QWidget* parent)
        : QLineEdit(parent)
        , escape_(std::move(escape))
    {}

protected:
    // Accepting a ShortcutOverride makes Qt deliver the key as an ordinary key press to this field
    // instead of firing a shortcut bound to it; keyPressEvent() then handles it.
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::ShortcutOverride &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            event->accept();
            return true;
        }
        return QLineEdit::event(event);
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        // Holding Escape leaves the search once: the repeats do not call escape_ again but go on
        // to QLineEdit.
        if (event->key() == Qt::Key_Escape && !event->isAutoRepeat()) {
            if (escape_)
                escape_();
            return;
        }
        QLineEdit::keyPressEvent(event);
    }

private:
    std::function<void()> escape_;
};

} // namespace

// A round icon button of the bar; disabled it is drawn at a quarter of the text colour. `flipped`
// turns the icon upside down (the down chevron serves as "上一个").
class ReaderSearchBarButton final : public HoverButton {
public:
    ReaderSearchBarButton(LineIcon icon, bool flipped, const QString& tooltip, QWidget* parent)
        : HoverButton(parent)
        , icon_(icon)
        , flipped_(flipped)
    {
        setToolTip(tooltip);
        setAccessibleName(tooltip);
        setCursor(Qt::PointingHandCursor);
        // A click on a button leaves the focus in the query field, so the reader can go on typing.
        setFocusPolicy(Qt::NoFocus);
        setFixedSize(kSearchButtonSize, kSearchButtonSize);
    }

    void setInk(const QColor& ink, const QColor& disabled)
    {
        ink_ = ink;
        disabled_ = disabled;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (isEnabled() && (isHovered() || isDown())) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(searchInk(ink_, isDown() ? 0.12 : 0.07));
            painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        }
        // Turned about the button's centre, after the round background is painted. In a 34 px
        // button a point at (17, 20) lands at (17, 14).
        if (flipped_) {
            painter.translate(width() / 2.0, height() / 2.0);
            painter.rotate(180);
            painter.translate(-width() / 2.0, -height() / 2.0);
        }
        paintLineIcon(painter, icon_, QRectF(rect()).adjusted(8, 8, -8, -8), isEnabled() ? ink_ : disabled_);
    }

private:
    LineIcon icon_;
    bool flipped_;
    QColor ink_;
    QColor disabled_;
};

QString readerSearchCounterText(const QString& query, int total, int current, bool truncated)
{
    // Tested before the total, so a blank query shows nothing instead of claiming that there are
    // no results. For a real query, total 120, current 3 and truncated give "3/120+".
    if (query.trimmed().isEmpty())
        return {};
    if (total <= 0)
        return u"无结果"_s;
    return QString::number(current) + u'/' + QString::number(total) + (truncated ? u"+"_s : QString());
}

ReaderSearchBar::ReaderSearchBar(ReaderSearchBarActions actions, QWidget* parent)
    : QWidget(parent)
    , actions_(std::move(actions))
    , field_(new ReaderSearchField([this] { actions_.close(); }, this))
    , back_(new ReaderSearchBarButton(LineIcon::Back, false, u"退出查找"_s, this))
    , clear_(new ReaderSearchBarButton(LineIcon::Clear, false, u"清空"_s, this))
    , previous_(new ReaderSearchBarButton(LineIcon::ChevronDown, true, u"上一个"_s, this))
    , next_(new ReaderSearchBarButton(LineIcon::ChevronDown, false, u"下一个"_s, this))
{
    setObjectName(u"readerSearchBar"_s);
    // Qt does not erase the background of such a widget, so paintEvent() must fill the whole
    // rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
    field_->setObjectName(u"readerSearchField"_s);
    field_->setPlaceholderText(u"全篇查找"_s);
    field_->setFrame(false);
    field_->setClearButtonEnabled(false);
    QFont font = AppTheme::font();
    font.setPixelSize(15);
    field_->setFont(font);
    // The field has taken the 15 px font by now; the 12 px one set on the bar is what paintEvent()
    // draws the counter with.
    font.setPixelSize(12);
    setFont(font);

    // textEdited comes only from the user's editing, not from clear() or setText(). The clear
    // button below therefore has to refresh the bar and report the empty query itself.
    connect(field_, &QLineEdit::textEdited, this, [this](const QString& text) {
        refresh();
        actions_.changed(text);
    });
    connect(field_, &QLineEdit::returnPressed, this, [this] { actions_.submit(); });
    connect(back_, &QAbstractButton::clicked, this, [this] { actions_.close(); });
    connect(clear_, &QAbstractButton::clicked, this, [this] {
        field_->clear();
        refresh();
        actions_.changed(QString());
    });
    connect(previous_, &QAbstractButton::clicked, this, [this] { actions_.move(-1); });
    connect(next_, &QAbstractButton::clicked, this, [this] { actions_.move(1); });
    setFixedHeight(kBarHeight);
    refresh();
}

void ReaderSearchBar::setState(const ReaderSearchBarState& state)
{
    // Compared before state_ is overwritten. The inset is added to the bar's own height: an inset
    // of 23.6 rounds to 24 and gives 72 px.
    if (state.topInset != state_.topInset)
        setFixedHeight(static_cast<int>(std::lround(state.topInset)) + kBarHeight);
    state_ = state;
    refresh();
}

QAbstractButton* ReaderSearchBar::backButton() const
{
    return back_;
}

QAbstractButton* ReaderSearchBar::clearButton() const
{
    return clear_;
}

QAbstractButton* ReaderSearchBar::previousButton() const
{
    return previous_;
}

QAbstractButton* ReaderSearchBar::nextButton() const
{
    return next_;
}

QString ReaderSearchBar::counterText() const
{
    return readerSearchCounterText(field_->text(), state_.total, state_.current, state_.truncated);
}

void ReaderSearchBar::refresh()
{
    const ReaderSkin& skin = state_.options.skin();
    const QColor text = skin.textColor();
    const QColor ink = searchInk(text, skin.isDark() ? 0.82 : 0.74);
    for (ReaderSearchBarButton* button : {back_, clear_, previous_, next_})
        button->setInk(ink, searchInk(text, 0.25));
    QPalette palette = field_->palette();
    // The field's own background is transparent so that the bar's colour shows through it.
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::PlaceholderText, searchInk(text, 0.35));
    palette.setColor(QPalette::Highlight, searchInk(readerAccentColor(state_.options), 0.3));
    palette.setColor(QPalette::HighlightedText, text);
    field_->setPalette(palette);

    // Must come before layoutControls(), which reads this visibility to decide whether the field
    // gives up room for the button.
    clear_->setVisible(!field_->text().trimmed().isEmpty());
    previous_->setEnabled(state_.total > 0);
    next_->setEnabled(state_.total > 0);
    layoutControls();
    update();
}

// Places the controls from both ends and gives the field what is left. At width 400 and no inset
// the buttons sit at y 7, next at x 360, previous at 326, the counter's slot starts at 270 and a
// visible clear button stands at 236. The field starts at 44 and is 188 px wide, or 222 without
// the clear button.
void ReaderSearchBar::layoutControls()
{
    const int top = static_cast<int>(std::lround(state_.topInset));
    const int buttonTop = top + (kBarHeight - kSearchButtonSize) / 2;
    back_->move(kSearchSideMargin, buttonTop);
    int right = width() - kSearchSideMargin - kSearchButtonSize;
    next_->move(right, buttonTop);
    right -= kSearchButtonSize;
    previous_->move(right, buttonTop);
    right -= kCounterWidth; // the counter's slot
    if (clear_->isVisible()) {
        right -= kSearchButtonSize;
        clear_->move(right, buttonTop);
    }
    const int fieldLeft = kSearchSideMargin + kSearchButtonSize + 4;
    // A bar too narrow for its controls gives the field width 0 instead of a negative one.
    field_->setGeometry(fieldLeft, top, std::max(0, right - fieldLeft - 4), kBarHeight);
}

void ReaderSearchBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutControls();
}

void ReaderSearchBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const ReaderSkin& skin = state_.options.skin();
    painter.fillRect(rect(), ReaderTopBar::barColor(state_.options));
    // A faint half-pixel line along the lower edge sets the bar off from the page.
    painter.fillRect(QRectF(0, height() - 0.5, width(), 0.5), searchInk(skin.textColor(), 0.06));
    const QString counter = counterText();
    if (counter.isEmpty())
        return;
    const int top = static_cast<int>(std::lround(state_.topInset));
    // Derived from the previous button's position, so the counter follows the layout without a
    // stored rectangle.
    const QRect slot(previous_->x() - kCounterWidth, top, kCounterWidth, kBarHeight);
    painter.setFont(font());
    painter.setPen(searchInk(skin.textColor(), 0.55));
    painter.drawText(slot, Qt::AlignCenter | Qt::TextSingleLine, counter);
}
