/*
 * Shows a bottom sheet that shares an article as a link or as a picture of its card, with a
 * preview of either. The chosen format, theme and notes switch live in the sheet; a change to one
 * of them ends in refresh(), which pushes the whole state into the widgets that buildBody() made.
 * Sharing a picture takes a snapshot of the card, has it painted and written in the background,
 * and then hands the file to the share service. One share runs at a time, and its waits are bound
 * to the sheet, which can go away while they last.
 */
#include "app/features/reader/share/article_share_sheet.h"

#include "account/src/async/background_work.h"
#include "account/src/async/detached_task.h"
#include "account/src/async/owner_bound.h"
#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"
#include "account/src/ui/hover_button.h"
#include "account/src/ui/vask_buttons.h"
#include "account/src/ui/vask_sheet.h"
#include "account/src/ui/vask_text.h"
#include "account/src/utils/app_temp_directory.h"
#include "account/src/utils/share_service.h"
#include "app/features/reader/options/reader_skin.h"
#include "app/features/reader/reader_glyphs.h"
#include "app/ui/app_toast.h"
#include "app/ui/bottom_sheet_surface.h"
#include "app/ui/progress_spinner.h"
#include "app/ui/toggle_switch.h"

#include <QBoxLayout>
#include <QClipboard>
#include <QDir>
#include <QEvent>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>
#include <QScrollArea>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

const QString kShareTag = u"ShareSheet"_s;
constexpr qreal kShareSheetRadius = 20;

struct ShareSheetColors {
    QColor surface;
    QColor text;
    QColor secondary;
    QColor track;  // the tab bar and the link box
    QColor raised; // the chosen tab
    QColor divider;
};

ShareSheetColors shareSheetColors(bool dark)
{
    // The values are matched to the struct by position, so a change in the order of its fields
    // must be made in both lists. The hex values are alpha first, then red, green and blue.
    if (dark)
        return {QColor::fromRgba(0xFF1E1E1E), QColor::fromRgba(0xFFE5E5EA), QColor::fromRgba(0xFF8E8E93),
                QColor::fromRgba(0xFF2C2C2E), QColor::fromRgba(0xFF3A3A3C), QColor(255, 255, 255, 24)};
    return {QColor(Qt::white),
            QColor::fromRgba(0xFF1A1A1A),
            QColor::fromRgba(0xFF757575),
            QColor::fromRgba(0xFFF1F1F3),
            QColor(Qt::white),
            QColor(0, 0, 0, 20)};
}

