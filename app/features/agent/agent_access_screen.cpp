/*
 * Builds the page that hands the user's cloud storage to an outside agent, and runs its actions:
 * load the credential, copy the prompt, push a snapshot, switch the automatic push. The
 * constructor builds all widgets first and then starts loadAgentConfig, which passes its findings
 * to showConfig; that method decides by visibility which cards, buttons and lines appear. pushNow
 * ends with the same load, so the page follows a changed credential or sync time. applyTheme draws
 * from pushing_ and messageIsError_, so setPushing and toast call it after changing them.
 */
#include "app/features/agent/agent_access_screen.h"

#include "account/src/async/detached_task.h"
#include "account/src/async/owner_bound.h"
#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"
#include "account/src/network/http_failure.h"
#include "account/src/utils/clock.h"
#include "account/src/utils/user_facing_error.h"
#include "app/core/theme/app_theme.h"
#include "app/core/theme/paper_theme_controller.h"
#include "app/features/agent/agent_access_icons.h"
#include "app/ui/line_icons.h"
#include "app/ui/progress_spinner.h"
#include "app/ui/screen_app_bar.h"
#include "app/ui/toggle_switch.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kAgentScreenTag = u"AgentAccess"_s;

// Shown for a complete credential of a type other than "webdav" or "s3". The text speaks of one
// particular drive, so a further type reaching that branch would need its own wording.
const QString kBlockedReason =
    u"百度网盘的授权令牌由 App 内托管（自动刷新、不出设备），出于安全考虑不进入 Agent 配置。想让 AI 助手读数据，可以在「多端云同步」里再配一个 WebDAV 或 S3 云盘并切换过去。"_s;

QFont agentFont(double pixels, QFont::Weight weight = QFont::Normal)
{
    return AppTheme::font(pixels, weight);
}

// Rich text of `text` with the given line height (Qt's labels have none for plain text).
QString spacedParagraph(const QString& text, int lineHeightPercent, bool keepBreaks = false)
{
    // Rich text collapses line breaks and runs of spaces; pre-wrap keeps them, which the
    // multi-line prompt needs.
    const QString wrap = keepBreaks ? u" white-space:pre-wrap;"_s : QString();
    // Escaping keeps a "<" or "&" of the text from being read as markup. The wrap style and the
    // text go in through one arg call, so a "%1" inside the text is not taken for a placeholder.
    return u"<p style=\"line-height:%1%;%2 margin:0;\">%3</p>"_s.arg(lineHeightPercent)
        .arg(wrap, text.toHtmlEscaped());
}

// The label has no parent yet; the layout it is added to gives it one, and with it an owner.
QLabel* agentLabel(const QString& text, double pixels, QFont::Weight weight = QFont::Normal,
                   bool muted = false)
{
    auto* label = new QLabel(text);
    label->setFont(agentFont(pixels, weight));
    label->setWordWrap(true);
    if (muted)
        AppTheme::setRole(label, WidgetRole::muted);
    return label;
}

QLabel* spacedLabel(const QString& text, double pixels, int lineHeightPercent, bool muted)
{
    // The label starts empty so that its format is already rich text when the markup arrives.
    QLabel* label = agentLabel(QString(), pixels, QFont::Normal, muted);
    label->setTextFormat(Qt::RichText);
    label->setText(spacedParagraph(text, lineHeightPercent));
    return label;
}

// Returns the card and hands out its layout through `inner`. The card owns the layout, and
// buildContent reuses one pointer for several cards, so a card must be filled before the next one
// is requested.
QWidget* agentCard(QVBoxLayout** inner)
{
    auto* card = new QWidget;
    card->setAttribute(Qt::WA_StyledBackground);
    AppTheme::setRole(card, WidgetRole::card);
    *inner = new QVBoxLayout(card);
    (*inner)->setContentsMargins(16, 14, 16, 14);
    (*inner)->setSpacing(6);
    return card;
}

