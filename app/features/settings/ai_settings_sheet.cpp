/*
 * Builds and runs the sheet in which the user enters, tests and saves the AI service settings. The
 * constructor copies the stored settings into state fields, builds the widgets and then fills the
 * line edits. Handlers such as choosePreset() change the state fields and call refresh(), which
 * sets the widgets from them. The texts live in the line edits, and entered() joins them with the
 * protocol into one AiConfig. Test and save run as detached coroutines on such a copy; a passing
 * test records its copy in passed_, against which save() compares.
 */
#include "app/features/settings/ai_settings_sheet.h"

#include "account/src/async/detached_task.h"
#include "account/src/async/owner_bound.h"
#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"
#include "account/src/ui/vask_buttons.h"
#include "account/src/ui/vask_message_bar.h"
#include "account/src/ui/vask_sheet_overlay.h"
#include "account/src/utils/user_facing_error.h"
#include "app/features/ai/ai_provider_preset.h"
#include "app/features/ai/ai_service.h"
#include "app/features/settings/settings_controller.h"
#include "app/ui/line_icons.h"

#include <QAbstractButton>
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <any>

using namespace Qt::StringLiterals;

namespace {

const QString kAiSheetTag = u"AiSettingsSheet"_s;
// Long enough to read the keyring notice through.
constexpr std::chrono::milliseconds kMemoryOnlyNoticeDuration{12000};

enum class AiSheetGlyph { sparkle, shield, eye, eyeOff, paste, check, error };

// The sheet's own small icons, drawn on a 24-unit grid in `color`.
QPixmap aiSheetGlyph(AiSheetGlyph glyph, const QColor& color, int size)
{
    // The pixmap holds physical pixels but is drawn and laid out in logical ones: at size 22 and a
    // ratio of 2 it has 44 by 44 pixels and still counts as 22 wide.
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Maps the 24-unit grid to the asked size. The pen scales along, so its width of 1.8 becomes
    // 1.5 at size 20.
    painter.scale(size / 24.0, size / 24.0);
    QPen pen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    switch (glyph) {
    case AiSheetGlyph::sparkle: {
        // Four curves join the tips that lie `reach` from the centre. Their control points sit
        // only `waist` away on the diagonals, which bends the sides inwards. For the large star
        // the top tip is (10, 5) and the first control point (11.6, 11.4).
        const auto star = [&painter, &color](QPointF centre, qreal reach, qreal waist) {
            QPainterPath path;
            path.moveTo(centre.x(), centre.y() - reach);
            path.quadTo(centre.x() + waist, centre.y() - waist, centre.x() + reach, centre.y());
            path.quadTo(centre.x() + waist, centre.y() + waist, centre.x(), centre.y() + reach);
            path.quadTo(centre.x() - waist, centre.y() + waist, centre.x() - reach, centre.y());
            path.quadTo(centre.x() - waist, centre.y() - waist, centre.x(), centre.y() - reach);
            painter.fillPath(path, color);
        };
        star({10, 13}, 8, 1.6);
        star({18.5, 5.5}, 3.5, 0.8);
        break;
    }
    case AiSheetGlyph::shield: {
        QPainterPath path;
        path.moveTo(12, 3);
        path.lineTo(19.5, 6);
        path.cubicTo(19.5, 13, 17, 18.5, 12, 21);
        path.cubicTo(7, 18.5, 4.5, 13, 4.5, 6);
        // Closing the path draws the upper left edge, from (4.5, 6) back to (12, 3).
        path.closeSubpath();
        painter.drawPath(path);
        painter.drawPolyline(QPolygonF({{8.8, 12}, {11, 14.2}, {15.4, 9.6}}));
        break;
    }
    case AiSheetGlyph::eye:
    case AiSheetGlyph::eyeOff: {
        QPainterPath path;
        path.moveTo(2.5, 12);
        path.quadTo(12, 2.5, 21.5, 12);
        path.quadTo(12, 21.5, 2.5, 12);
        painter.drawPath(path);
        painter.drawEllipse(QPointF(12, 12), 3, 3);
        // Both eye glyphs share the outline and the pupil; the crossed one adds a slash.
        if (glyph == AiSheetGlyph::eyeOff)
            painter.drawLine(QPointF(4, 20), QPointF(20, 4));
        break;
    }
    case AiSheetGlyph::paste:
        painter.drawRoundedRect(QRectF(5, 4.5, 14, 16.5), 2, 2);
        painter.drawRoundedRect(QRectF(9, 2.5, 6, 4), 1, 1);
        painter.drawLine(QPointF(8.5, 11), QPointF(15.5, 11));
        painter.drawLine(QPointF(8.5, 15), QPointF(13.5, 15));
        break;
    case AiSheetGlyph::check:
        painter.drawEllipse(QPointF(12, 12), 9, 9);
        painter.drawPolyline(QPolygonF({{7.8, 12.2}, {10.6, 15}, {16.2, 9.2}}));
        break;
    case AiSheetGlyph::error:
        painter.drawEllipse(QPointF(12, 12), 9, 9);
        painter.drawLine(QPointF(12, 7.5), QPointF(12, 13));
        // The brush is set after the circle is drawn, so the circle stays an outline and only the
        // dot is filled.
        painter.setBrush(color);
        painter.drawEllipse(QPointF(12, 16.3), 0.6, 0.6);
        break;
    }
    return pixmap;
}

// A card of a choice row: rounded, the accent's border, tint and a bold label while checked.
class AiChoiceCard : public QAbstractButton {
public:
    AiChoiceCard(const QString& label, const VaskStyle& style, QWidget* parent = nullptr)
        : QAbstractButton(parent)
        , style_(style)
    {
        setText(label);
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override
    {
        // Measured in bold because a checked card paints its label in bold; the hint then stays
        // the same in both states.
        QFont bold = font();
        bold.setBold(true);
        return {QFontMetrics(bold).horizontalAdvance(text()) + 20, 44};
    }
    // Lets a narrow layout squeeze the card below its label's width; paintEvent() then shortens
    // the text with an ellipsis.
    QSize minimumSizeHint() const override { return {40, 44}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The inset of 0.75 is half the widest pen, 1.5, so the checked border is not cut off at
        // the widget's edge.
        const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
        const bool on = isChecked();
        painter.setPen(QPen(on ? style_.primary : vaskFaded(style_.onSurface, 0.16), on ? 1.5 : 1.0));
        painter.setBrush(on ? vaskFaded(style_.primary, style_.dark ? 0.22 : 0.09)
                            : vaskFaded(style_.onSurface, underMouse() ? 0.06 : 0.025));
        painter.drawRoundedRect(box, 12, 12);
        QFont label = font();
        label.setBold(on);
        painter.setFont(label);
        painter.setPen(on ? style_.primary : style_.onSurface);
        painter.drawText(rect(), Qt::AlignCenter,
                         fontMetrics().elidedText(text(), Qt::ElideRight, width() - 8));
    }
    // The fill depends on underMouse(), so entering and leaving each need a repaint.
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }

private:
    VaskStyle style_;
};

// A small turning ring, shown while a test runs.
class AiBusyRing : public QWidget {
public:
    AiBusyRing(QColor color, QWidget* parent)
        : QWidget(parent)
        , color_(std::move(color))
    {
        setFixedSize(20, 20);
        // The ring lies on top of the test button, so mouse events pass through it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        timer_.setInterval(40);
        connect(&timer_, &QTimer::timeout, this, [this] {
            // Steps of 24 degrees make a full turn in 15 ticks, which at 40 ms each is about 0.6
            // seconds.
            angle_ = (angle_ + 24) % 360;
            update();
        });
    }

protected:
    // The timer follows the visibility, so refresh() starts and stops the turning just by showing
    // and hiding the ring.
    void showEvent(QShowEvent*) override { timer_.start(); }
    void hideEvent(QHideEvent*) override { timer_.stop(); }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(color_, 2.2, Qt::SolidLine, Qt::RoundCap));
        // Qt takes arc angles in sixteenths of a degree, counted counter-clockwise. The minus sign
        // makes the three-quarter arc turn clockwise as angle_ grows.
        painter.drawArc(QRectF(2, 2, 16, 16), -angle_ * 16, 270 * 16);
    }