QFont shareSheetFont(int pixelSize, QFont::Weight weight = QFont::Normal)
{
    // Sizes are in pixels, so the widths measured here and the fixed sizes of the buttons share
    // one unit.
    QFont font = VaskStyle().body();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

// One tab of the format bar: raised and bold when chosen.
class ShareTabButton final : public HoverButton {
public:
    ShareTabButton(const QString& label, const ShareSheetColors& colors, QWidget* parent)
        : HoverButton(parent)
        , colors_(colors)
    {
        setText(label);
        // A click flips the check by itself. The tabs form no exclusive group; refresh() sets each
        // of them from the chosen format afterwards.
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(label);
    }
    QSize sizeHint() const override { return {96, 34}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (isChecked()) {
            QPainterPath shape;
            shape.addRoundedRect(QRectF(rect()).adjusted(3, 3, -3, -3), 8, 8);
            // A faint copy of the shape, 0.6 lower, is painted first, so just its lower edge shows
            // as a shadow under the raised tab.
            painter.fillPath(shape.translated(0, 0.6), QColor(0, 0, 0, 18));
            painter.fillPath(shape, colors_.raised);
        }
        painter.setFont(shareSheetFont(13, isChecked() ? QFont::Bold : QFont::Normal));
        painter.setPen(isChecked() || isHovered() ? colors_.text : colors_.secondary);
        painter.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    ShareSheetColors colors_;
};

// A round theme swatch in the card's background colour.
class ShareSwatchButton final : public HoverButton {
public:
    ShareSwatchButton(ShareCardTheme theme, QWidget* parent)
        : HoverButton(parent)
        , theme_(theme)
    {
        setObjectName(u"share_theme_"_s + shareCardThemeName(theme));
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(32, 32);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The circle of 26 leaves 3 free on each side of the fixed 32 × 32 button.
        const QRectF circle(3, 3, 26, 26);
        painter.setBrush(shareCardPalette(theme_).background);
        if (isChecked())
            painter.setPen(QPen(kShareAccent, 2.2));
        else
            painter.setPen(QPen(QColor(0, 0, 0, isHovered() ? 60 : 31), 1));
        // About half the pen's width: the ring is then drawn inside the circle and the swatch
        // keeps its outer size when it is chosen.
        const qreal inset = isChecked() ? 1.1 : 0.5;
        painter.drawEllipse(circle.adjusted(inset, inset, -inset, -inset));
    }

private:
    ShareCardTheme theme_;
};

// The action row's buttons: a glyph and a label, filled in the accent or outlined; a filled one
// shows a spinner while its share runs.
class ShareActionButton final : public HoverButton {
public:
    ShareActionButton(ReaderGlyph glyph, bool filled, const ShareSheetColors& colors, QWidget* parent)
        : HoverButton(parent)
        , glyph_(glyph)
        , filled_(filled)
        , colors_(colors)
    {
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(46);
        // An outlined button has no spinner, so spinner_ stays null there and each use checks for
        // it.
        if (filled_) {
            spinner_ = new ProgressSpinner(16, 2, this);
            spinner_->setColor(Qt::white);
            spinner_->hide();
        }
    }
    // Also the way to give a button its label, busy or not. The text is set before the spinner is
    // placed, because the spinner's position depends on the text's width.
    void setBusy(bool busy, const QString& label)
    {
        busy_ = busy;
        setText(label);
        setAccessibleName(label);
        if (spinner_)
            spinner_->setVisible(busy);
        layoutSpinner();
        update();
    }
    bool isBusy() const { return busy_; }
    QSize sizeHint() const override { return {160, 46}; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        HoverButton::resizeEvent(event);
        // The spinner is a child widget with a fixed place, so it has to be centred again whenever
        // the button's width changes.
        layoutSpinner();
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        const QColor content = filled_ ? QColor(Qt::white) : kShareAccent;
        if (filled_) {
            QColor fill = kShareAccent;
            // Pressed wins over hovered, and a busy button ignores hovering, so it doesn't look
            // ready for another click.
            if (isDown())
                fill = fill.darker(112);
            else if (isHovered() && !busy_)
                fill = fill.lighter(108);
            painter.fillPath(shape, fill);
        } else {
            if (isHovered() || isDown())
                painter.fillPath(shape, vaskFaded(kShareAccent, isDown() ? 0.12 : 0.06));
            painter.strokePath(shape, QPen(vaskFaded(kShareAccent, 0.6), 1));
        }
        const QFont font = shareSheetFont(14, QFont::DemiBold);
        const QFontMetricsF metrics(font);
        const qreal glyphSize = 18;
        const qreal gap = 6;
        const qreal textWidth = metrics.horizontalAdvance(text());
        // The leading mark is 18 wide as a glyph and 16 as a spinner. A busy button 240 wide with
        // a label of 60 has a total of 82, so the mark starts at 79 and the label at 101.
        const qreal total = (busy_ ? 16 : glyphSize) + gap + textWidth;
        const qreal left = (width() - total) / 2;
        // While busy the place is left empty for the spinner, which paints itself on top.
        if (!busy_)
            paintReaderGlyph(painter, glyph_, content,
                             QRectF(left, (height() - glyphSize) / 2, glyphSize, glyphSize));
        painter.setFont(font);
        painter.setPen(content);
        const qreal textLeft = left + (busy_ ? 16 : glyphSize) + gap;
        // The label gets 2 more than its measured width, so that rounding doesn't cut off its last
        // character.
        painter.drawText(QRectF(textLeft, 0, textWidth + 2, height()), Qt::AlignVCenter | Qt::AlignLeft,
                         text());
    }

private:
    void layoutSpinner()
    {
        if (!spinner_)
            return;
        // Must use the same font, gap and spinner size as paintEvent(), or the spinner would no
        // longer sit in the space left for it before the label.
        const QFontMetricsF metrics(shareSheetFont(14, QFont::DemiBold));
        const qreal total = 16 + 6 + metrics.horizontalAdvance(text());
        spinner_->setGeometry(qRound((width() - total) / 2), (height() - 16) / 2, 16, 16);
    }

    ReaderGlyph glyph_;
    bool filled_;
    ShareSheetColors colors_;
    bool busy_ = false;
    ProgressSpinner* spinner_ = nullptr;
};

// The bar behind the tabs, and the box of the link preview.
class ShareTrack final : public QWidget {
public:
    ShareTrack(QColor fill, qreal radius, QWidget* parent)
        : QWidget(parent)
        , fill_(fill)
        , radius_(radius)
    {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), radius_, radius_);
        painter.fillPath(shape, fill_);
    }

private:
    QColor fill_;
    qreal radius_;
};

