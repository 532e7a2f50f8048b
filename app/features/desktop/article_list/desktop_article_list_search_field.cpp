/*
 * Draws the list's search field and turns its navigation keys into signals. A key press passes
 * first through the composition check, then the Ctrl+K check and the modifier check; what remains
 * of arrows, Enter and Escape is emitted, and other keys edit the text as usual. composing_, set
 * by input method events, steers both the key handling and the hint. Painting goes in layers: the
 * panel and icon, then the line edit's own text on a transparent background, then the hint when
 * there is nothing to show.
 */
#include "app/features/desktop/article_list/desktop_article_list_search_field.h"

#include "app/features/desktop/article_list/desktop_article_list_style.h"
#include "app/ui/line_icons.h"

#include <QAction>
#include <QFontMetricsF>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>

using namespace Qt::StringLiterals;
using namespace desktop_list_style;

namespace {

constexpr int kIconSize = 16;
constexpr int kIconLeft = 10;
constexpr int kTextLeft = kIconLeft + kIconSize + 6;
constexpr double kRadius = 8;
// QLineEdit keeps this much room between its margins and the text.
constexpr int kInnerMargin = 2;

// Ctrl+K belongs to the workspace (it focuses this field), not to the field's delete-to-end.
bool isWorkspaceSearchKey(const QKeyEvent* event)
{
    // The keypad flag is masked out before an exact comparison, so Ctrl+Shift+K does not match.
    return event->key() == Qt::Key_K && (event->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier;
}

} // namespace

DesktopArticleListSearchField::DesktopArticleListSearchField(QWidget* parent)
    : QLineEdit(parent)
    , colors_(paperThemeData(PaperTheme::warmPaper))
{
    setObjectName(u"desktopArticleSearch"_s);
    setFixedHeight(kSearchHeight);
    setFrame(false);
    setFont(desktop_list_style::font(13));
    // The margin is 32 - 2 = 30; the line edit adds its own 2, so typed text starts at 32, where
    // the hint is drawn too.
    setTextMargins(kTextLeft - kInnerMargin, 0, 2, 0);
    setAccessibleName(u"搜索标题、作者或来源"_s);
    clear_ = addAction(QIcon(), QLineEdit::TrailingPosition);
    clear_->setToolTip(u"清除"_s);
    clear_->setVisible(false);
    // clear() emits textChanged before cleared() goes out, so a listener of cleared() finds the
    // field empty and the button hidden.
    connect(clear_, &QAction::triggered, this, [this] {
        clear();
        Q_EMIT cleared();
    });
    connect(this, &QLineEdit::textChanged, this, &DesktopArticleListSearchField::updateClearButton);
    // Needs clear_ to exist, since it sets that action's icon.
    setColors(colors_);
}

void DesktopArticleListSearchField::setColors(const PaperThemeData& colors)
{
    colors_ = colors;
    clear_->setIcon(lineIcon(LineIcon::Clear, colors_.muted, kIconSize));
    // The alpha is part of the name, which keeps the selection background translucent.
    const auto css = [](const QColor& color) {
        return color.name(QColor::HexArgb);
    };
    setStyleSheet(u"QLineEdit#desktopArticleSearch { background: transparent; border: none; padding: 0px; "
                  "color: %1; selection-background-color: %2; selection-color: %3; }"_s.arg(
                      css(colors_.text), css(faded(colors_.accent, 0.35)), css(colors_.text)));
    update();
}

void DesktopArticleListSearchField::updateClearButton()
{
    clear_->setVisible(!text().isEmpty());
}

bool DesktopArticleListSearchField::event(QEvent* event)
{
    // An accepted override would send the key to this field as typing; leaving it ignored and
    // skipping the base class lets the shortcut fire.
    if (event->type() == QEvent::ShortcutOverride && isWorkspaceSearchKey(static_cast<QKeyEvent*>(event))) {
        event->ignore();
        return true;
    }
    return QLineEdit::event(event);
}

void DesktopArticleListSearchField::keyPressEvent(QKeyEvent* event)
{
    // While text is being composed, Enter, Escape and the arrows must not move the list or leave
    // the field.
    if (composing_) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    if (isWorkspaceSearchKey(event)) {
        event->ignore();
        return;
    }
    constexpr Qt::KeyboardModifiers held =
        Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier | Qt::ShiftModifier;
    // The keypad flag is not among these, so keypad Enter still commits.
    if ((event->modifiers() & held) != 0) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Down:
    case Qt::Key_Up:
        // No auto-repeat check here, so a held arrow keeps stepping; Enter and Escape act only on
        // the first press.
        event->accept();
        Q_EMIT moveRequested(event->key() == Qt::Key_Down ? 1 : -1);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!event->isAutoRepeat()) {
            event->accept();
            Q_EMIT commitRequested();
            return;
        }
        break;
    case Qt::Key_Escape:
        if (!event->isAutoRepeat()) {
            event->accept();
            Q_EMIT exitRequested();
            return;
        }
        break;
    default:
        break;
    }
    QLineEdit::keyPressEvent(event);
}

void DesktopArticleListSearchField::inputMethodEvent(QInputMethodEvent* event)
{
    // Set before the base call, which may emit textChanged for committed text: slots then already
    // see the composition as ended.
    composing_ = !event->preeditString().isEmpty();
    QLineEdit::inputMethodEvent(event);
    update();
}

void DesktopArticleListSearchField::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    update();
}

void DesktopArticleListSearchField::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    update();
}

void DesktopArticleListSearchField::paintEvent(QPaintEvent* event)
{
    {
        // The inner scope ends this painter before the base class opens its own on the same
        // widget.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double pen = hasFocus() ? 1.2 : 1.0;
        // Insetting by half the pen keeps the whole stroke inside the widget, 0.6 on each side
        // with focus.
        const QRectF frame = QRectF(rect()).adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2);
        painter.setPen(QPen(hasFocus() ? colors_.accent : colors_.border, pen));
        painter.setBrush(colors_.panel);
        painter.drawRoundedRect(frame, kRadius, kRadius);
        const QRectF icon(kIconLeft, (height() - kIconSize) / 2.0, kIconSize, kIconSize);
        paintLineIcon(painter, LineIcon::Search, icon, colors_.muted);
    }
    QLineEdit::paintEvent(event);
    if (text().isEmpty() && !composing_) {
        QPainter painter(this);
        const QFont hintFont = desktop_list_style::font(12.5);
        const QFontMetricsF metrics(hintFont);
        painter.setFont(hintFont);
        painter.setPen(faded(colors_.muted, 0.78));
        const double baseline = (height() - metrics.height()) / 2 + metrics.ascent();
        const QString hint = u"搜索标题、作者或来源 (Ctrl+K)"_s;
        // At a width of 300 the hint gets 300 - 32 - 8 = 260 before it is elided.
        const double room = width() - kTextLeft - 8;
        painter.drawText(QPointF(kTextLeft, baseline), metrics.elidedText(hint, Qt::ElideRight, room));
    }
}