// "上次同步：3 月 7 日 09:05" in local time.
QString lastSyncLine(const QDateTime& at)
{
    // Converted before the date is read, since the day can differ: 20:30 UTC on 7 March reads "3 月
    // 8 日 04:30" at UTC+8.
    const QDateTime local = at.toLocalTime();
    return u"上次同步："_s + QString::number(local.date().month()) + u" 月 "_s +
           QString::number(local.date().day()) + u" 日 "_s + local.toString(u"HH:mm"_s);
}

// The failure text after "推送失败：": a user-facing message as it stands, else a fixed Chinese text
// (the technical text is in the push's log record).
QString pushFailureText(const std::exception& error)
{
    // Tried first, so an error that is also an HttpFailure keeps its own words. An empty message
    // falls through to the fixed texts.
    if (const auto* userFacing = dynamic_cast<const UserFacingError*>(&error);
        userFacing != nullptr && !userFacing->message().isEmpty())
        return userFacing->message();
    if (const auto* http = dynamic_cast<const HttpFailure*>(&error)) {
        // A response with status 507 gives "云盘请求失败（HTTP 507）"; no response, or a status of 0,
        // counts as a failed connection.
        if (http->response() && http->response()->status > 0)
            return u"云盘请求失败（HTTP %1），请稍后重试"_s.arg(http->response()->status);
        return u"连接云盘失败，请检查网络后重试"_s;
    }
    return u"请稍后重试"_s;
}

// The icon is a function of the colour rather than a finished pixmap, because applyTheme has to
// paint it again whenever the accent changes.
struct Capability {
    std::function<QPixmap(const QColor&)> icon;
    QString title;
    QString line;
};

} // namespace

// The initialisers read the member services_, as the parameter has been moved from by then; this
// relies on services_ being declared before store_. The preferences must not be null, and the list
// of access paths must not be empty.
AgentAccessScreen::AgentAccessScreen(AgentAccessScreenServices services, QWidget* parent)
    : QWidget(parent)
    , services_(std::move(services))
    , store_(*services_.preferences)
    , path_(AgentAccessPaths::all().front())
{
    // Must come before loadAgentConfig, which calls the reader without checking that there is one.
    if (!services_.currentCredential)
        services_.currentCredential = accountCredentialReader();
    setObjectName(u"agentAccessScreen"_s);
    // Qt paints a style sheet background on a QWidget subclass only with this attribute.
    setAttribute(Qt::WA_StyledBackground);
    AppTheme::setRole(this, WidgetRole::page);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    appBar_ = new ScreenAppBar(*services_.theme, u"AI Agent 接入"_s, this);
    appBar_->setOnBack(services_.onBack);
    layout->addWidget(appBar_);

    // The order of the pages matters: index 0 is the spinner, and showConfig switches to index 1
    // for the content.
    pages_ = new QStackedWidget(this);
    auto* loading = new QWidget;
    auto* loadingLayout = new QVBoxLayout(loading);
    loadingSpinner_ = new ProgressSpinner(28, 3, loading);
    loadingLayout->addWidget(loadingSpinner_, 0, Qt::AlignCenter);
    pages_->addWidget(loading);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The content is built while the spinner page is still up, so the widget pointers that
    // applyTheme and showConfig use are set before either runs.
    scroll->setWidget(buildContent());
    pages_->addWidget(scroll);
    layout->addWidget(pages_, 1);

    // Belongs to no layout, so it floats above the pages; placeMessage sets its size and position.
    message_ = new QLabel(this);
    message_->setObjectName(u"agentMessageBar"_s);
    message_->setFont(agentFont(13));
    message_->setWordWrap(true);
    // Clicks pass through the bar, so it does not block a button lying under it.
    message_->setAttribute(Qt::WA_TransparentForMouseEvents);
    message_->hide();

    // Called once by hand because the signal reports later changes only. It uses widgets from both
    // the constructor and buildContent, so it has to follow them.
    applyTheme();
    connect(services_.theme, &Notifier::changed, this, &AgentAccessScreen::applyTheme);

    UnifiedLog::behavior(u"agent_page_open"_s);
    // A credential that is available at once may bring showConfig to run within this call, so the
    // load starts only when every widget exists.
    startDetached(loadAgentConfig(), kAgentScreenTag);
    switch_->setChecked(store_.load());
}