VaskStyle shareSheetStyle(QWidget& context, bool dark)
{
    const ShareSheetColors colors = shareSheetColors(dark);
    // Starts from the style of the widget the sheet opens over and replaces just the colours. The
    // sheet thus follows the reader's skin, even where that differs from the style around it.
    VaskStyle style = VaskStyle::of(&context);
    style.dark = dark;
    style.surface = colors.surface;
    style.onSurface = colors.text;
    style.onSurfaceVariant = colors.secondary;
    style.barrier = QColor(0, 0, 0, dark ? 110 : 60);
    return style;
}

// Paints the card and writes it over the file of that name; returns the file's path.
QString writeShareCardImage(const ArticleShareCard& card, const QString& folder, const QString& fileName)
{
    // Every failure in here is thrown, so a path that is returned names a completely written file.
    if (folder.isEmpty())
        throw std::runtime_error("no temporary folder");
    const QByteArray bytes = renderShareCardPng(card);
    if (bytes.isEmpty())
        throw std::runtime_error("生成图片字节失败");
    const QString path = QDir(folder).filePath(fileName);
    // QSaveFile writes beside the target and puts the new file in its place on commit. If anything
    // below fails, an earlier picture of that name is left untouched.
    QSaveFile file(path);
    // The order matters: the commit is reached only once the file is open and all bytes are
    // written, so a short write can't replace the old file.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error("cannot write " + path.toStdString() + ": " +
                                 file.errorString().toStdString());
    return path;
}

} // namespace

// --- the preview -----------------------------------------------------------------------------

ArticleShareCardView::ArticleShareCardView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(u"shareCardView"_s);
    // Lays out an empty card at once, so layout_ is there for sizeHint() and paintEvent() before
    // the first real card arrives.
    setCard({});
}

void ArticleShareCardView::setCard(ArticleShareCard card)
{
    card_ = std::move(card);
    // The layout comes before the size, which is read from it. The height is rounded up, so the
    // card's last fraction of a row is still inside the widget.
    layout_ = std::make_unique<ShareCardLayout>(card_);
    setFixedSize(ArticleShareCard::kWidth, qCeil(layout_->height()));
    update();
}

QSize ArticleShareCardView::sizeHint() const
{
    return {ArticleShareCard::kWidth, qCeil(layout_->height())};
}

void ArticleShareCardView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // The widget is exactly as wide as the card and starts at its top left, so the exposed
    // rectangle needs no conversion. While scrolling, just the pieces that meet it are painted.
    layout_->paint(painter, QRectF(event->rect()));
}

// --- the sheet -------------------------------------------------------------------------------

