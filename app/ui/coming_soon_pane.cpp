#include "app/ui/coming_soon_pane.h"

#include "account/src/async/detached_task.h"
#include "account/src/ui/show_vask_sheet.h"
#include "app/core/theme/app_theme.h"
#include "app/core/theme/paper_theme_controller.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kComingSoon = u"即将推出"_s;
constexpr int kTile = 52;

QFont sized(int pixels, QFont::Weight weight)
{
    QFont font = AppTheme::font();
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

// The pixmap holds 104 x 104 device pixels but is drawn in 52 x 52 logical units, so it stays
// sharp on a 2x screen. The 26-unit icon starts at (52 - 26) / 2 = 13 on both axes.
QPixmap tilePixmap(LineIcon icon, const QColor& accent)
{
    QPixmap pixmap(kTile * 2, kTile * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = accent;
    fill.setAlphaF(0.12f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(0, 0, kTile, kTile), 14, 14);
    painter.drawPixmap(QPointF((kTile - 26) / 2.0, (kTile - 26) / 2.0), lineIconPixmap(icon, accent, 26));
    return pixmap;
}

} // namespace

ComingSoonPane::ComingSoonPane(QString title, LineIcon icon, PaperThemeController& theme, QWidget* parent)
    : QWidget(parent)
    , title_(std::move(title))
    , icon_(icon)
    , theme_(theme)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 32, 32, 32);
    layout->addStretch(1);
    iconTile_ = new QLabel(this);
    iconTile_->setFixedSize(kTile, kTile);
    layout->addWidget(iconTile_, 0, Qt::AlignHCenter);
    layout->addSpacing(16);
    heading_ = new QLabel(title_, this);
    heading_->setFont(sized(17, QFont::Bold));
    heading_->setAlignment(Qt::AlignHCenter);
    layout->addWidget(heading_);
    layout->addSpacing(6);
    note_ = new QLabel(kComingSoon, this);
    note_->setFont(sized(13, QFont::Normal));
    note_->setAlignment(Qt::AlignHCenter);
    layout->addWidget(note_);
    layout->addStretch(1);

    // The labels must exist by now, because applyTheme uses them unchecked. The controller is held
    // by reference and has to outlive the pane.
    applyTheme();
    connect(&theme_, &Notifier::changed, this, &ComingSoonPane::applyTheme);
}

void ComingSoonPane::applyTheme()
{
    const PaperThemeData& colors = paperThemeData(theme_.current());
    iconTile_->setPixmap(tilePixmap(icon_, colors.accent));
    QPalette heading = heading_->palette();
    heading.setColor(QPalette::WindowText, colors.text);
    heading_->setPalette(heading);
    QPalette note = note_->palette();
    note.setColor(QPalette::WindowText, colors.muted);
    note_->setPalette(note);
    // The labels repaint themselves, but the page behind them is filled in paintEvent and needs
    // its own request.
    update();
}

void ComingSoonPane::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), paperThemeData(theme_.current()).page);
}

void showComingSoonSheet(QWidget* context, const QString& title)
{
    VaskBodyBuilder body = [](VaskSheetScope&) -> QWidget* {
        auto* text = new QLabel(kComingSoon);
        text->setFont(sized(13, QFont::Normal));
        text->setAlignment(Qt::AlignHCenter);
        text->setContentsMargins(0, 12, 0, 20);
        AppTheme::setRole(text, WidgetRole::muted);
        return text;
    };
    VaskSheetOptions options{.title = title};
    // The lambda captures nothing and takes its data as parameters, which the coroutine frame
    // keeps after the lambda itself is gone. The caller does not wait, and the sheet's result is
    // dropped.
    startDetached(
        [](QWidget* context, VaskBodyBuilder body, VaskSheetOptions options) -> QCoro::Task<> {
            QCoro::Task<std::any> sheet = showVaskSheetValue(context, std::move(body), std::move(options));
            co_await std::move(sheet);
        }(context, std::move(body), std::move(options)),
        u"DesktopWorkspace"_s);
}