AgentAccessScreen::~AgentAccessScreen() = default;

// Lays out the page from top to bottom and fills in the fixed texts. The parts that depend on the
// credential or the sync time are left hidden for showConfig.
QWidget* AgentAccessScreen::buildContent()
{
    auto* content = new QWidget;
    content->setAttribute(Qt::WA_StyledBackground);
    AppTheme::setRole(content, WidgetRole::page);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 20, 24, 28);
    column->setSpacing(0);

    column->addWidget(agentLabel(u"把Lumora交给你的 AI 助手"_s, 22, QFont::Bold));
    column->addSpacing(10);
    column->addWidget(spacedLabel(
        u"安装一个小工具后，ZCode、Codex、Claude 等 AI Agent 就能读你的收藏：收了哪些文章、划了哪些金句、写了什么想法。数据走你自己的云盘，Lumora不加服务器、不经手你的内容。"_s,
        13, 160, false));
    column->addSpacing(18);

    QVBoxLayout* inner = nullptr;
    blockedCard_ = agentCard(&inner);
    blockedCard_->setObjectName(u"agentBlockedCard"_s);
    inner->addWidget(agentLabel(u"云盘类型暂不支持"_s, 14, QFont::Bold));
    blockedText_ = agentLabel(QString(), 12, QFont::Normal, true);
    inner->addWidget(blockedText_);
    column->addWidget(blockedCard_);

    notConfiguredCard_ = agentCard(&inner);
    notConfiguredCard_->setObjectName(u"agentNotConfiguredCard"_s);
    inner->addWidget(agentLabel(u"先配好云盘同步"_s, 14, QFont::Bold));
    inner->addWidget(agentLabel(
        u"Agent 通过你自己的 WebDAV / S3 云盘（推荐坚果云）读收藏与划线。先到「我的 → 多端云同步」填好凭据并测试通过，再来这里生成提示词。"_s,
        12, QFont::Normal, true));
    column->addWidget(notConfiguredCard_);

    // Heading, prompt and copy button share one parent, so a single setVisible shows or hides them
    // together.
    promptBlock_ = new QWidget;
    promptBlock_->setObjectName(u"agentPromptBlock"_s);
    auto* promptColumn = new QVBoxLayout(promptBlock_);
    promptColumn->setContentsMargins(0, 0, 0, 0);
    promptColumn->setSpacing(10);
    promptColumn->addWidget(agentLabel(u"把下面这段话发给你的 AI Agent"_s, 13, QFont::Bold));
    prompt_ = new QLabel;
    prompt_->setObjectName(u"agentPrompt"_s);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(12);
    prompt_->setFont(mono);
    // Set explicitly so that Qt does not guess the format from the content; showConfig supplies
    // markup from spacedParagraph.
    prompt_->setTextFormat(Qt::RichText);
    prompt_->setWordWrap(true);
    // Selecting by hand yields the masked text, as the label never receives the full prompt.
    prompt_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    prompt_->setContentsMargins(14, 12, 14, 12);
    promptColumn->addWidget(prompt_);
    copyButton_ = new QPushButton(u"复制提示词"_s);
    copyButton_->setObjectName(u"agentCopyButton"_s);
    AppTheme::setRole(copyButton_, WidgetRole::filledButton);
    copyButton_->setCursor(Qt::PointingHandCursor);
    // Reads fullPrompt_ at the time of the click, so the copy matches the latest load and not the
    // state when the button was made.
    connect(copyButton_, &QPushButton::clicked, this, [this] { copy(fullPrompt_); });
    promptColumn->addWidget(copyButton_);
    column->addWidget(promptBlock_);
    column->addSpacing(12);

    pushButton_ = new QPushButton(u"立即推送快照"_s);
    pushButton_->setObjectName(u"agentPushButton"_s);
    pushButton_->setCursor(Qt::PointingHandCursor);
    // A layout inside the button holds the spinner at the left edge, while the button goes on
    // drawing its own text.
    auto* pushRow = new QHBoxLayout(pushButton_);
    pushRow->setContentsMargins(14, 0, 0, 0);
    pushSpinner_ = new ProgressSpinner(14, 2, pushButton_);
    pushSpinner_->hide();
    pushRow->addWidget(pushSpinner_, 0, Qt::AlignVCenter);
    pushRow->addStretch(1);
    connect(pushButton_, &QPushButton::clicked, this, [this] { startDetached(pushNow(), kAgentScreenTag); });
    column->addWidget(pushButton_);
    column->addSpacing(16);

    QWidget* autoCard = agentCard(&inner);
    auto* switchRow = new QHBoxLayout;
    auto* switchText = new QVBoxLayout;
    switchText->setSpacing(3);
    switchText->addWidget(agentLabel(u"自动同步快照"_s, 13, QFont::Bold));
    switchText->addWidget(
        agentLabel(u"收藏、划线或想法变更后，自动把最新快照推到云盘"_s, 11, QFont::Normal, true));
    switchRow->addLayout(switchText, 1);
    switch_ = new ToggleSwitch;
    switch_->setObjectName(u"agentAutoSyncSwitch"_s);
    // Set before the connection below, so this starting value does not reach toggleAutoSync and
    // get saved as a choice. The constructor then puts in the stored value.
    switch_->setChecked(true);
    connect(switch_, &ToggleSwitch::toggled, this, &AgentAccessScreen::toggleAutoSync);
    switchRow->addWidget(switch_, 0, Qt::AlignVCenter);
    inner->addLayout(switchRow);
    column->addWidget(autoCard);
    column->addSpacing(8);

    lastSync_ = agentLabel(QString(), 11, QFont::Normal, true);
    lastSync_->setObjectName(u"agentLastSync"_s);
    lastSync_->hide();
    column->addWidget(lastSync_);
    column->addSpacing(22);

    column->addWidget(buildCapabilities());
    column->addSpacing(20);
    column->addWidget(spacedLabel(
        u"安全说明：提示词里含云盘密钥，只发给你自己的 Agent；配置完成后，你可以在云盘服务商随时轮换应用密码或密钥。收藏与划线只在你和你的 Agent 之间，Lumora不经手。"_s,
        11, 160, true));
    // Takes up the spare height, so the content stays at the top of a tall window.
    column->addStretch(1);

    // Hidden explicitly, because promptShown asks isHidden, which reports the widget's own flag
    // and not whether the page is on screen.
    blockedCard_->hide();
    notConfiguredCard_->hide();
    promptBlock_->hide();
    pushButton_->hide();
    return content;
}

