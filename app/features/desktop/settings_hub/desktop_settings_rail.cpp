/*
 * Draws the navigation column of the hub: painted section entries, then a divider and the account
 * entry with its avatar and two lines of text. A click only emits chosen; the highlight moves when
 * the owner calls setSelected, so a switch that a page refuses leaves the old entry marked.
 * entries_ maps each section to its entry for that purpose. The account texts are read again
 * whenever the session notifier reports a change, and the colours whenever the theme does.
 */
#include "app/features/desktop/settings_hub/desktop_settings_rail.h"

#include "account/src/providers/session_notifier.h"
#include "app/core/theme/app_theme.h"
#include "app/core/theme/paper_theme_controller.h"
#include "app/features/desktop/desktop_widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// A rail entry: what it shows is painted; selected, it sits on the accent at 11 %.
class DesktopSettingsRailEntry : public QWidget {
public:
    DesktopSettingsRailEntry(DesktopSettingsSection section, PaperThemeController& theme,
                             std::function<void()> onTap)
        : section_(section)
        , theme_(theme)
        , onTap_(std::move(onTap))
    {
        setObjectName(u"desktopSettingsRailEntry"_s);
        setAccessibleName(desktopSettingsSectionText(section));
        setCursor(Qt::PointingHandCursor);
        // paintEvent asks underMouse(), and this attribute makes Qt repaint the entry when the
        // pointer enters or leaves.
        setAttribute(Qt::WA_Hover);
        // The account entry is taller because it holds the avatar of 30 and two lines of text.
        setFixedHeight(section == DesktopSettingsSection::account ? 50 : 34);
        connect(&theme_, &Notifier::changed, this, qOverload<>(&QWidget::update));
    }

    bool selected() const { return selected_; }
    void setSelected(bool selected)
    {
        selected_ = selected;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const PaperThemeData& colors = paperThemeData(theme_.current());
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        // Selection wins over hovering, so the marked entry keeps its accent tint under the
        // pointer.
        if (selected_ || underMouse()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(selected_ ? desktopWithOpacity(colors.accent, 0.11)
                                       : desktopWithOpacity(colors.text, 0.04));
            painter.drawRoundedRect(box, 8, 8);
        }
        // The account entry's content is made of child widgets, so only the background is painted
        // for it.
        if (section_ == DesktopSettingsSection::account)
            return;
        // The icon is centred by height: in an entry of 34 it starts at (34 − 16) / 2 = 9. It
        // spans 10 to 26 across, which leaves 10 before the text at 36.
        paintLineIcon(painter, desktopSettingsSectionIcon(section_),
                      QRectF(10, (height() - 16) / 2.0, 16, 16), selected_ ? colors.accent : colors.muted);
        painter.setFont(desktopFont(13, selected_ ? QFont::DemiBold : QFont::Normal));
        painter.setPen(selected_ ? colors.text : desktopWithOpacity(colors.text, 0.82));
        const QRect text = rect().adjusted(36, 0, -8, 0);
        // The metrics are taken after setFont, so the text is shortened for the weight in use; the
        // selected entry's DemiBold usually needs more room.
        const QString shown = painter.fontMetrics().elidedText(desktopSettingsSectionText(section_),
                                                               Qt::ElideRight, text.width());
        painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, shown);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Releasing outside the entry does nothing, so a click can be called off by dragging away.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_)
            onTap_();
        event->accept();
    }
    // Accepted so that the press stops here instead of passing to the rail and what lies behind
    // it.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }

private:
    DesktopSettingsSection section_;
    PaperThemeController& theme_;
    std::function<void()> onTap_;
    bool selected_ = false;
};

// The avatar until the user's own arrives: an accent square with the product's first letter.
class DesktopSettingsInitialSquare : public QWidget {
public:
    explicit DesktopSettingsInitialSquare(PaperThemeController& theme)
        : theme_(theme)
    {
        setObjectName(u"desktopSettingsInitialSquare"_s);
        // showAccount counts this width of 30 when it works out the room for the texts.
        setFixedSize(30, 30);
        connect(&theme_, &Notifier::changed, this, qOverload<>(&QWidget::update));
    }

    QString initial() const { return kDesktopProductName.left(1); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppThemeRoles roles = AppTheme::forPaperTheme(theme_.current()).roles();
        painter.setPen(Qt::NoPen);
        painter.setBrush(roles.accent);
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
        painter.setPen(roles.onPrimary);
        painter.setFont(desktopFont(13, QFont::DemiBold));
        painter.drawText(rect(), Qt::AlignCenter, initial());
    }

private:
    PaperThemeController& theme_;
};

void setRailTextColor(QLabel* label, const QColor& color)
{
    AppTheme::setTextColor(label, color);
}

} // namespace