private:
    QColor color_;
    QTimer timer_;
    int angle_ = 0;
};

// The tappable row that opens and closes the address area.
class AiDisclosureRow : public QAbstractButton {
public:
    AiDisclosureRow(const QString& label, const VaskStyle& style, QWidget* parent = nullptr)
        : QAbstractButton(parent)
        , style_(style)
    {
        setText(label);
        // Checked while the area is open.
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override { return {200, 40}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(style_.onSurfaceVariant);
        // The 30 pixels kept free on the right hold the arrow, which starts 22 pixels from the
        // edge.
        painter.drawText(rect().adjusted(2, 0, -30, 0), Qt::AlignVCenter | Qt::AlignLeft, text());
        const QPixmap arrow = lineIconPixmap(LineIcon::ChevronDown, style_.onSurfaceVariant, 18);
        const QRectF target(width() - 22, (height() - 18) / 2.0, 18, 18);
        painter.save();
        // The origin moves to the arrow's centre first, so that the half turn flips the arrow in
        // place.
        painter.translate(target.center());
        if (isChecked())
            painter.rotate(180);
        painter.drawPixmap(QRectF(-9, -9, 18, 18), arrow, arrow.rect());
        painter.restore();
    }

private:
    VaskStyle style_;
};

// The label is returned without a parent and gets one through the layout it is added to.
QLabel* aiSheetFieldLabel(const QString& text, const VaskStyle& style)
{
    auto* label = new QLabel(text);
    QFont font = style.body();
    font.setBold(true);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, style.onSurface);
    label->setPalette(palette);
    label->setStyleSheet(u"color: %1;"_s.arg(style.onSurface.name()));
    return label;
}