// Leaves the icon labels blank and records each with its painter in capabilityIcons_, so it has to
// run before the first applyTheme.
QWidget* AgentAccessScreen::buildCapabilities()
{
    auto* block = new QWidget;
    block->setObjectName(u"agentCapabilities"_s);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    column->addWidget(agentLabel(u"它能做什么"_s, 15, QFont::Bold));
    const QList<Capability> capabilities = {
        {[](const QColor& color) { return lineIconPixmap(LineIcon::Article, color, 20); },
         u"文章清单与进度"_s, u"「我收藏了哪些好文章」——未读/在读/已读、标星与进度一目了然"_s},
        {[](const QColor& color) { return agentIconPixmap(AgentIcon::Quote, color, 20); }, u"划线金句回味"_s,
         u"「上周划的金句挑三条讲给我听」，随时翻阅"_s},
        {[](const QColor& color) { return lineIconPixmap(LineIcon::Note, color, 20); }, u"想法批注串联周报"_s,
         u"把散落在文章里的批注串成一周的思考脉络"_s},
        {[](const QColor& color) { return lineIconPixmap(LineIcon::Insights, color, 20); },
         u"基于真实数据的阅读观察"_s, u"哪些文章在沉睡、哪类金句划得最多——只讲真实数字，不编造"_s},
    };
    for (const Capability& capability : capabilities) {
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        auto* icon = new QLabel;
        // The same 20 pixels the painters are given, so the text beside the icon does not move
        // when the pixmap is set.
        icon->setFixedSize(20, 20);
        row->addWidget(icon, 0, Qt::AlignTop);
        auto* text = new QVBoxLayout;
        text->setSpacing(2);
        text->addWidget(agentLabel(capability.title, 13));
        text->addWidget(agentLabel(capability.line, 11, QFont::Normal, true));
        row->addLayout(text, 1);
        column->addLayout(row);
        // Painted in the accent by applyTheme.
        capabilityIcons_.push_back({icon, capability.icon});
    }
    return block;
}

