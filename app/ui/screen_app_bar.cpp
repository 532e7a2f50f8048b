#include "app/ui/screen_app_bar.h"

#include "app/core/theme/app_theme.h"
#include "app/core/theme/paper_theme_controller.h"
#include "app/ui/line_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

QFont appBarFont(int pixels, QFont::Weight weight)
{
    QFont font = AppTheme::font();
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

void setTextColor(QLabel* label, const QColor& color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

} // namespace

ScreenAppBar::ScreenAppBar(PaperThemeController& theme, const QString& title, QWidget* parent)
    : QWidget(parent)
    , theme_(theme)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 10);
    row->setSpacing(8);
    back_ = new QToolButton(this);
    back_->setAutoRaise(true);
    back_->setToolTip(u"返回"_s);
    back_->setCursor(Qt::PointingHandCursor);
    back_->hide();
    connect(back_, &QToolButton::clicked, this, [this] {
        if (onBack_)
            onBack_();
    });
    row->addWidget(back_, 0, Qt::AlignVCenter);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    title_ = new QLabel(title, this);
    title_->setFont(appBarFont(18, QFont::Bold));
    titles->addWidget(title_);
    subtitle_ = new QLabel(this);
    subtitle_->setFont(appBarFont(12, QFont::Normal));
    subtitle_->hide();
    titles->addWidget(subtitle_);
    row->addLayout(titles, 1);
    actions_ = new QHBoxLayout;
    actions_->setSpacing(4);
    row->addLayout(actions_);
    applyTheme();
    connect(&theme_, &Notifier::changed, this, &ScreenAppBar::applyTheme);
}

QString ScreenAppBar::title() const
{
    return title_->text();
}

QString ScreenAppBar::subtitle() const
{
    return subtitle_->text();
}

void ScreenAppBar::setSubtitle(const QString& subtitle)
{
    subtitle_->setText(subtitle);
    subtitle_->setVisible(!subtitle.isEmpty());
}

void ScreenAppBar::setOnBack(std::function<void()> onBack)
{
    onBack_ = std::move(onBack);
    back_->setVisible(bool(onBack_));
}

void ScreenAppBar::addAction(QWidget* action)
{
    action->setParent(this);
    actions_->addWidget(action, 0, Qt::AlignVCenter);
}

void ScreenAppBar::applyTheme()
{
    const PaperThemeData& colors = paperThemeData(theme_.current());
    setTextColor(title_, colors.text);
    setTextColor(subtitle_, colors.muted);
    back_->setIcon(lineIcon(LineIcon::Back, colors.text, 20));
}