DesktopSettingsRail::DesktopSettingsRail(const DesktopSettingsHubServices& services, QWidget* parent)
    : QWidget(parent)
    , services_(services)
{
    setObjectName(u"desktopSettingsRail"_s);
    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 18, 11, 10);
    column->setSpacing(2);
    heading_ = new QLabel(u"设置"_s);
    QFont headingFont = desktopFont(11.5, QFont::DemiBold);
    headingFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
    heading_->setFont(headingFont);
    heading_->setContentsMargins(10, 0, 0, 8);
    column->addWidget(heading_);

    // Entries appear in the order of the calls. The section is captured by value because the
    // callback outlives the loop that adds the entries.
    const auto addEntry = [this, column](DesktopSettingsSection section) {
        auto* entry = new DesktopSettingsRailEntry(section, *services_.theme,
                                                   [this, section] { Q_EMIT chosen(section); });
        entries_.insert(section, entry);
        column->addWidget(entry);
    };
    for (const DesktopSettingsSection section :
         {DesktopSettingsSection::appearance, DesktopSettingsSection::cloudSync,
          DesktopSettingsSection::aiAndAgent, DesktopSettingsSection::exportBackup,
          DesktopSettingsSection::about})
        addEntry(section);
    // The stretch pushes the feedback and account entries to the bottom of the rail.
    column->addStretch(1);
    addEntry(DesktopSettingsSection::feedback);
    column->addSpacing(6);
    divider_ = new QWidget;
    divider_->setFixedHeight(1);
    divider_->setAutoFillBackground(true);
    column->addWidget(divider_);
    column->addSpacing(6);
    // Creates avatar_, accountName_ and accountDetail_, so it has to run before applyTheme and
    // showAccount use the labels.
    column->addWidget(buildAccountEntry());

    applyTheme();
    connect(services_.theme, &Notifier::changed, this, &DesktopSettingsRail::applyTheme);
    // Without a notifier there is nothing to follow, and the entry keeps its signed-out texts.
    if (services_.sessions != nullptr)
        connect(services_.sessions, &Notifier::changed, this, &DesktopSettingsRail::showAccount);
    showAccount();
}

QWidget* DesktopSettingsRail::buildAccountEntry()
{
    auto* entry = new DesktopSettingsRailEntry(DesktopSettingsSection::account, *services_.theme,
                                               [this] { Q_EMIT chosen(DesktopSettingsSection::account); });
    // Replaces the object name that the entry's constructor set for all entries.
    entry->setObjectName(u"desktop_settings_rail_account"_s);
    entries_.insert(DesktopSettingsSection::account, entry);
    auto* row = new QHBoxLayout(entry);
    row->setContentsMargins(10, 0, 8, 0);
    row->setSpacing(10);
    auto* square = new DesktopSettingsInitialSquare(*services_.theme);
    // The slot is handed the square and returns the widget to show; without a slot the square
    // itself is shown. The result must not be null, as the next line uses it.
    avatar_ = services_.screens.avatar ? services_.screens.avatar(square) : square;
    // Mouse events over the avatar, and over the labels below, go to the entry, whose release
    // handler reports the click.
    avatar_->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(avatar_, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    accountName_ = new QLabel;
    accountName_->setFont(desktopFont(12.5, QFont::DemiBold));
    accountDetail_ = new QLabel;
    accountDetail_->setFont(desktopFont(11));
    for (QLabel* label : {accountName_, accountDetail_}) {
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        label->setMinimumWidth(0);
        // Ignoring the size hint keeps a long name or address from asking for more width than the
        // fixed rail has.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        texts->addWidget(label);
    }
    row->addLayout(texts, 1);
    return entry;
}

// Without a session the entry invites signing in. With one, an empty nickname falls back to the
// email, so both lines then show the address, and an empty email turns the second line into a
// plain signed-in note.
void DesktopSettingsRail::showAccount()
{
    std::optional<AccountSession> session;
    if (services_.sessions != nullptr)
        session = services_.sessions->session();
    QString name = u"登录 / 注册"_s;
    // An account only shares the storage settings between devices; sync itself needs none.
    QString detail = u"可选：登录后在设备间共享云盘配置"_s;
    if (session) {
        name = session->nickname.isEmpty() ? session->email : session->nickname;
        detail = session->email.isEmpty() ? u"已登录"_s : session->email;
    }
    const QFontMetrics nameMetrics(accountName_->font());
    const QFontMetrics detailMetrics(accountDetail_->font());
    // What is left of the rail for text: minus the column's margins (10 + 11 = 21), the entry's
    // margins (10 + 8 = 18), the avatar (30) and the spacing beside it (10), 79 in all. The sum is
    // not read from the layouts, so a change to any of them has to be repeated here.
    const int room = kWidth - 21 - 18 - 30 - 10;
    accountName_->setText(nameMetrics.elidedText(name, Qt::ElideRight, room));
    accountDetail_->setText(detailMetrics.elidedText(detail, Qt::ElideRight, room));
    // The tooltip carries the full name, since the label may show a shortened one.
    accountName_->setToolTip(name);
}

void DesktopSettingsRail::setSelected(DesktopSettingsSection section)
{
    // Visits all entries, so marking one also clears the previous one. The cast relies on addEntry
    // and buildAccountEntry both inserting DesktopSettingsRailEntry objects.
    for (auto it = entries_.cbegin(); it != entries_.cend(); ++it)
        static_cast<DesktopSettingsRailEntry*>(it.value())->setSelected(it.key() == section);
}

// Sets only what the rail colours itself; the entries and the initial square repaint through their
// own connections to the theme.
void DesktopSettingsRail::applyTheme()
{
    const PaperThemeData& colors = paperThemeData(services_.theme->current());
    setRailTextColor(heading_, colors.muted);
    setRailTextColor(accountName_, colors.text);
    setRailTextColor(accountDetail_, colors.muted);
    QPalette line = divider_->palette();
    line.setColor(QPalette::Window, desktopWithOpacity(colors.border, 0.75));
    divider_->setPalette(line);
    update();
}

void DesktopSettingsRail::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const PaperThemeData& colors = paperThemeData(services_.theme->current());
    painter.fillRect(rect(), isDarkPaperTheme(services_.theme->current()) ? colors.surface : colors.panel);
    // The edge line is translucent, so it is drawn after the background and blends with it. The
    // column's right margin of 11 keeps the entries clear of it.
    painter.fillRect(QRect(width() - 1, 0, 1, height()), desktopWithOpacity(colors.border, 0.8));
}
