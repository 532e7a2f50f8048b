/*
 * Draws the multi-select action bar and carries it to whoever shows it. A click starts the
 * matching batch coroutine on the screen state, and nothing comes back to the bar directly:
 * labels, colours and enabled states are those of the last sync(). The provider announces only a
 * real change of bar, which lets the library publish the same one repeatedly.
 */
#include "app/features/shell/phone/library_multi_select_bar.h"

#include "account/src/async/detached_task.h"
#include "app/core/theme/paper_theme_controller.h"
#include "app/features/shell/phone/library_screen_state.h"
#include "app/ui/line_icons.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <algorithm>

using namespace Qt::StringLiterals;

void LibraryMultiSelectBarProvider::setBar(QWidget* bar)
{
    // bar_ is a QPointer, so a bar destroyed in the meantime reads as null here, without changed()
    // having been sent for it.
    if (bar_ == bar)
        return;
    bar_ = bar;
    Q_EMIT changed();
}

LibraryBarAction::LibraryBarAction(bool danger, QWidget* parent)
    : QAbstractButton(parent)
    , danger_(danger)
    , colors_(paperThemeData(PaperTheme::warmPaper))
{
    setCursor(Qt::PointingHandCursor);
}

void LibraryBarAction::setLook(int icon, const QString& label, bool filled)
{
    // The icon travels as an int holding a LineIcon value and is cast back when painting.
    icon_ = icon;
    filled_ = filled;
    setText(label);
    update();
}

QSize LibraryBarAction::sizeHint() const
{
    return {72, LibraryMultiSelectBar::kRowHeight};
}

void LibraryBarAction::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor color = danger_ ? QColor(0xD9, 0x3F, 0x3F) : colors_.text;
    QFont font;
    font.setPixelSize(11);
    font.setWeight(isEnabled() ? QFont::Medium : QFont::Normal);
    // Disabled wins over danger: a disabled delete button is drawn in faint text colour, not in
    // red.
    if (!isEnabled()) {
        color = colors_.text;
        color.setAlphaF(0.3);
    }
    const QFontMetricsF metrics(font);
    // Icon, gap and label are centred as one block: at height 60 with a label 13 high the block is
    // 36, so the icon starts at 12 and the text at 35.
    const qreal total = 20 + 3 + metrics.height();
    const qreal top = (height() - total) / 2;
    paintLineIcon(painter, LineIcon(icon_), QRectF(width() / 2.0 - 10, top, 20, 20), color, filled_);
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(QRectF(0, top + 23, width(), metrics.height()), Qt::AlignCenter, text());
}

LibraryMultiSelectBar::LibraryMultiSelectBar(LibraryScreenState& state, QWidget* parent)
    : QWidget(parent)
    , state_(&state)
    , colors_(paperThemeData(state.deps().theme->current()))
    , status_(new LibraryBarAction(false, this))
    , star_(new LibraryBarAction(false, this))
    , collection_(new LibraryBarAction(false, this))
    , delete_(new LibraryBarAction(true, this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 1, 8, 0);
    row->setSpacing(0);
    const auto wire = [this, row](LibraryBarAction* button, QCoro::Task<> (LibraryScreenState::*action)()) {
        row->addWidget(button, 1);
        button->setColors(colors_);
        // The shell owns the bar, so it may outlive the state; the QPointer then turns a click
        // into nothing. The coroutine runs detached because a slot can't wait for it.
        connect(button, &QAbstractButton::clicked, this, [this, action] {
            if (state_)
                startDetached((state_->*action)(), u"LibraryScreen"_s);
        });
    };
    wire(status_, &LibraryScreenState::batchToggleStatus);
    wire(star_, &LibraryScreenState::batchToggleStar);
    wire(collection_, &LibraryScreenState::batchAddToCollection);
    wire(delete_, &LibraryScreenState::batchDelete);
    collection_->setLook(int(LineIcon::FolderNew), u"加合集"_s, false);
    delete_->setLook(int(LineIcon::Bin), u"删除"_s, false);
    sync();
}

void LibraryMultiSelectBar::sync()
{
    if (!state_)
        return;
    colors_ = paperThemeData(state_->deps().theme->current());
    const QList<Article> selected = state_->selectedArticles();
    // all_of is true for an empty range, so without this an empty selection would read as all read
    // and all starred. With three selected and two of them read, allRead is false and the button
    // offers 标已读.
    const bool any = !selected.isEmpty();
    const bool allRead = any && std::all_of(selected.cbegin(), selected.cend(),
                                            [](const Article& a) { return a.status == ArticleStatus::Read; });
    const bool allStarred =
        any && std::all_of(selected.cbegin(), selected.cend(), [](const Article& a) { return a.starred; });
    status_->setLook(int(allRead ? LineIcon::Unread : LineIcon::CloudDone),
                     allRead ? u"标未读"_s : u"标已读"_s, false);
    star_->setLook(int(LineIcon::Star), allStarred ? u"取消标星"_s : u"标星"_s, allStarred);
    for (LibraryBarAction* button : {status_, star_, collection_, delete_}) {
        button->setColors(colors_);
        button->setEnabled(any);
    }
    update();
}

QSize LibraryMultiSelectBar::sizeHint() const
{
    // The extra pixel is the layout's top margin, where the bar's upper edge is painted.
    return {390, kRowHeight + 1};
}

void LibraryMultiSelectBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), colors_.surface);
    QColor shade(0, 0, 0, 10);
    painter.fillRect(QRect(0, 0, width(), 1), shade);
    QColor line = colors_.border;
    line.setAlphaF(0.5);
    painter.setPen(QPen(line, 0.5));
    painter.drawLine(QPointF(0, 0.25), QPointF(width(), 0.25));
}