ArticleShareSheet::ArticleShareSheet(QWidget& context, ArticleShareInputs inputs,
                                     ArticleShareServices services)
    : VaskSheetHost(&context, shareSheetStyle(context, inputs.skin && inputs.skin->isDark()),
                    VaskClosable::Dismissible,
                    {.centred = false,
                     .maxWidth = kMaxWidth,
                     .sideMargin = 0,
                     .radius = kShareSheetRadius,
                     .maxHeightRatio = 0.92,
                     .topInset = 4})
    , inputs_(std::move(inputs))
    , services_(std::move(services))
    , dark_(inputs_.skin && inputs_.skin->isDark())
    , theme_(inputs_.skin ? shareCardThemeForSkin(*inputs_.skin) : ShareCardTheme::paperWhite)
{
    setObjectName(u"articleShareSheet"_s);
    VaskSheetHost::panel()->setObjectName(u"articleShareSheetPanel"_s);
    // Lets eventFilter() paint the panel in place of the panel's own painting.
    VaskSheetHost::panel()->installEventFilter(this);
    // The builder passed on here holds a weak pointer, since it may be kept and called later. It
    // has to return a widget in any case, so an empty one stands in when the sheet is gone.
    const QPointer<ArticleShareSheet> self(this);
    setContent({.showClose = false, .contentScrolls = false},
               [self](VaskSheetScope&) -> QWidget* { return self ? self->buildBody() : new QWidget(); });
    // Puts the body into the starting state before the sheet opens, so the first frame already
    // shows the right tab, preview and labels.
    refresh();
    open();
}

// Both the preview and the shared picture come from here, so what is sent matches what is shown.
// The link format makes no use of the card, and a picture format other than the digest gives the
// full text.
ArticleShareCard ArticleShareSheet::currentCard() const
{
    return {.article = inputs_.article,
            .markdown = inputs_.markdown,
            .highlights = inputs_.highlights,
            .articleNotes = inputs_.articleNotes,
            .includeNotes = includeNotes_,
            .isDigest = format_ == ShareFormat::digest,
            .theme = theme_};
}

