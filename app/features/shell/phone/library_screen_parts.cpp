/*
 * Builds the pieces around the phone library list: the app bar, the filter chips, the clipboard
 * banner and the view shown in place of the list. Each widget keeps a reference to the
 * LibraryScreenState, which must outlive it, and builds its layout once in the constructor. After
 * that, sync() or showKind() reads state and theme again and rewrites texts, colours and
 * visibility, so either must be called after a change that no connected signal reports. Clicks go
 * the other way: they call the state and leave the widget's own look to the next refresh.
 */
#include "app/features/shell/phone/library_screen_parts.h"

#include "account/src/async/detached_task.h"
#include "app/core/theme/paper_theme_controller.h"
#include "app/features/inbox/inbox_service.h"
#include "app/features/shell/phone/library_screen_state.h"
#include "app/features/sync/sync_gateway.h"
#include "app/ui/line_icons.h"
#include "app/ui/progress_spinner.h"
#include "app/ui/touch_flick.h"

#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kPartsTag = u"LibraryScreen"_s;
// The mark's style sheet in the app bar repeats this colour as #C33E2B, while this constant feeds
// only its shadow, so the two have to change together.
const QColor kMarkColor(0xC3, 0x3E, 0x2B);
const QColor kErrorColor(0xD9, 0x3F, 0x3F);

// HexArgb keeps the alpha channel. The default format of QColor::name drops it, and the
// translucent chip fills and faded link text would turn opaque.
QString partsCss(const QColor& color)
{
    return color.name(QColor::HexArgb);
}

QFont partsFont(int pixelSize, QFont::Weight weight = QFont::Normal)
{
    QFont font;
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

// A style sheet is parsed and every child polished again on each set: only a change is set.
void restyle(QWidget* widget, const QString& css)
{
    if (widget->styleSheet() != css)
        widget->setStyleSheet(css);
}

// The button is created without an icon, since icons are drawn in a theme colour and are set on
// every sync(). The radius of 20 is half the fixed size of 40, which makes the shape a circle.
QToolButton* iconButton(QWidget* parent, const QString& tooltip)
{
    auto* button = new QToolButton(parent);
    button->setToolTip(tooltip);
    button->setAutoRaise(true);
    button->setFixedSize(40, 40);
    button->setIconSize(QSize(22, 22));
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(u"QToolButton { border: none; background: transparent; border-radius: 20px; }"_s);
    return button;
}

} // namespace

// App bar ---------------------------------------------------------------------------------------

