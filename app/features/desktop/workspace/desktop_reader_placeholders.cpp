/*
 * Builds the two centred panes that stand in for a reader, one without a selection and one for an
 * article without a body. Colours are fixed into palettes, pixmaps and buttons as these are made,
 * so a theme change deletes the whole content and builds it again through rebuild. prepareOwner
 * has to run once before the first rebuild, because centredColumn places the content between the
 * two stretches it sets up. Buttons do no work of their own; their clicks leave as signals.
 */
#include "app/features/desktop/workspace/desktop_reader_placeholders.h"

#include "account/src/ui/vask_buttons.h"
#include "account/src/ui/vask_flow_layout.h"
#include "app/core/theme/app_theme.h"
#include "app/core/theme/paper_theme_controller.h"
#include "app/features/desktop/desktop_widgets.h"
#include "app/ui/line_icons.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int kButtonHeight = 38;

QLabel* label(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    auto* result = new QLabel(text, parent);
    result->setFont(font);
    result->setWordWrap(true);
    result->setAlignment(Qt::AlignHCenter);
    // QLabel draws its text in the WindowText role, so a changed copy of its palette is set back
    // on it.
    QPalette palette = result->palette();
    palette.setColor(QPalette::WindowText, color);
    result->setPalette(palette);
    return result;
}

QPixmap markTile(const QColor& accent)
{
    constexpr int kTile = 52;
    // The pixmap has 104 × 104 pixels but, at a ratio of 2, is painted and laid out as 52 × 52.
    // That keeps it sharp on dense screens, and all coordinates below are in the smaller unit.
    QPixmap pixmap(kTile * 2, kTile * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(desktopWithOpacity(accent, 0.12));
    painter.drawRoundedRect(QRectF(0, 0, kTile, kTile), 14, 14);
    painter.setFont(desktopFont(26, QFont::Bold));
    painter.setPen(accent);
    painter.drawText(QRectF(0, 0, kTile, kTile), Qt::AlignCenter, kDesktopProductName.left(1));
    return pixmap;
}

VaskButton* button(const QString& text, VaskButton::Kind kind, const AppThemeRoles& roles, QWidget* parent)
{
    // A filled button has the accent behind its text and so takes onPrimary for it; the other
    // kinds write in the accent itself.
    const bool filled = kind == VaskButton::Kind::Filled;
    auto* result =
        new VaskButton(text, kind, filled ? roles.onPrimary : roles.accent, roles.accent, roles.text, parent);
    result->setFont(desktopFont(13.5, QFont::Medium));
    result->setFixedHeight(kButtonHeight);
    return result;
}

// A key hint: a small rounded label, for reading only.
class ShortcutChip final : public QLabel {
public:
    ShortcutChip(const QString& text, const PaperThemeData& colors, QWidget* parent)
        : QLabel(text, parent)
        , colors_(colors)
    {
        setFont(desktopFont(11.5));
        // The margins keep the text clear of the box drawn in paintEvent and count towards the
        // label's size hint.
        setContentsMargins(9, 4, 9, 4);
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, colors.muted);
        setPalette(palette);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(colors_.border, 1));
            painter.setBrush(colors_.panel);
            // A pen of width 1 is centred on the path. Moving the edges in by 0.5 puts the line on
            // whole pixels, from 0 to 1 at the left, and inside the widget.
            painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        }
        QLabel::paintEvent(event);
    }

private:
    // A copy taken when the chip is made; it cannot go stale, because a theme change replaces the
    // chips.
    PaperThemeData colors_;
};

// A centred column of at most `maxWidth` inside `owner`, replacing the one before.
QVBoxLayout* centredColumn(QWidget* owner, QWidget*& content, int maxWidth)
{
    // Deleting the old content also takes it out of the layout and deletes its children. Pointers
    // to buttons inside it dangle from here until the caller's rebuild sets them again. On the
    // first call it is null and nothing happens.
    delete content;
    content = new QWidget(owner);
    content->setMaximumWidth(maxWidth);
    // With a vertical Maximum policy the content grows no taller than its hint, so the spare
    // height goes to the stretches.
    content->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    // The cast is unchecked and relies on prepareOwner having given the owner a QVBoxLayout.
    auto* outer = static_cast<QVBoxLayout*>(owner->layout());
    // Index 1 lies between the two stretches; with the old content gone they are again items 0 and
    // 1.
    outer->insertWidget(1, content, 0, Qt::AlignHCenter);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    return column;
}

void prepareOwner(QWidget* owner)
{
    auto* outer = new QVBoxLayout(owner);
    outer->setContentsMargins(32, 32, 32, 32);
    // Two equal stretches share the spare height above and below, which centres whatever is put
    // between them.
    outer->addStretch(1);
    outer->addStretch(1);
}

} // namespace

DesktopEmptyReader::DesktopEmptyReader(PaperThemeController& theme, QWidget* parent)
    : QWidget(parent)
    , theme_(theme)
{
    prepareOwner(this);
    rebuild();
    connect(&theme_, &Notifier::changed, this, &DesktopEmptyReader::rebuild);
}