// A lighter green for a dark style and a darker one for a light style. refresh() uses it for the
// text of a success and, faded, for the box's border and fill.
QColor aiSheetSuccessColor(const VaskStyle& style)
{
    return style.dark ? QColor(0x81, 0xC7, 0x84) : QColor(0x2E, 0x7D, 0x32);
}

} // namespace

// Completes at once, without a sheet, when `context` is null.
QCoro::Task<> AiSettingsSheet::show(QWidget* context, SettingsController& settings, const AiService& ai)
{
    QWidget* window = context ? context->window() : nullptr;
    if (window == nullptr)
        co_return;
    // Inside an open dialog of the kit, so that it stands above that dialog.
    QWidget* host = VaskSheetOverlay::topmost(window);
    if (host == nullptr)
        host = window;
    // The constructor ends with open(), so all that is left to do here is to wait for the answer.
    QPointer<AiSettingsSheet> sheet = new AiSettingsSheet(host, VaskStyle::of(context), settings, ai);
    QCoro::Task<std::optional<std::any>> answering = sheet->answer().wait();
    // Nothing of the sheet is used after the wait, so it does not matter whether it still exists
    // by then.
    co_await std::move(answering);
}

// The order matters: the state fields are set first, setContent() then supplies the widgets, and
// the texts and refresh() need those widgets.
AiSettingsSheet::AiSettingsSheet(QWidget* host, VaskStyle style, SettingsController& settings,
                                 const AiService& ai)
    : VaskSheetHost(host, std::move(style), VaskClosable::Dismissible,
                    {.centred = false,
                     .maxWidth = kMaxWidth,
                     .sideMargin = 0,
                     .radius = kCornerRadius,
                     .maxHeightRatio = 0.94,
                     .topInset = 8})
    , settings_(settings)
    , ai_(ai)
{
    setObjectName(u"aiSettingsSheet"_s);
    panel()->setObjectName(u"aiSettingsSheetPanel"_s);
    const AppSettings stored = settings_.state();
    // Which card is selected is not read from the settings as such but derived from the stored
    // address.
    selectedPresetId_ = AiProviderPreset::idFor(stored.aiBaseUrl);
    protocol_ = AiProviderPreset::protocolFor(stored.aiBaseUrl, stored.aiProtocol);
    // The area starts closed only if address and model are both the OpenAI-compatible defaults. A
    // different model at the default address is enough to open it, so that a custom setup is
    // visible at once.
    addressAreaOpen_ = !(stored.aiBaseUrl == AiConfig::defaultBaseUrlFor(AiProtocol::openaiCompatible) &&
                         stored.aiModel == AiConfig::defaultModelFor(AiProtocol::openaiCompatible));

    VaskSheetContent content{.title = u"AI 辅助阅读配置"_s,
                             .titleIcon =
                                 QIcon(aiSheetGlyph(AiSheetGlyph::sparkle, this->style().primary, 22)),
                             .showClose = true,
                             .actions = {},
                             .contentScrolls = true,
                             .titleMaxLines = 1};
    setContent(std::move(content), [this](VaskSheetScope&) { return buildBody(); });
    // These fields are null until buildBody() has run, so the texts cannot be set before
    // setContent().
    keyField_->setText(stored.aiApiKey);
    urlField_->setText(stored.aiBaseUrl);
    modelField_->setText(stored.aiModel);
    // Gives the cards, icons and foldable parts their first state before the sheet opens.
    refresh();
    open();
}