LibraryAppBar::LibraryAppBar(LibraryScreenState& state, QWidget* parent)
    : QWidget(parent)
    , state_(state)
    , colors_(paperThemeData(state.deps().theme->current()))
    , normal_(new QWidget(this))
    , selecting_(new QWidget(this))
    , name_(new QLabel(u"umora"_s, normal_))
    , mark_(new QLabel(u"L"_s, normal_))
    , syncLine_(new QLabel(normal_))
    , syncSpinner_(new ProgressSpinner(8, 1.5, normal_))
    , search_(iconButton(normal_, u"搜索"_s))
    , add_(iconButton(normal_, u"存一篇文章"_s))
    , close_(iconButton(selecting_, u"退出多选"_s))
    , selectedTitle_(new QLabel(selecting_))
    , selectAll_(new QPushButton(selecting_))
{
    // The bar holds two complete rows, one for normal use and one for multi-select, and sync()
    // shows exactly one of them. A box layout gives no room to a hidden widget, so the visible row
    // takes the whole fixed height. The labels and buttons are parented to their row in the
    // initialiser list, so both rows must be declared before them in the class.
    setFixedHeight(kHeight);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->addWidget(normal_);
    stack->addWidget(selecting_);

    auto* row = new QHBoxLayout(normal_);
    row->setContentsMargins(16, 4, 8, 4);
    row->setSpacing(0);
    mark_->setFixedSize(26, 26);
    mark_->setAlignment(Qt::AlignCenter);
    mark_->setFont(partsFont(14, QFont::Bold));
    restyle(mark_, u"QLabel { background: #C33E2B; color: white; border-radius: 6px; }"_s);
    auto* shadow = new QGraphicsDropShadowEffect(mark_);
    QColor glow = kMarkColor;
    glow.setAlphaF(0.3);
    shadow->setColor(glow);
    shadow->setOffset(0, 1);
    shadow->setBlurRadius(4);
    // The label takes ownership of the effect.
    mark_->setGraphicsEffect(shadow);
    QFont nameFont = partsFont(22, QFont::Bold);
    nameFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.3);
    name_->setFont(nameFont);
    auto* titleColumn = new QVBoxLayout;
    titleColumn->setSpacing(0);
    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(0);
    nameRow->addWidget(mark_);
    nameRow->addSpacing(8);
    nameRow->addWidget(name_);
    nameRow->addStretch(1);
    auto* syncRow = new QHBoxLayout;
    syncRow->setSpacing(4);
    syncRow->addWidget(syncSpinner_);
    syncRow->addWidget(syncLine_);
    syncRow->addStretch(1);
    syncLine_->setFont(partsFont(10, QFont::Medium));
    titleColumn->addLayout(nameRow);
    titleColumn->addLayout(syncRow);
    row->addLayout(titleColumn, 1);
    row->addWidget(search_);
    row->addWidget(add_);
    // A clicked slot cannot co_await, so the coroutine is handed to startDetached.
    connect(search_, &QToolButton::clicked, this, [this] { startDetached(state_.openSearch(), kPartsTag); });
    connect(add_, &QToolButton::clicked, this, [this] { startDetached(state_.openAddSheet(), kPartsTag); });

    auto* selectRow = new QHBoxLayout(selecting_);
    selectRow->setContentsMargins(4, 4, 12, 4);
    selectRow->addWidget(close_);
    selectRow->addSpacing(4);
    selectedTitle_->setFont(partsFont(16, QFont::Bold));
    selectRow->addWidget(selectedTitle_, 1);
    selectAll_->setFont(partsFont(14, QFont::DemiBold));
    selectAll_->setFlat(true);
    selectAll_->setCursor(Qt::PointingHandCursor);
    selectRow->addWidget(selectAll_);
    connect(close_, &QToolButton::clicked, this, [this] { state_.exitMultiSelect(); });
    connect(selectAll_, &QPushButton::clicked, this, [this] { state_.toggleSelectAll(); });

    // The gateway is optional. With one present, changes of its phase refresh the bar without the
    // screen having to call sync().
    if (SyncGateway* sync = state_.deps().sync)
        connect(sync, &SyncGateway::stateChanged, this, &LibraryAppBar::sync);
    sync();
}

// The name is split over two labels, "L" in the coloured mark and "umora" beside it, so the whole
// word is returned here instead of one label's text.
QString LibraryAppBar::titleText() const
{
    return state_.multiSelect() ? selectedTitle_->text() : u"Lumora"_s;
}

QString LibraryAppBar::syncText() const
{
    // isHidden looks at the label's own flag, while isVisible also needs every ancestor to be
    // shown. Testing the flag reports the text even before the window has appeared or while the
    // normal row is hidden.
    return syncLine_->isVisible() || !syncLine_->isHidden() ? syncLine_->text() : QString();
}