QStringList DesktopEmptyReader::shortcutHints() const
{
    // These are words only. No key is bound here, so a shortcut that changes elsewhere needs its
    // hint changed too.
    return {u"Ctrl+K 搜索"_s, u"Ctrl+R 同步"_s, u"Ctrl+I 伴读栏"_s, u"↑/↓ 切换文章"_s};
}

void DesktopEmptyReader::rebuild()
{
    const PaperThemeData& colors = paperThemeData(theme_.current());
    const AppThemeRoles roles = AppTheme::forPaperTheme(theme_.current()).roles();
    QVBoxLayout* column = centredColumn(this, content_, 380);

    auto* mark = new QLabel(content_);
    mark->setPixmap(markTile(colors.accent));
    mark->setFixedSize(52, 52);
    column->addWidget(mark, 0, Qt::AlignHCenter);
    column->addSpacing(18);
    column->addWidget(label(u"选择一篇文章开始精读"_s, desktopFont(16, QFont::Bold), colors.text, content_));
    column->addSpacing(8);
    column->addWidget(label(u"所有正文、配图、划线与想法均本地留存，支持多端云同步。"_s, desktopFont(13),
                            colors.muted, content_));
    column->addSpacing(22);
    VaskButton* add = button(u"收藏新链接 (Ctrl+N)"_s, VaskButton::Kind::Filled, roles, content_);
    add->setIcon(lineIcon(LineIcon::Plus, Qt::white, 18));
    // Set anew on each rebuild, as the button before it was deleted with the old content; callers
    // of addButton should not keep the pointer across a theme change.
    addButton_ = add;
    connect(add, &QAbstractButton::clicked, this, &DesktopEmptyReader::addArticleRequested);
    column->addWidget(add, 0, Qt::AlignHCenter);
    column->addSpacing(22);
    auto* chips = new QWidget(content_);
    auto* flow = new VaskFlowLayout(8, chips);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const QString& hint : shortcutHints())
        flow->addWidget(new ShortcutChip(hint, colors, chips));
    column->addWidget(chips);
}

DesktopDegradedArticlePane::DesktopDegradedArticlePane(Article article, PaperThemeController& theme,
                                                       QWidget* parent)
    : QWidget(parent)
    , article_(std::move(article))
    , theme_(theme)
{
    prepareOwner(this);
    rebuild();
    connect(&theme_, &Notifier::changed, this, &DesktopDegradedArticlePane::rebuild);
}

void DesktopDegradedArticlePane::rebuild()
{
    const PaperThemeData& colors = paperThemeData(theme_.current());
    const AppThemeRoles roles = AppTheme::forPaperTheme(theme_.current()).roles();
    QVBoxLayout* column = centredColumn(this, content_, 440);

    auto* icon = new QLabel(content_);
    icon->setPixmap(lineIconPixmap(LineIcon::Article, desktopWithOpacity(colors.muted, 0.6), 40));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addSpacing(16);
    column->addWidget(label(article_.title, desktopFont(17, QFont::Bold), colors.text, content_));
    column->addSpacing(10);
    column->addWidget(label(
        u"这篇文章尚未解析出本地正文（可能是受限页面或仅保存了链接），你可以重新抓取、打开原文或手动粘贴正文。"_s,
        desktopFont(13), colors.muted, content_));
    column->addSpacing(22);

    auto* actions = new QWidget(content_);
    auto* flow = new VaskFlowLayout(10, actions);
    flow->setContentsMargins(0, 0, 0, 0);
    // The old buttons are already deleted. Without this reset an article with no URL would skip
    // the block below and leave both pointers dangling.
    refetch_ = nullptr;
    openOriginal_ = nullptr;
    // Both actions need an address to go to, so they appear or stay away together.
    if (!article_.url.isEmpty()) {
        refetch_ = button(u"重新解析"_s, VaskButton::Kind::Filled, roles, actions);
        openOriginal_ = button(u"打开原文"_s, VaskButton::Kind::Outlined, roles, actions);
        flow->addWidget(refetch_);
        flow->addWidget(openOriginal_);
        // The signal carries a reference to this pane's own article_. A slot that goes on working
        // after the pane may be gone has to take a copy.
        connect(refetch_, &QAbstractButton::clicked, this, [this] { Q_EMIT refetchRequested(article_); });
        connect(openOriginal_, &QAbstractButton::clicked, this,
                [this] { Q_EMIT openOriginalRequested(article_); });
    }
    // Offered with or without a URL, so the pane always has at least one way on.
    complete_ = button(u"手动补正文"_s, VaskButton::Kind::Outlined, roles, actions);
    flow->addWidget(complete_);
    connect(complete_, &QAbstractButton::clicked, this,
            [this] { Q_EMIT completeManuallyRequested(article_); });
    column->addWidget(actions);
}