// Creates the column from top to bottom and keeps pointers to the widgets that refresh() updates
// later. States such as checked cards, the eye icon and the visible areas are left to refresh(),
// so they are decided in one place.
QWidget* AiSettingsSheet::buildBody()
{
    const VaskStyle& style = this->style();
    auto* body = new QWidget;
    body->setObjectName(u"aiSettingsBody"_s);
    // Set on the body, the rules also reach the line edits of the address area. HexArgb keeps the
    // alpha of the faded colours, which a plain name() would drop.
    body->setStyleSheet(u"QLineEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 10px;"
                        u" padding: 8px 10px; selection-background-color: %4; }"
                        u"QLineEdit:focus { border: 1.5px solid %4; }"_s.arg(
                            vaskFaded(style.onSurface, 0.04).name(QColor::HexArgb), style.onSurface.name(),
                            vaskFaded(style.onSurface, 0.18).name(QColor::HexArgb), style.primary.name()));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(12);
    column->addWidget(buildNotice());

    auto* presets = new QHBoxLayout;
    presets->setSpacing(8);
    for (const AiProviderPreset& preset : AiProviderPreset::all()) {
        auto* card = new AiChoiceCard(preset.name, style);
        card->setObjectName(u"aiPreset_"_s + preset.id);
        // Connected to clicked, not toggled: refresh() calls setChecked() on the cards, which
        // emits toggled and would lead back into choosePreset(). The id is captured by value
        // because the handler outlives the loop.
        connect(card, &QAbstractButton::clicked, this, [this, id = preset.id] { choosePreset(id); });
        // The id is kept beside the card so that refresh() can check the one that matches
        // selectedPresetId_.
        presetCards_.append({preset.id, card});
        presets->addWidget(card, 1);
    }
    auto* custom = new AiChoiceCard(u"自定义"_s, style);
    custom->setObjectName(u"aiPreset_custom"_s);
    connect(custom, &QAbstractButton::clicked, this, [this] { choosePreset(AiProviderPreset::kCustomId); });
    presetCards_.append({AiProviderPreset::kCustomId, custom});
    presets->addWidget(custom, 1);
    column->addLayout(presets);

    auto* keyRow = new QHBoxLayout;
    keyRow->addWidget(aiSheetFieldLabel(u"API Key"_s, style));
    keyRow->addStretch(1);
    auto* paste =
        new VaskButton(u"粘贴"_s, VaskButton::Kind::Text, style.primary, style.primary, style.onSurface);
    paste->setObjectName(u"aiPasteKey"_s);
    paste->setIcon(QIcon(aiSheetGlyph(AiSheetGlyph::paste, style.primary, 16)));
    connect(paste, &QAbstractButton::clicked, this, &AiSettingsSheet::pasteKey);
    keyRow->addWidget(paste);
    column->addLayout(keyRow);

    keyField_ = new QLineEdit;
    keyField_->setObjectName(u"aiKeyField"_s);
    keyField_->setPlaceholderText(u"sk-..."_s);
    // The action starts without an icon; refresh() picks one from keyHidden_.
    eyeAction_ = keyField_->addAction(QIcon(), QLineEdit::TrailingPosition);
    eyeAction_->setObjectName(u"aiKeyEye"_s);
    connect(eyeAction_, &QAction::triggered, this, &AiSettingsSheet::toggleKeyHidden);
    column->addWidget(keyField_);

    disclosure_ = new AiDisclosureRow(u"服务地址与模型设置"_s, style);
    disclosure_->setObjectName(u"aiAddressToggle"_s);
    connect(disclosure_, &QAbstractButton::clicked, this, &AiSettingsSheet::toggleAddressArea);
    column->addWidget(disclosure_);
    column->addWidget(buildAddressArea());

    resultBox_ = new QWidget;
    resultBox_->setObjectName(u"aiResultBox"_s);
    // Makes Qt paint the background from the style sheet that refresh() sets on this box.
    resultBox_->setAttribute(Qt::WA_StyledBackground);
    auto* resultRow = new QHBoxLayout(resultBox_);
    resultRow->setContentsMargins(12, 10, 12, 10);
    resultRow->setSpacing(8);
    resultIcon_ = new QLabel;
    resultIcon_->setAlignment(Qt::AlignTop);
    resultText_ = new QLabel;
    resultText_->setObjectName(u"aiResultText"_s);
    resultText_->setWordWrap(true);
    // Lets the user select the message, for example to copy an error.
    resultText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    resultRow->addWidget(resultIcon_);
    resultRow->addWidget(resultText_, 1);
    column->addWidget(resultBox_);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    testButton_ = new VaskButton(u"测试连接"_s, VaskButton::Kind::Outlined, style.primary, style.primary,
                                 style.onSurface);
    testButton_->setObjectName(u"aiTestConnection"_s);
    connect(testButton_, &QAbstractButton::clicked, this, &AiSettingsSheet::runConnectionTest);
    // The ring is a child of the button and in no layout, so refresh() has to place it by hand.
    testBusy_ = new AiBusyRing(style.primary, testButton_);
    testBusy_->hide();
    auto* save = new VaskButton(u"保存配置"_s, VaskButton::Kind::Filled, style.onPrimary, style.primary,
                                style.onSurface);
    save->setObjectName(u"aiSave"_s);
    connect(save, &QAbstractButton::clicked, this, &AiSettingsSheet::save);
    // The stretch factors share out the row 2 to 3, which makes saving the wider button.
    buttons->addWidget(testButton_, 2);
    buttons->addWidget(save, 3);
    column->addSpacing(4);
    column->addLayout(buttons);
    return body;
}