// Refreshes both rows whichever one is shown, so switching modes never reveals old colours or an
// old count. It can be called at any time and repeatedly, because restyle drops style sheets that
// have not changed.
void LibraryAppBar::sync()
{
    colors_ = paperThemeData(state_.deps().theme->current());
    const bool selecting = state_.multiSelect();
    normal_->setVisible(!selecting);
    selecting_->setVisible(selecting);
    restyle(name_, u"QLabel { color: %1; }"_s.arg(partsCss(colors_.text)));
    search_->setIcon(lineIcon(LineIcon::Search, colors_.text, 22));
    add_->setIcon(lineIcon(LineIcon::Plus, colors_.text, 22));
    close_->setIcon(lineIcon(LineIcon::Clear, colors_.text, 22));

    const SyncGateway* gateway = state_.deps().sync;
    // A missing gateway counts as Idle, which clears the line and hides the spinner.
    const SyncGateway::Phase phase = gateway ? gateway->phase() : SyncGateway::Phase::Idle;
    syncSpinner_->setColor(colors_.accent);
    syncSpinner_->setVisible(phase == SyncGateway::Phase::Syncing);
    if (phase == SyncGateway::Phase::Syncing) {
        syncLine_->setText(u"同步中…"_s);
        restyle(syncLine_, u"QLabel { color: %1; }"_s.arg(partsCss(colors_.accent)));
    } else if (phase == SyncGateway::Phase::Failed) {
        syncLine_->setText(u"⊘ 同步未完成"_s);
        restyle(syncLine_, u"QLabel { color: %1; }"_s.arg(partsCss(kErrorColor)));
    } else {
        syncLine_->clear();
    }
    // An empty label would still take up a text line, so it is hidden and the name gets the
    // height.
    syncLine_->setVisible(!syncLine_->text().isEmpty());

    const int count = int(state_.selection().size());
    selectedTitle_->setText(u"已选择 "_s + QString::number(count) + u" 篇"_s);
    restyle(selectedTitle_, u"QLabel { color: %1; }"_s.arg(partsCss(colors_.text)));
    // Both tests are needed because the selection may hold articles that the current filter hides.
    // With five visible articles selected and one hidden one as well, the count is 6 against 5,
    // and the button still offers to select all.
    const bool allSelected = state_.allVisibleSelected() && count == state_.view().visible.size();
    selectAll_->setText(allSelected ? u"取消全选"_s : u"全选"_s);
    restyle(selectAll_,
            u"QPushButton { color: %1; border: none; background: transparent; padding: 6px 8px; }"_s.arg(
                partsCss(colors_.accent)));
    // paintEvent fills with the cached colors_, so a theme change shows only after a repaint.
    update();
}

void LibraryAppBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), colors_.page);
}

// Filter chips ----------------------------------------------------------------------------------

LibraryFilterBar::LibraryFilterBar(LibraryScreenState& state, QWidget* parent)
    : QWidget(parent)
    , state_(state)
{
    // The chips sit in a strip that scrolls sideways without scroll bars, so they stay reachable
    // on narrow screens.
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    enableTouchFlick(scroll);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the strip grow to the viewport's width when the chips need less. The stretch at the end
    // of the row then takes the spare room and keeps the chips at the left.
    scroll->setWidgetResizable(true);
    restyle(scroll, u"QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"_s);
    auto* strip = new QWidget;
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(16, 6, 16, 8);
    row->setSpacing(8);
    // Chips are appended in the order of kLibraryFilters but looked up by int(filter). That array
    // must therefore list the filters in enum order, starting at 0 and without gaps, or a chip
    // would show and select the wrong filter.
    for (LibraryFilter filter : kLibraryFilters) {
        auto* chip = new QPushButton(strip);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setFixedHeight(32);
        connect(chip, &QPushButton::clicked, this, [this, filter] { state_.setFilter(filter); });
        row->addWidget(chip);
        chips_.append(chip);
    }
    row->addStretch(1);
    // The strip was created without a parent; the scroll area takes ownership here.
    scroll->setWidget(strip);
    outer->addWidget(scroll);
    // The height is the row's top margin, chip and bottom margin: 6 + 32 + 8 = 46. It has to
    // change along with any of them.
    setFixedHeight(46);
    sync();
}

QPushButton* LibraryFilterBar::chip(LibraryFilter filter) const
{
    return chips_[int(filter)];
}

QString LibraryFilterBar::chipText(LibraryFilter filter) const
{
    return chip(filter)->text();
}