// True until the first showConfig. The reload after a push does not bring the spinner page back,
// since loaded_ is not reset.
bool AgentAccessScreen::isLoading() const
{
    return !loaded_;
}

// Gives the masked prompt from the "plainPrompt" property, because the label's own text is the
// HTML made by spacedParagraph.
QString AgentAccessScreen::promptShown() const
{
    return promptBlock_->isHidden() ? QString() : prompt_->property("plainPrompt").toString();
}

QString AgentAccessScreen::lastSyncText() const
{
    return lastSync_->isHidden() ? QString() : lastSync_->text();
}

QString AgentAccessScreen::messageText() const
{
    return message_->isHidden() ? QString() : message_->text();
}

// Sorts the credential into the three states of the page. A missing, incomplete or unreadable
// credential leaves both cloud and blockedReason empty, which showConfig takes as "not
// configured".
QCoro::Task<> AgentAccessScreen::loadAgentConfig()
{
    AgentConfig config;
    config.lastSyncAt = store_.lastSyncAt();
    std::optional<CloudCredential> credential;
    try {
        QCoro::Task<std::optional<CloudCredential>> reading = services_.currentCredential();
        // OwnerGone means the screen was destroyed during the read. It is rethrown ahead of the
        // general handler, because going on to showConfig would touch deleted widgets.
        credential = co_await boundTo(this, std::move(reading));
    } catch (const OwnerGone&) {
        throw;
    } catch (...) {
        // Shown as "not configured"; the reason stays in the log.
        logCaught(kAgentScreenTag, u"credential read failed: "_s,
                  {.level = LogLevel::Warn, .detail = CaughtDetail::TypeOnly});
    }
    // Completeness is checked before the type: an incomplete credential of an unsupported type
    // shows the set-up card, not the blocked one.
    if (credential && credential->isComplete()) {
        if (credential->type() == u"webdav"_s || credential->type() == u"s3"_s)
            config.cloud = AgentCloudInfo::of(*credential);
        else
            config.blockedReason = kBlockedReason;
    }
    showConfig(config);
}