QWidget* ArticleShareSheet::buildBody()
{
    const ShareSheetColors colors = shareSheetColors(dark_);
    auto* column = new QWidget();
    column->setObjectName(u"articleShareBody"_s);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 16);
    layout->setSpacing(14);

    auto* header = new QHBoxLayout();
    auto* title =
        new VaskText(u"分享整篇内容"_s, shareSheetFont(16, QFont::DemiBold), colors.text, 1, column);
    title->setObjectName(u"shareSheetTitle"_s);
    header->addWidget(title, 1, Qt::AlignVCenter);
    auto* close = new VaskCloseButton(colors.text, column);
    close->setObjectName(u"shareSheetClose"_s);
    close->setToolTip(u"关闭"_s);
    close->setAccessibleName(u"关闭"_s);
    const QPointer<ArticleShareSheet> self(this);
    // The sheet is the connection's context, so the connection ends with it; the weak pointer is
    // checked as well before closing.
    connect(close, &QAbstractButton::clicked, this, [self] {
        if (self)
            self->close();
    });
    header->addWidget(close, 0, Qt::AlignVCenter);
    layout->addLayout(header);

    auto* tabs = new ShareTrack(colors.track, 10, column);
    tabs->setObjectName(u"shareFormatTabs"_s);
    auto* tabRow = new QHBoxLayout(tabs);
    tabRow->setContentsMargins(2, 2, 2, 2);
    tabRow->setSpacing(0);
    // The tabs are created in the order of kShareFormats. refresh() finds them again by that
    // position, so no other button may be added to this bar before or between them.
    for (ShareFormat format : kShareFormats) {
        auto* tab = new ShareTabButton(shareFormatTabLabel(format), colors, tabs);
        tab->setObjectName(u"shareFormatTab_%1"_s.arg(int(format)));
        connect(tab, &QAbstractButton::clicked, this, [this, format] { setFormat(format); });
        tabRow->addWidget(tab, 1);
    }
    formatTabs_ = tabs;
    layout->addWidget(tabs);

    auto* link = new ShareTrack(colors.track, 12, column);
    link->setObjectName(u"shareLinkPreview"_s);
    auto* linkColumn = new QVBoxLayout(link);
    linkColumn->setContentsMargins(16, 14, 16, 14);
    linkColumn->setSpacing(6);
    const QString linkTitle = inputs_.article.title.isEmpty() ? u"无标题"_s : inputs_.article.title;
    auto* linkTitleText = new VaskText(linkTitle, shareSheetFont(15, QFont::DemiBold), colors.text, 2, link);
    linkTitleText->setObjectName(u"shareLinkTitle"_s);
    linkColumn->addWidget(linkTitleText);
    const QString url = inputs_.article.url.isEmpty() ? u"无原文链接"_s : inputs_.article.url;
    auto* linkUrl = new VaskText(url, shareSheetFont(12), colors.secondary, 1, link);
    linkUrl->setObjectName(u"shareLinkUrl"_s);
    linkColumn->addWidget(linkUrl);
    // The link box and the card's preview are both built once, and refresh() shows the one that
    // suits the format. Switching formats therefore creates no widgets.
    linkPreview_ = link;
    layout->addWidget(link);

    auto* preview = new QScrollArea(column);
    preview->setObjectName(u"shareCardPreview"_s);
    // The sheet's content was set not to scroll, so the card, which can be very tall, scrolls
    // inside this area of fixed height instead.
    preview->setFixedHeight(kPreviewHeight);
    preview->setFrameShape(QFrame::NoFrame);
    preview->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the stage follow the viewport's width, so the card of fixed width stays centred in it.
    preview->setWidgetResizable(true);
    preview->setStyleSheet(
        u"QScrollArea, QScrollArea > QWidget > QWidget { background: %1; border-radius: 12px; }"
        " QScrollBar:vertical { width: 8px; background: transparent; margin: 6px 2px 6px 0; }"
        " QScrollBar::handle:vertical { background: %2; border-radius: 3px; min-height: 32px; }"
        " QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        " QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"_s.arg(
            colors.track.name(QColor::HexArgb), vaskFaded(colors.text, 0.25).name(QColor::HexArgb)));
    auto* stage = new QWidget();
    auto* stageLayout = new QVBoxLayout(stage);
    // With 16 on each side the stage needs 360 + 32 = 392 across to show the whole card.
    stageLayout->setContentsMargins(16, 16, 16, 16);
    auto* card = new ArticleShareCardView(stage);
    stageLayout->addWidget(card, 0, Qt::AlignHCenter | Qt::AlignTop);
    preview->setWidget(stage);
    cardPreview_ = preview;
    cardView_ = card;
    layout->addWidget(preview);

    auto* controls = new QWidget(column);
    controls->setObjectName(u"shareControlsRow"_s);
    auto* controlsRow = new QHBoxLayout(controls);
    controlsRow->setContentsMargins(0, 0, 0, 0);
    controlsRow->setSpacing(6);
    // refresh() matches swatches to themes by position, so swatches left from an earlier build
    // would shift every index.
    swatches_.clear();
    for (ShareCardTheme theme : kShareCardThemes) {
        auto* swatch = new ShareSwatchButton(theme, controls);
        swatch->setToolTip(shareCardThemeName(theme));
        connect(swatch, &QAbstractButton::clicked, this, [this, theme] { setTheme(theme); });
        swatches_.append(swatch);
        controlsRow->addWidget(swatch);
    }
    // Pushes the label and the switch to the right end, away from the swatches.
    controlsRow->addStretch(1);
    auto* switchLabel = new VaskText(u"包含划线与思考"_s, shareSheetFont(13), colors.text, 1, controls);
    controlsRow->addWidget(switchLabel, 0, Qt::AlignVCenter);
    auto* toggle = new ToggleSwitch(controls);
    toggle->setColors(kShareAccent, dark_ ? QColor(0x48, 0x48, 0x4A) : QColor(0xD9, 0xD9, 0xDE), Qt::white);
    toggle->setObjectName(u"shareIncludeNotes"_s);
    toggle->setAccessibleName(u"包含划线与思考"_s);
    // This signal also fires when code changes the switch, not just on a click, which is why
    // refresh() blocks it while setting the state.
    connect(toggle, &QAbstractButton::toggled, this, [this](bool on) { setIncludeNotes(on); });
    controlsRow->addWidget(toggle, 0, Qt::AlignVCenter);
    notesSwitch_ = toggle;
    controlsRow_ = controls;
    layout->addWidget(controls);

    auto* actions = new QHBoxLayout();
    actions->setSpacing(12);
    auto* copy = new ShareActionButton(ReaderGlyph::Copy, false, colors, column);
    copy->setObjectName(u"shareCopyUrl"_s);
    // The label of this button never changes, so it is set here once. The main button gets its
    // label from refresh(), as it depends on the format and on whether a share is running.
    copy->setBusy(false, u"复制链接"_s);
    connect(copy, &QAbstractButton::clicked, this, [this] { copyUrl(); });
    actions->addWidget(copy, 1);
    auto* main = new ShareActionButton(ReaderGlyph::Share, true, colors, column);
    main->setObjectName(u"shareMainButton"_s);
    // The share runs on its own after the click, and nothing here waits for it. Further clicks
    // meanwhile end at the busy check in shareCurrent().
    connect(main, &QAbstractButton::clicked, this, [this] { startDetached(shareCurrent(), kShareTag); });
    // In the link format the row is split one to two between copying and sharing. In the picture
    // formats the copy button is hidden and this one fills the row.
    actions->addWidget(main, 2);
    copyButton_ = copy;
    mainButton_ = main;
    layout->addLayout(actions);
    return column;
}