void LibraryFilterBar::sync()
{
    const PaperThemeData colors = paperThemeData(state_.deps().theme->current());
    for (LibraryFilter filter : kLibraryFilters) {
        QPushButton* chip = chips_[int(filter)];
        QString text = libraryFilterLabel(filter);
        // The test is for a count being present, not for its value, so a filter with a count of 0
        // shows the 0, and one without a count shows its label alone.
        if (const std::optional<int> count = libraryChipCount(filter, state_.counts()))
            text += u" "_s + QString::number(*count);
        chip->setText(text);
        const bool current = state_.filter() == filter;
        QColor fill = current ? colors.accent : colors.panel;
        // The current chip gets a light tint of the accent and the others a half transparent panel
        // colour, so both let the page show through.
        fill.setAlphaF(current ? 0.16 : 0.5);
        chip->setFont(partsFont(13, current ? QFont::DemiBold : QFont::Medium));
        restyle(chip,
                u"QPushButton { background: %1; color: %2; border: none; border-radius: 16px; "
                "padding: 0 14px; }"_s.arg(partsCss(fill), partsCss(current ? colors.accent : colors.muted)));
    }
}

// Clipboard banner ------------------------------------------------------------------------------

LibraryClipboardBanner::LibraryClipboardBanner(LibraryScreenState& state, QWidget* parent)
    : QWidget(parent)
    , state_(state)
    , colors_(paperThemeData(state.deps().theme->current()))
    , icon_(new QLabel(this))
    , prompt_(new QLabel(u"检测到链接，存进手机？"_s, this))
    , link_(new QLabel(this))
    , save_(new QPushButton(u"保存"_s, this))
    , dismiss_(iconButton(this, u"忽略"_s))
{
    auto* row = new QHBoxLayout(this);
    // These margins include the inset of the panel drawn in paintEvent. On the left 28 is 16 of
    // inset plus 12 of padding, on the right 20 is 16 plus 4, and above and below 16 is 6 plus 10.
    row->setContentsMargins(28, 16, 20, 16);
    row->setSpacing(0);
    icon_->setFixedSize(20, 20);
    row->addWidget(icon_);
    row->addSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    prompt_->setFont(partsFont(14));
    link_->setFont(partsFont(12));
    // An explicit minimum replaces the label's own minimum hint, which for unwrapped text is the
    // full text width. Without it a long link could force the banner wider than the screen.
    link_->setMinimumWidth(40);
    texts->addWidget(prompt_);
    texts->addWidget(link_);
    row->addLayout(texts, 1);
    save_->setFlat(true);
    save_->setCursor(Qt::PointingHandCursor);
    save_->setFont(partsFont(14, QFont::DemiBold));
    row->addWidget(save_);
    row->addWidget(dismiss_);
    connect(save_, &QPushButton::clicked, this, [this] {
        if (!url_.isEmpty())
            state_.saveClipboardUrl(url_);
    });
    connect(dismiss_, &QToolButton::clicked, this, [this] { state_.dismissClipboardUrl(); });
    if (InboxService* inbox = state_.deps().inbox)
        connect(inbox, &InboxService::clipboardUrlChanged, this, &LibraryClipboardBanner::sync);
    // The effect stays on the banner for its whole life at full opacity, and sync() animates it
    // whenever a new link arrives. The banner owns it once it is set.
    auto* fade = new QGraphicsOpacityEffect(this);
    fade->setOpacity(1.0);
    setGraphicsEffect(fade);
    sync();
}

