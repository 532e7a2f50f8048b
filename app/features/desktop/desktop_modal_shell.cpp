/*
 * Builds a modal with a title bar, a hairline and a stack of pages on top of the overlay, which
 * does the painting, fading and input handling. The constructor fills the frame, applies the theme
 * and opens it at once. Escape steps back through the pages before it closes the frame, while the
 * close button asks to close directly. showDesktopModal() wraps this in a coroutine that ends once
 * the frame has faded out.
 */
#include "app/features/desktop/desktop_modal_shell.h"

#include "account/src/ui/vask_style.h"
#include "app/core/theme/app_theme.h"
#include "app/core/theme/paper_theme_controller.h"
#include "app/features/desktop/desktop_page_stack.h"
#include "app/ui/line_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int kModalMinSide = 360;
constexpr int kModalMaxWidth = 960;
constexpr int kModalMaxHeight = 860;
constexpr int kModalWindowMargin = 48;
constexpr double kModalHeightShare = 0.86;

} // namespace

QSize desktopModalFrameSize(QSize window, QSize preferred)
{
    // Both limits are at least 360, so the clamps below have a valid range. A 1200 by 800 window
    // allows 960 by 688, and a preferred 900 by 700 becomes 900 by 688. In a window 300 wide the
    // minimum wins and the frame stays 360 wide.
    const int maxWidth = std::clamp(window.width() - kModalWindowMargin, kModalMinSide, kModalMaxWidth);
    const int maxHeight =
        std::clamp(int(window.height() * kModalHeightShare), kModalMinSide, kModalMaxHeight);
    return {std::clamp(preferred.width(), kModalMinSide, maxWidth),
            std::clamp(preferred.height(), kModalMinSide, maxHeight)};
}

DesktopModalShell::DesktopModalShell(QWidget* window, QWidget* child, const QString& title, QSize preferred,
                                     PaperThemeController& theme)
    : DesktopModalOverlay(window, theme, DesktopModalLook{})
    , preferred_(preferred)
{
    setObjectName(u"desktopModalShell"_s);
    setAccessibleName(u"关闭弹窗"_s);

    auto* column = new QVBoxLayout(frame());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget;
    header->setObjectName(u"desktopModalHeader"_s);
    // One pixel is left for the hairline below, so the two together take kHeaderHeight.
    header->setFixedHeight(kHeaderHeight - 1);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 0, 8, 0);
    row->setSpacing(8);
    title_ = new QLabel(title);
    title_->setObjectName(u"desktopModalTitle"_s);
    QFont titleFont = AppTheme::font();
    titleFont.setPixelSize(13); // 12.5 rounded: pixel sizes are whole
    titleFont.setWeight(QFont::Medium);
    title_->setFont(titleFont);
    row->addWidget(title_, 1);
    auto* close = new QToolButton;
    close->setObjectName(u"desktopModalClose"_s);
    close->setAutoRaise(true);
    close->setToolTip(u"关闭 (Esc)"_s);
    close->setAccessibleName(u"关闭 (Esc)"_s);
    close->setIconSize({17, 17});
    close->setMinimumSize(28, 28);
    close->setCursor(Qt::PointingHandCursor);
    // Clicking the button leaves the keyboard focus where it was.
    close->setFocusPolicy(Qt::NoFocus);
    connect(close, &QToolButton::clicked, this, &DesktopModalShell::requestClose);
    closeButton_ = close;
    row->addWidget(close);
    column->addWidget(header);

    hairline_ = new QWidget;
    hairline_->setFixedHeight(1);
    hairline_->setAutoFillBackground(true);
    column->addWidget(hairline_);

    pages_ = new DesktopPageStack(child);
    // The stretch gives the pages all the height that the header and hairline leave.
    column->addWidget(pages_, 1);

    // Has to follow the creation of the title, button and hairline, since it recolours all three.
    applyTheme();
    connect(&theme, &Notifier::changed, this, &DesktopModalShell::applyTheme);
    // Comes last because the frame must be filled by now, and because opening calls the virtual
    // frameSizeIn(). The overlay's constructor could not do this: the override and preferred_ are
    // not ready there.
    open();
}

QString DesktopModalShell::title() const
{
    return title_->text();
}

QSize DesktopModalShell::frameSizeIn(QSize window) const
{
    return desktopModalFrameSize(window, preferred_);
}

void DesktopModalShell::applyTheme()
{
    const PaperThemeData& colors = paperThemeData(theme().current());
    QPalette titlePalette = title_->palette();
    titlePalette.setColor(QPalette::WindowText, colors.muted);
    title_->setPalette(titlePalette);
    // The cast holds because the constructor stores a QToolButton here. The icon is drawn in a
    // fixed colour, so each theme change needs a new one.
    static_cast<QToolButton*>(closeButton_)->setIcon(lineIcon(LineIcon::Clear, colors.muted, 17));
    QPalette line = hairline_->palette();
    line.setColor(QPalette::Window, vaskFaded(colors.border, 0.65));
    hairline_->setPalette(line);
    update();
}

void DesktopModalShell::goBack()
{
    if (closing())
        return;
    // When no page could be popped, Escape closes the whole modal.
    if (!pages_->pop())
        closeFrame();
}

QCoro::Task<> showDesktopModal(QWidget* context, QWidget* child, QString title, QSize preferred,
                               PaperThemeController& theme)
{
    QWidget* window = context != nullptr ? context->window() : nullptr;
    if (window == nullptr) {
        // Without a window no shell takes the child over, so it is deleted here and the caller
        // resumes at once.
        delete child;
        co_return;
    }
    auto* shell = new DesktopModalShell(window, child, title, preferred, theme);
    // The answer comes at the end of the fade out, and its value is not used. The shell schedules
    // its own deletion right after giving it, so the pointer must not be used past this wait.
    QCoro::Task<std::optional<bool>> closing = shell->answer().wait();
    co_await std::move(closing);
}