// Sets every widget from the fields and reads nothing back from them. It can be called after any
// change and any number of times.
void ArticleShareSheet::refresh()
{
    // There is nothing to update until the body has been built.
    if (!formatTabs_)
        return;
    const bool link = format_ == ShareFormat::link;
    // The children come in the order they were created, which is that of kShareFormats. The second
    // bound keeps the index inside that list.
    const auto tabs = formatTabs_->findChildren<QAbstractButton*>();
    for (int i = 0; i < tabs.size() && i < int(kShareFormats.size()); ++i)
        tabs[i]->setChecked(kShareFormats[std::size_t(i)] == format_);
    linkPreview_->setVisible(link);
    cardPreview_->setVisible(!link);
    controlsRow_->setVisible(!link);
    copyButton_->setVisible(link);
    for (int i = 0; i < swatches_.size(); ++i) {
        if (swatches_[i])
            swatches_[i]->setChecked(kShareCardThemes[std::size_t(i)] == theme_);
    }
    {
        // Setting the switch would otherwise emit toggled, which calls setIncludeNotes() and from
        // there this method again.
        const QSignalBlocker quiet(notesSwitch_.data());
        notesSwitch_->setChecked(includeNotes_);
    }
    // The field holds a more general type, but buildBody() puts nothing other than a
    // ShareActionButton into it, which the cast relies on.
    auto* main = static_cast<ShareActionButton*>(mainButton_.data());
    main->setBusy(busy_, busy_ ? kBusyLabel : shareFormatButtonLabel(format_));
    // Laying the card out costs time that grows with its content, so it is skipped while the
    // preview is hidden. Changing to a picture format comes back through here and brings the card
    // up to date.
    if (!link)
        cardView_->setCard(currentCard());
}

void ArticleShareSheet::setFormat(ShareFormat format)
{
    if (format == format_) {
        refresh(); // a click on the chosen tab leaves it chosen
        return;
    }
    format_ = format;
    refresh();
}

void ArticleShareSheet::setTheme(ShareCardTheme theme)
{
    // There is no early return for an unchanged theme: clicking the chosen swatch has just
    // unchecked it, and the refresh checks it again.
    theme_ = theme;
    refresh();
}

void ArticleShareSheet::setIncludeNotes(bool include)
{
    // In a digest this adds or removes the thoughts under each quote as well as the notes on the
    // whole article; in the full text it affects just the latter. The quotes stay either way.
    includeNotes_ = include;
    refresh();
}

void ArticleShareSheet::copyUrl()
{
    // Without an address the clipboard keeps what it holds, and no toast claims that something was
    // copied.
    if (inputs_.article.url.isEmpty())
        return;
    QGuiApplication::clipboard()->setText(inputs_.article.url);
    // The copy is already done at this point; the toast is optional and is left out once the sheet
    // has closed.
    if (services_.toast && !isClosed())
        services_.toast->show(this, kUrlCopiedToast);
}