// Runs on the inbox's signal as well as on a refresh by the screen, so it has to tell a new link
// from one already shown. Without an inbox or a link the url is empty, which hides the banner.
// Multi-select hides it too, but url_ is kept, so the link is back once the mode ends.
void LibraryClipboardBanner::sync()
{
    colors_ = paperThemeData(state_.deps().theme->current());
    const InboxService* inbox = state_.deps().inbox;
    const QString url = inbox && inbox->clipboardUrl() ? *inbox->clipboardUrl() : QString();
    // Must be compared before url_ is overwritten. A refresh with the same link gives false and
    // does not fade again, while a link that was cleared and then returns counts as new.
    const bool fresh = url != url_;
    url_ = url;
    setVisible(!url_.isEmpty() && !state_.multiSelect());
    const QColor onContainer = colors_.text;
    QColor faded = onContainer;
    faded.setAlphaF(0.72);
    icon_->setPixmap(lineIconPixmap(LineIcon::Paste, onContainer, 20));
    restyle(prompt_, u"QLabel { color: %1; }"_s.arg(partsCss(onContainer)));
    restyle(link_, u"QLabel { color: %1; }"_s.arg(partsCss(faded)));
    // Only the label's text is shortened, to its width at the time of this call or 60 pixels if
    // that is larger. url_ and the tooltip keep the whole link, and saving uses url_.
    link_->setText(
        QFontMetrics(link_->font()).elidedText(url_, Qt::ElideRight, std::max(60, link_->width())));
    link_->setToolTip(url_);
    restyle(save_,
            u"QPushButton { color: %1; border: none; background: transparent; padding: 6px 10px; }"_s.arg(
                partsCss(colors_.accent)));
    dismiss_->setIcon(lineIcon(LineIcon::Clear, onContainer, 18));
    if (fresh && !url_.isEmpty()) {
        // A new link fades in anew.
        auto* animation = new QPropertyAnimation(graphicsEffect(), "opacity", this);
        animation->setDuration(300);
        animation->setStartValue(0.0);
        animation->setEndValue(1.0);
        // Each fade creates its own animation, which deletes itself at the end. The banner is its
        // parent, so a fade cut short by the banner's destruction is cleaned up as well.
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    }
    update();
}

void LibraryClipboardBanner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The page colour goes down first because the panel is only a 14 percent tint of the accent.
    // In a banner 360 wide the panel spans x 16 to 344.
    painter.fillRect(rect(), colors_.page);
    QColor container = colors_.accent;
    container.setAlphaF(0.14);
    QPainterPath panel;
    panel.addRoundedRect(QRectF(rect()).adjusted(16, 6, -16, -6), 14, 14);
    painter.fillPath(panel, container);
}

// Status views ----------------------------------------------------------------------------------

LibraryStatusView::LibraryStatusView(LibraryScreenState& state, QWidget* parent)
    : QWidget(parent)
    , state_(state)
    , spinner_(new ProgressSpinner(22, 2.2, this))
    , icon_(new QLabel(this))
    , title_(new QLabel(this))
    , text_(new QLabel(this))
    , button_(new QPushButton(this))
{
    // One column serves all kinds, with showKind() hiding what a kind does not use. The stretches
    // of 1 above and 2 below put the message higher than the middle: of 300 spare pixels, 100 go
    // above it and 200 below.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(32, 24, 32, 24);
    column->setSpacing(0);
    column->addWidget(spinner_, 0, Qt::AlignHCenter | Qt::AlignTop);
    column->addStretch(1);
    column->addWidget(icon_, 0, Qt::AlignHCenter);
    column->addSpacing(16);
    column->addWidget(title_, 0, Qt::AlignHCenter);
    column->addSpacing(8);
    column->addWidget(text_, 0, Qt::AlignHCenter);
    column->addSpacing(20);
    column->addWidget(button_);
    column->addStretch(2);
    icon_->setAlignment(Qt::AlignCenter);
    title_->setFont(partsFont(15, QFont::DemiBold));
    text_->setAlignment(Qt::AlignCenter);
    text_->setFont(partsFont(13));
    button_->setCursor(Qt::PointingHandCursor);
    // One button serves two kinds, so its action is decided by kind_ at the moment of the click.
    // Retry after a failure reloads, and the empty library opens the add sheet. The other kinds
    // hide the button.
    connect(button_, &QPushButton::clicked, this, [this] {
        if (kind_ == Kind::failed)
            state_.startReload();
        else if (kind_ == Kind::emptyLibrary)
            startDetached(state_.openAddSheet(), kPartsTag);
    });
    showKind(Kind::loading);
}