QWidget* AiSettingsSheet::buildNotice()
{
    const VaskStyle& style = this->style();
    auto* notice = new QWidget;
    notice->setObjectName(u"aiNotice"_s);
    notice->setAttribute(Qt::WA_StyledBackground);
    // The selector by object name keeps the background and the round corners off the labels
    // inside.
    notice->setStyleSheet(u"#aiNotice { background: %1; border-radius: 12px; }"_s.arg(
        vaskFaded(style.primary, style.dark ? 0.16 : 0.07).name(QColor::HexArgb)));
    auto* row = new QHBoxLayout(notice);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    auto* icon = new QLabel;
    icon->setPixmap(aiSheetGlyph(AiSheetGlyph::shield, style.primary, 20));
    icon->setAlignment(Qt::AlignTop);
    auto* text = new QLabel(
        u"本地优先与隐私铁律：API Key 仅保存在本机，直连大模型厂商，不上云、不打入日志。\n"
        u"内置 DeepSeek、Kimi、Claude 预设一键切换，也支持自定义 OpenAI 兼容与 Anthropic "
        u"兼容（A社/中转站）服务——自定义时请在高级区选对协议；切换厂商后请重新粘贴对应厂商的 API Key。"_s);
    text->setObjectName(u"aiNoticeText"_s);
    text->setWordWrap(true);
    text->setFont(style.bodySmall());
    text->setStyleSheet(u"color: %1; background: transparent;"_s.arg(style.onSurfaceVariant.name()));
    row->addWidget(icon);
    row->addWidget(text, 1);
    return notice;
}

