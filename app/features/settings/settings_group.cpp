/*
 * Lays out a settings group as a column: an optional title, a card with the caller's rows and an
 * optional footer. The card paints its shadow, fill and border itself and masks the row container
 * to fit inside them. On a theme change the group hands the card and the labels new colours, while
 * a divider reads the theme as it paints. The theme controller is held by reference and must
 * outlive these widgets.
 */
#include "app/features/settings/settings_group.h"

#include "app/core/theme/app_theme.h"
#include "app/core/theme/paper_theme_controller.h"
#include "app/features/settings/settings_tile.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// The card: surface (dark) or white (light), a faint border and in the light themes a faint
// shadow; the rows are clipped to its rounded corners.
class SettingsGroupCard : public QWidget {
public:
    static constexpr qreal kRadius = 16;
    // Height kept free below the rows, inside the card widget, because a widget cannot paint its
    // shadow outside its own rectangle.
    static constexpr int kShadowRoom = 3;

    explicit SettingsGroupCard(QWidget* parent = nullptr)
        : QWidget(parent)
    {
        setObjectName(u"settingsGroupCard"_s);
        // The rows get a container of their own so that the mask cuts only them; on the card
        // itself it would cut off the shadow too.
        rows_ = new QWidget(this);
        rowsLayout_ = new QVBoxLayout(rows_);
        rowsLayout_->setContentsMargins(0, 0, 0, 0);
        rowsLayout_->setSpacing(0);
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, kShadowRoom);
        outer->addWidget(rows_);
    }

    QVBoxLayout* rows() const { return rowsLayout_; }
    void setColors(bool dark, const QColor& fill)
    {
        dark_ = dark;
        fill_ = fill;
        update();
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        QPainterPath corners;
        // The inset of 0.8 is the border's full width, so row backgrounds end where the border
        // begins. The radius shrinks by the same amount, 16 to 15.2, which keeps the two curves
        // parallel.
        corners.addRoundedRect(QRectF(rows_->rect()).adjusted(0.8, 0.8, -0.8, -0.8), kRadius - 0.8,
                               kRadius - 0.8);
        rows_->setMask(QRegion(corners.toFillPolygon().toPolygon()));
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A pen is centred on its path, so an inset of half its 0.8 width keeps the whole border
        // inside the rows' rectangle, from 0 to 0.8 off the edge.
        const QRectF box = QRectF(rows_->geometry()).adjusted(0.4, 0.4, -0.4, -0.4);
        if (!dark_) {
            // Black at 2 %, a blur of 8, 2 px down: a few soft layers.
            for (int layer = 3; layer >= 1; --layer) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(QColor(0, 0, 0, 3));
                // The layers overlap, so the shade is strongest close to the card and fades
                // outwards. The top edge moves by 3 - layer: even layer 3 stays level with the
                // box, and no shadow shows above the card.
                painter.drawRoundedRect(box.translated(0, 2).adjusted(-layer, -layer + 1, layer, layer),
                                        kRadius + layer, kRadius + layer);
            }
        }
        // Drawn after the shadow, so that the fill hides the part beneath the card and leaves just
        // the rim.
        painter.setBrush(fill_);
        painter.setPen(QPen(dark_ ? QColor(255, 255, 255, 20) : QColor(0, 0, 0, 13), 0.8));
        painter.drawRoundedRect(box, kRadius, kRadius);
    }

private:
    QWidget* rows_ = nullptr;
    QVBoxLayout* rowsLayout_ = nullptr;
    bool dark_ = false;
    QColor fill_ = Qt::white;
};

namespace {

// A hairline between two rows, starting under the row's text.
class SettingsGroupDivider : public QWidget {
public:
    explicit SettingsGroupDivider(PaperThemeController& theme)
        : theme_(theme)
    {
        setObjectName(u"settingsGroupDivider"_s);
        setFixedHeight(1);
        // A repaint is enough, since the divider stores no colour.
        connect(&theme_, &Notifier::changed, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(paperThemeData(theme_.current()).border, 0.6));
        // At y = 0.5 the 0.6 wide line covers 0.2 to 0.8 and so fits the widget's height of 1.
        painter.drawLine(QPointF(SettingsTile::kDividerIndent, 0.5), QPointF(width(), 0.5));
    }

private:
    PaperThemeController& theme_;
};

} // namespace

SettingsGroup::SettingsGroup(std::optional<QString> title, QList<QWidget*> children,
                             std::optional<QString> footer, PaperThemeController& theme, QWidget* parent)
    : QWidget(parent)
    , theme_(theme)
{
    setObjectName(u"settingsGroup"_s);
    auto* column = new QVBoxLayout(this);
    // Without a footer, 13 here and the card's 3 of shadow room make 16 below the visible card.
    // With one, those 3 lie between card and footer.
    column->setContentsMargins(16, 0, 16, 16 - SettingsGroupCard::kShadowRoom);
    column->setSpacing(0);
    if (title) {
        auto* label = new QLabel(*title);
        label->setObjectName(u"settingsGroupTitle"_s);
        QFont font = AppTheme::font(12.5, QFont::DemiBold);
        font.setLetterSpacing(QFont::AbsoluteSpacing, 0.2);
        label->setFont(font);
        label->setContentsMargins(8, 0, 0, 4);
        column->addWidget(label);
        title_ = label;
    }
    card_ = new SettingsGroupCard;
    for (int i = 0; i < children.size(); ++i) {
        // A divider goes before each row but the first: three rows get two, one row or an empty
        // list none.
        if (i > 0) {
            auto* divider = new SettingsGroupDivider(theme_);
            card_->rows()->addWidget(divider);
            dividers_.append(divider);
        }
        card_->rows()->addWidget(children[i]);
    }
    column->addWidget(card_);
    if (footer) {
        auto* label = new QLabel(*footer);
        label->setObjectName(u"settingsGroupFooter"_s);
        label->setFont(AppTheme::font(11.5));
        label->setWordWrap(true);
        label->setContentsMargins(8, 4, 8, 0);
        column->addWidget(label);
        footer_ = label;
    }
    // Runs after the card and labels exist, because it writes to them; the connection covers later
    // theme changes only.
    applyTheme();
    connect(&theme_, &Notifier::changed, this, &SettingsGroup::applyTheme);
}

QWidget* SettingsGroup::card() const
{
    return card_;
}

void SettingsGroup::applyTheme()
{
    const AppThemeRoles roles = AppTheme::forPaperTheme(theme_.current()).roles();
    card_->setColors(roles.dark, roles.dark ? roles.surface : QColor(Qt::white));
    const auto recolor = [](QWidget* label, QColor color) {
        // Title and footer are optional, and their pointers stay null when left out.
        if (label == nullptr)
            return;
        AppTheme::setTextColor(label, color);
    };
    recolor(title_, roles.dark ? QColor::fromRgba(0xFF8E8E93) : QColor::fromRgba(0xFF6E6E73));
    recolor(footer_, roles.dark ? QColor::fromRgba(0xFF636366) : QColor::fromRgba(0xFF8E8E93));
}