// Sets each part anew from `config` and keeps nothing from an earlier call, so it can run again
// after every push.
void AgentAccessScreen::showConfig(const AgentConfig& config)
{
    loaded_ = true;
    pages_->setCurrentIndex(1);
    blockedCard_->setVisible(config.blockedReason.has_value());
    blockedText_->setText(config.blockedReason.value_or(QString()));
    notConfiguredCard_->setVisible(!config.blockedReason && !config.cloud);
    // Cleared first, so that a credential which has since been removed leaves no old prompt behind
    // for the copy button.
    fullPrompt_.clear();
    QString shown;
    if (config.cloud) {
        // Two prompts are built: the full one stays in memory for the clipboard, the masked one
        // goes to the label. A path that is not ready yields an empty text, which hides the prompt
        // block below.
        fullPrompt_ = path_->buildPrompt(*config.cloud).value_or(QString());
        shown = path_->buildPrompt(*config.cloud, AgentPromptSecrets::Masked).value_or(QString());
    }
    prompt_->setProperty("plainPrompt", shown);
    // The final line break of the prompt would show as an empty last line.
    prompt_->setText(spacedParagraph(shown.chopped(shown.endsWith(u'\n') ? 1 : 0), 150, true));
    promptBlock_->setVisible(!fullPrompt_.isEmpty());
    // A blocked credential still gets the push button: the type limits only the agent's prompt,
    // while ContentCloudSync asks only for a complete credential.
    pushButton_->setVisible(config.blockedReason || config.cloud);
    lastSync_->setVisible(config.lastSyncAt.has_value());
    if (config.lastSyncAt)
        lastSync_->setText(lastSyncLine(*config.lastSyncAt));
}

// Shows the new state and then saves it. If saving throws, the switch returns to the value still
// stored, so it does not claim a setting that was not kept.
void AgentAccessScreen::toggleAutoSync(bool on)
{
    switch_->setChecked(on);
    try {
        store_.save(on);
    } catch (...) {
        logCaught(kAgentScreenTag, u"saving the switch failed: "_s, {.level = LogLevel::Warn});
        // Without the blocker, putting the switch back could emit toggled and enter this method
        // again with another save.
        const QSignalBlocker quiet(switch_);
        switch_->setChecked(store_.load());
        toast(u"保存失败，请重试"_s, true);
    }
}

// Runs one push by hand, turns its outcome into a toast and then reloads the page. Push failures
// end here as text and do not reach the detached caller.
QCoro::Task<> AgentAccessScreen::pushNow()
{
    // Holds even if the call does not come through the disabled button; pushing_ is set before the
    // first suspension.
    if (pushing_)
        co_return;
    setPushing(true);
    // Has three outcomes: true for uploaded, false for no usable credential, and empty when the
    // push threw.
    std::optional<bool> uploaded;
    QString failure;
    try {
        QCoro::Task<bool> pushing = services_.cloudSync->pushSnapshot();
        uploaded = co_await boundTo(this, std::move(pushing));
    } catch (const OwnerGone&) {
        throw;
    } catch (const std::exception& error) {
        // The push has logged what went wrong; the toast below tells the user.
        failure = pushFailureText(error);
    } catch (...) {
        failure = u"请稍后重试"_s;
    }
    // An empty optional equals neither true nor false, so a push that threw reaches the last
    // branch, where `failure` has been filled.
    if (uploaded == true)
        toast(u"已把最新文章快照推到云盘"_s);
    else if (uploaded == false)
        toast(u"推送失败：没有可用的云盘配置，请先配好云盘同步"_s, true);
    else
        toast(u"推送失败："_s + failure, true);
    setPushing(false);
    // Picks up the new sync time after a success. It runs after a failure too, so a credential
    // changed in the meantime shows up.
    QCoro::Task<> reloading = loadAgentConfig();
    co_await std::move(reloading);
}

// Ends with applyTheme because the button's icon depends on pushing_ and must give way to the
// spinner.
void AgentAccessScreen::setPushing(bool pushing)
{
    pushing_ = pushing;
    pushButton_->setEnabled(!pushing);
    pushButton_->setText(pushing ? u"正在推送…"_s : u"立即推送快照"_s);
    pushSpinner_->setVisible(pushing);
    applyTheme();
}

// The behaviour record carries only the event's name; the prompt holds the storage secret and
// stays out of the log.
void AgentAccessScreen::copy(const QString& prompt)
{
    QGuiApplication::clipboard()->setText(prompt);
    UnifiedLog::behavior(u"agent_prompt_copy"_s);
    toast(u"已复制，去粘贴给你的 AI Agent"_s);
}