// Creates addressArea_, urlField_, modelField_ and the protocol cards. refresh() and entered() use
// these without a null check, so this has to run before them.
QWidget* AiSettingsSheet::buildAddressArea()
{
    const VaskStyle& style = this->style();
    addressArea_ = new QWidget;
    addressArea_->setObjectName(u"aiAddressArea"_s);
    auto* column = new QVBoxLayout(addressArea_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(aiSheetFieldLabel(u"协议"_s, style));
    auto* protocols = new QHBoxLayout;
    protocols->setSpacing(8);
    // The protocols are listed by hand: one that is missing here gets no card.
    for (const AiProtocol protocol : {AiProtocol::openaiCompatible, AiProtocol::anthropic}) {
        auto* card = new AiChoiceCard(aiProtocolLabel(protocol), style);
        card->setObjectName(u"aiProtocol_"_s + aiProtocolWire(protocol));
        connect(card, &QAbstractButton::clicked, this, [this, protocol] { chooseProtocol(protocol); });
        protocolCards_.append({protocol, card});
        protocols->addWidget(card, 1);
    }
    column->addLayout(protocols);
    column->addSpacing(4);
    column->addWidget(aiSheetFieldLabel(u"Base URL"_s, style));
    urlField_ = new QLineEdit;
    urlField_->setObjectName(u"aiUrlField"_s);
    column->addWidget(urlField_);
    column->addSpacing(4);
    column->addWidget(aiSheetFieldLabel(u"Model"_s, style));
    modelField_ = new QLineEdit;
    modelField_->setObjectName(u"aiModelField"_s);
    column->addWidget(modelField_);
    return addressArea_;
}

// Sets the widgets from the state fields, so callers change the fields first and then call this.
// It leaves the texts of the line edits alone, which means a refresh at any moment keeps what the
// user has typed.
void AiSettingsSheet::refresh()
{
    const VaskStyle& style = this->style();
    // Cards and the row check themselves on a click; the state decides.
    for (const auto& [id, card] : std::as_const(presetCards_))
        card->setChecked(id == selectedPresetId_);
    for (const auto& [protocol, card] : std::as_const(protocolCards_))
        card->setChecked(protocol == protocol_);
    disclosure_->setChecked(addressAreaOpen_);
    addressArea_->setVisible(addressAreaOpen_);
    // The placeholders are hints only. For a field left empty, entered() gives an empty string,
    // not the default shown here.
    urlField_->setPlaceholderText(AiConfig::defaultBaseUrlFor(protocol_));
    modelField_->setPlaceholderText(AiConfig::defaultModelFor(protocol_));

    keyField_->setEchoMode(keyHidden_ ? QLineEdit::Password : QLineEdit::Normal);
    // Icon and tooltip tell what a click will do, not the present state: a hidden key comes with
    // the open eye and "显示".
    eyeAction_->setIcon(QIcon(
        aiSheetGlyph(keyHidden_ ? AiSheetGlyph::eye : AiSheetGlyph::eyeOff, style.onSurfaceVariant, 20)));
    eyeAction_->setToolTip(keyHidden_ ? u"显示"_s : u"隐藏"_s);

    // Without a message the box is only hidden; its old colours and text stay until the next
    // message replaces them.
    resultBox_->setVisible(resultMessage_.has_value());
    if (resultMessage_) {
        const QColor tone = resultSuccess_ ? aiSheetSuccessColor(style) : style.error;
        resultBox_->setStyleSheet(
            u"#aiResultBox { background: %1; border: 1px solid %2; border-radius: 10px; }"_s.arg(
                vaskFaded(tone, style.dark ? 0.16 : 0.08).name(QColor::HexArgb),
                vaskFaded(tone, 0.4).name(QColor::HexArgb)));
        resultIcon_->setPixmap(
            aiSheetGlyph(resultSuccess_ ? AiSheetGlyph::check : AiSheetGlyph::error, tone, 18));
        resultText_->setText(*resultMessage_);
        resultText_->setStyleSheet(u"color: %1; background: transparent;"_s.arg(tone.name()));
    }

    // The kit measures the sheet once; what is shown changed its height, so every level between
    // the body and the sheet measures again.
    for (QWidget* level = addressArea_->parentWidget(); level != nullptr && level != this;
         level = level->parentWidget())
        level->updateGeometry();

    testButton_->setEnabled(!testRunning_);
    // The label is taken away during a test because the ring is drawn at the same spot.
    testButton_->setText(testRunning_ ? QString() : u"测试连接"_s);
    testBusy_->setVisible(testRunning_);
    // Centres the 20 by 20 ring on the button's present size: on a button of 120 by 44 it goes to
    // (50, 12).
    testBusy_->move((testButton_->width() - testBusy_->width()) / 2,
                    (testButton_->height() - testBusy_->height()) / 2);
}

// Passing no message hides the result box, and `success` then has no visible effect. Since this
// ends in refresh(), callers that changed other state before need no refresh() of their own.
void AiSettingsSheet::showResult(std::optional<QString> message, bool success)
{
    resultMessage_ = std::move(message);
    resultSuccess_ = success;
    refresh();
}

// A matching preset overwrites address, model and protocol but leaves the key, which belongs to
// whichever service it was entered for. An id that matches no preset only moves the selection and
// opens the area, so the present values stay as a starting point for editing.
void AiSettingsSheet::choosePreset(const QString& id)
{
    selectedPresetId_ = id;
    addressAreaOpen_ = true;
    for (const AiProviderPreset& preset : AiProviderPreset::all()) {
        if (preset.id != id)
            continue;
        urlField_->setText(preset.baseUrl);
        modelField_->setText(preset.model);
        protocol_ = preset.protocol;
        // The last result was about other values, so it is cleared; this call also does the
        // refresh that the early return would otherwise skip.
        showResult(std::nullopt, false);
        return;
    }
    refresh();
}

// Address, model and selected preset stay as they are; besides the checked card, only the
// placeholders follow the new protocol.
void AiSettingsSheet::chooseProtocol(AiProtocol protocol)
{
    protocol_ = protocol;
    refresh();
}

void AiSettingsSheet::toggleAddressArea()
{
    addressAreaOpen_ = !addressAreaOpen_;
    refresh();
}

void AiSettingsSheet::toggleKeyHidden()
{
    keyHidden_ = !keyHidden_;
    refresh();
}

// Replaces the whole key instead of inserting at the cursor. Trimming drops a line break copied
// along with the key, and a clipboard without text leaves the field unchanged.
void AiSettingsSheet::pasteKey()
{
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QString text = clipboard ? clipboard->text().trimmed() : QString();
    if (!text.isEmpty())
        keyField_->setText(text);
}

void AiSettingsSheet::runConnectionTest()
{
    // The button is disabled during a test, but the method is public, so a second call is turned
    // away here too.
    if (testRunning_)
        return;
    const QString key = keyField_->text().trimmed();
    if (key.isEmpty()) {
        showResult(u"请先输入 API Key"_s, false);
        return;
    }
    // Set before showResult(), whose refresh() reads the flag to disable the button and show the
    // ring.
    testRunning_ = true;
    showResult(std::nullopt, false);
    // The test gets a copy of the fields, so the user can go on editing while it runs.
    startDetached(testConnection(entered()), kAiSheetTag);
}

// Trimming makes blanks around a value irrelevant: a key tested as " sk-a " and saved as "sk-a"
// gives the same configuration.
AiConfig AiSettingsSheet::entered() const
{
    return AiConfig{keyField_->text().trimmed(), urlField_->text().trimmed(), modelField_->text().trimmed(),
                    protocol_};
}

// Turns the outcome, including a thrown error, into a result to show. `config` is taken by value
// because the coroutine uses it after suspending, when a reference to the caller's temporary would
// dangle.
QCoro::Task<> AiSettingsSheet::testConnection(AiConfig config)
{
    AiConnectionTestResult result;
    try {
        QCoro::Task<AiConnectionTestResult> testing = ai_.testConnection(config);
        result = co_await boundTo(this, std::move(testing));
    } catch (const OwnerGone&) {
        // Leaves the coroutine before the code below reaches any member of the sheet.
        throw;
    } catch (const UserFacingError& error) {
        // This kind of error carries a text meant for the user, so it is shown as it is.
        result = {false, u"测试异常："_s + error.message()};
    } catch (const std::exception&) {
        // Other errors go to the log, and the user sees only a general text.
        logCaught(kAiSheetTag, u"connection test failed: "_s, {.level = LogLevel::Warn});
        result = {false, u"测试异常：请稍后重试"_s};
    }
    // A test that ends after the sheet closed is ignored.
    if (isClosed())
        co_return;
    testRunning_ = false;
    // A pass records the values that were tested, not what the fields hold by now. A failure
    // withdraws an earlier pass only for the same values: if A passed and B then fails, A still
    // counts as tested; if A itself fails later, it no longer does.
    if (result.success)
        passed_ = config;
    else if (passed_ == config)
        passed_.reset();
    showResult(result.message, result.success);
}

void AiSettingsSheet::save()
{
    if (saving_)
        return;
    // Stays set until store() ends, so a second click cannot start another save meanwhile.
    saving_ = true;
    const AiConfig config = entered();
    // A passed test is not required for saving; the comparison only tells the controller whether
    // these values had one. With no recorded pass it is false. Changing a field after a pass also
    // makes it false, and changing it back makes it true again.
    startDetached(store(config, passed_ == config), kAiSheetTag);
}

// Hands the values to the controller and closes the sheet only on success. After a failure the
// sheet stays open with the entries intact, so the user can try again.
QCoro::Task<> AiSettingsSheet::store(AiConfig config, bool testPassed)
{
    try {
        QCoro::Task<> storing =
            settings_.setAiConfig(config.apiKey, config.baseUrl, config.model, config.protocol, testPassed);
        co_await boundTo(this, std::move(storing));
    } catch (const OwnerGone&) {
        throw;
    } catch (const std::exception& error) {
        // The key is no part of a storage error's text; the log still gets only the error.
        logCaught(kAiSheetTag, u"saving the AI settings failed: "_s, {.level = LogLevel::Warn});
        // Cleared on this path as well, or every later save() would return at once.
        saving_ = false;
        // Only a user-facing error has its own message shown; for others a fixed hint to check the
        // keyring is used.
        const auto* userFacing = dynamic_cast<const UserFacingError*>(&error);
        showResult(u"保存失败："_s + (userFacing ? userFacing->message()
                                                 : u"API Key 未能写入系统凭据存储，请检查钥匙串后重试"_s),
                   false);
        co_return;
    }
    saving_ = false;
    // Without a keyring the key is gone at the next start: said once, over the window it was entered in.
    if (const std::optional<QString> notice = settings_.takeMemoryOnlySecretsNotice())
        VaskMessageBar::show(window(), *notice, kMemoryOnlyNoticeDuration);
    // The user may have closed the sheet while the save was running. The values are stored all the
    // same, and only the second close is skipped.
    if (!isClosed())
        close();
}