// Collects title, text and button label in that order, one per line, leaving out hidden parts. It
// tests isHidden, so it also works before the view is on screen. While loading all three are
// hidden and the result is empty.
QString LibraryStatusView::shownText() const
{
    QStringList parts;
    for (const QLabel* label : {title_, text_}) {
        if (!label->isHidden() && !label->text().isEmpty())
            parts.append(label->text());
    }
    if (!button_->isHidden())
        parts.append(button_->text());
    return parts.join(u'\n');
}

// Also the way to refresh the view: calling it again with the same kind picks up a new theme or
// filter. The labels and the button are shared, so each kind has to undo what another may have
// left on the parts it shows.
void LibraryStatusView::showKind(Kind kind)
{
    kind_ = kind;
    const PaperThemeData colors = paperThemeData(state_.deps().theme->current());
    restyle(this, u"LibraryStatusView { background: %1; }"_s.arg(partsCss(colors.page)));
    spinner_->setColor(colors.accent);
    spinner_->setVisible(kind == Kind::loading);
    icon_->setVisible(kind != Kind::loading);
    title_->setVisible(kind == Kind::emptyLibrary);
    text_->setVisible(kind != Kind::loading);
    button_->setVisible(kind == Kind::failed || kind == Kind::emptyLibrary);
    restyle(title_, u"QLabel { color: %1; }"_s.arg(partsCss(colors.text)));
    restyle(text_, u"QLabel { color: %1; }"_s.arg(partsCss(colors.muted)));
    QColor faintIcon = colors.muted;
    switch (kind) {
    case Kind::loading:
        break;
    case Kind::failed:
        icon_->setFixedSize(32, 32);
        // Clears the round background that the empty library kind puts behind the icon.
        restyle(icon_, {});
        icon_->setPixmap(lineIconPixmap(LineIcon::SyncProblem, colors.muted, 32));
        text_->setText(u"列表加载失败，稍后再试"_s);
        button_->setText(u"重试"_s);
        button_->setFlat(true);
        // Removes the paste icon left over from the empty library kind.
        button_->setIcon({});
        restyle(button_, u"QPushButton { color: %1; border: none; background: transparent; font-size: 14px; "
                         "padding: 8px; }"_s.arg(partsCss(colors.accent)));
        break;
    case Kind::emptyLibrary:
        // The radius of 36 is half of 72, which gives a disc, and the 32 pixel icon centred in it
        // leaves 20 on each side.
        icon_->setFixedSize(72, 72);
        restyle(icon_, u"QLabel { background: %1; border-radius: 36px; }"_s.arg(partsCss(colors.panel)));
        icon_->setPixmap(lineIconPixmap(LineIcon::Article, colors.muted, 32));
        title_->setText(u"还没有收藏"_s);
        text_->setText(u"去微信或即刻分享一篇文章试试，\n或者点右上角 + 粘贴链接"_s);
        button_->setText(u"粘贴链接"_s);
        button_->setFlat(false);
        button_->setIcon(lineIcon(LineIcon::Paste, colors.text, 18));
        button_->setFixedHeight(48);
        restyle(button_, u"QPushButton { color: %1; background: transparent; border: 1px solid %2; "
                         "border-radius: 24px; font-size: 14px; }"_s.arg(partsCss(colors.text),
                                                                         partsCss(colors.border)));
        break;
    case Kind::filteredEmpty:
        faintIcon.setAlphaF(0.5);
        icon_->setFixedSize(40, 40);
        restyle(icon_, {});
        icon_->setPixmap(lineIconPixmap(LineIcon::Inbox, faintIcon, 40));
        // The text depends on the filter in force at this call. Moving from one empty filter to
        // another keeps the same kind, yet showKind() must run again for the text to match.
        text_->setText(libraryFilterEmptyText(state_.filter()));
        break;
    }
}