QCoro::Task<> ArticleShareSheet::shareCurrent()
{
    if (busy_)
        co_return;
    // Set before the first wait, so a second click during the share finds it and leaves. The
    // refresh shows the spinner and the busy label.
    busy_ = true;
    refresh();
    // Taken before the waits, because after a failure it is the one way to tell whether the sheet
    // still exists.
    const QPointer<ArticleShareSheet> self(this);
    try {
        // A missing service takes the same path as a failed share: it is logged, a toast is shown,
        // and the button becomes usable again.
        if (!services_.share)
            throw std::runtime_error("no share service");
        if (format_ == ShareFormat::link) {
            QCoro::Task<> sharing =
                services_.share->shareText(shareLinkText(inputs_.article), inputs_.article.title);
            co_await boundTo(this, std::move(sharing));
        } else {
            // The card and the file's name are fixed here. Choosing another format or theme while
            // the share runs changes the preview but not the picture being sent.
            QCoro::Task<> sharing =
                shareCard(currentCard(), shareCardFileName(format_, inputs_.article.title));
            co_await boundTo(this, std::move(sharing));
        }
    } catch (const OwnerGone&) {
        // The sheet was destroyed during the wait, and its busy flag went with it. Nothing of it
        // may be touched from here on.
        co_return;
    } catch (const std::exception&) {
        logCaught(kShareTag, u"share failed: "_s, {.level = LogLevel::Warn});
        // The toast is shown over the sheet, so both the service and a living sheet are needed.
        // The code then goes on to the reset below.
        if (self && services_.toast)
            services_.toast->show(this, kFailedToast);
    }
    // Reached after success and after a reported failure alike; without this reset the button
    // would stay busy and block each later share.
    if (self) {
        busy_ = false;
        refresh();
    }
}

QCoro::Task<> ArticleShareSheet::shareCard(ArticleShareCard card, QString fileName)
{
    // The folder is settled before the background work starts, so the work needs no access to the
    // sheet. A folder given with the services takes precedence over the app's own.
    const QString folder = services_.tempDir.isEmpty() ? AppTempDirectory::path() : services_.tempDir;
    // The closure owns its card, folder and name and doesn't capture the sheet, so the painting
    // can run to its end even if the sheet goes away.
    QCoro::Task<QString> writing = runInBackground(
        [card = std::move(card), folder, fileName] { return writeShareCardImage(card, folder, fileName); });
    // The file is complete once this wait ends, so the service below never gets a half-written
    // picture. If the sheet is gone by then, the wait throws and services_ is not read.
    const QString path = co_await boundTo(this, std::move(writing));
    QCoro::Task<std::optional<QString>> sharing = services_.share->shareFile(path, this);
    // The optional text this yields is dropped: for this sheet a share has failed only if
    // something throws.
    co_await boundTo(this, std::move(sharing));
}

bool ArticleShareSheet::eventFilter(QObject* watched, QEvent* event)
{
    QWidget* surface = VaskSheetHost::panel();
    if (watched == surface && event->type() == QEvent::Paint) {
        const ShareSheetColors colors = shareSheetColors(dark_);
        paintBottomSheetSurface(*surface, kShareSheetRadius, colors.surface, colors.divider);
        // Returning true stops the event here, so the panel's own painting doesn't cover the
        // surface just drawn. All other events go on to the base class.
        return true;
    }
    return VaskSheetHost::eventFilter(watched, event);
}

QCoro::Task<> showArticleShareSheet(QWidget& context, ArticleShareInputs inputs,
                                    ArticleShareServices services)
{
    QPointer<ArticleShareSheet> sheet =
        new ArticleShareSheet(context, std::move(inputs), std::move(services));
    // The answer is held in a local of its own, so the sheet isn't used again after this line and
    // may be gone when the wait ends.
    const ModalAnswer<std::any> answer = sheet->answer();
    QCoro::Task<std::optional<std::any>> closing = answer.wait();
    // The caller resumes once the sheet has its answer. The value is not looked at, as closing the
    // sheet is all that counts here.
    co_await std::move(closing);
}