// Text and style are set before placeMessage, which measures the label with both. Storing the new
// timer drops that of an earlier message, so the 4000 ms count from the latest one.
void AgentAccessScreen::toast(const QString& text, bool error)
{
    messageIsError_ = error;
    message_->setText(text);
    applyTheme();
    message_->show();
    message_->raise();
    placeMessage();
    messageTimer_ = services_.clock->startTimer(kMessageDuration, [this] { message_->hide(); });
}

void AgentAccessScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeMessage();
}

// Leaves at least 16 pixels on each side and caps the bar at 520: a width of 400 gives a bar of
// 368 at x = 16, a width of 1000 gives 520 at x = 240. The bar ends 20 pixels above the bottom.
void AgentAccessScreen::placeMessage()
{
    const int barWidth = std::min(width() - 32, 520);
    message_->setFixedWidth(barWidth);
    // Needs the fixed width from the line before, as the height depends on where the text wraps.
    message_->adjustSize();
    message_->move((width() - barWidth) / 2, height() - message_->height() - 20);
}

// Reached from a theme change, toast and setPushing alike, so it reads all its input from members
// and can be repeated freely.
void AgentAccessScreen::applyTheme()
{
    const AppThemeRoles roles = AppTheme::forPaperTheme(services_.theme->current()).roles();
    loadingSpinner_->setColor(roles.accent);
    pushSpinner_->setColor(roles.muted);
    // The selector matches the object name given in buildContent, so the two must change together.
    // HexArgb keeps the alpha of a translucent colour.
    prompt_->setStyleSheet(u"QLabel#agentPrompt { background-color: %1; color: %2; border: 1px solid %3; "
                           "border-radius: 10px; }"_s.arg(roles.panel.name(QColor::HexArgb),
                                                          roles.text.name(QColor::HexArgb),
                                                          roles.border.name(QColor::HexArgb)));
    copyButton_->setIcon(agentIcon(AgentIcon::Copy, roles.onPrimary, 16));
    // While pushing the icon is removed, as pushSpinner_ takes the left side of the button.
    pushButton_->setIcon(pushing_ ? QIcon() : agentIcon(AgentIcon::Upload, roles.accent, 16));
    // The disabled rule colours the text while a push runs, since setPushing disables the button.
    pushButton_->setStyleSheet(u"QPushButton#agentPushButton { background-color: transparent; color: %1; "
                               "border: 1px solid %2; border-radius: 18px; padding: 8px 16px; }"
                               "QPushButton#agentPushButton:hover { background-color: %3; }"
                               "QPushButton#agentPushButton:disabled { color: %4; }"_s.arg(
                                   roles.accent.name(QColor::HexArgb), roles.border.name(QColor::HexArgb),
                                   roles.primaryContainer.name(QColor::HexArgb),
                                   roles.muted.name(QColor::HexArgb)));
    const QColor offTrack = roles.dark ? QColor(0x48, 0x48, 0x4A) : QColor(0xD9, 0xD9, 0xDE);
    switch_->setColors(roles.accent, offTrack, Qt::white);
    for (const auto& [icon, paint] : capabilityIcons_)
        icon->setPixmap(paint(roles.accent));
    // The message bar: the theme's text colour as its ground, or the error colour for a failure.
    const QColor ground = messageIsError_ ? roles.error : roles.text;
    // Ink and ground are chosen by the same flag, so the text keeps the colour meant for its
    // background.
    const QColor ink = messageIsError_ ? roles.onError : roles.page;
    message_->setStyleSheet(
        u"QLabel#agentMessageBar { background-color: %1; color: %2; border-radius: 8px; "
        "padding: 12px 16px; }"_s.arg(ground.name(QColor::HexArgb), ink.name(QColor::HexArgb)));
}
