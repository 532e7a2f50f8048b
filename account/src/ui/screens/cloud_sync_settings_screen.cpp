/*
 * Runs the page where a storage type is chosen and its credential typed, tested, saved, updated or
 * turned off. The constructor builds the fixed widgets, then reload() reads the stored credential
 * and render() shows the loading ring, the choice with its form and action bar, or the configured
 * block. What shows follows from credential_, form_ and a few flags; handlers change these first
 * and then call render() or renderActions(). The coroutines outlive a closed page, so each holds a
 * QPointer and checks it after a wait before touching a member. save() and turnOff() end in
 * reload() when they succeed.
 */
#include "account/src/ui/screens/cloud_sync_settings_screen.h"

#include "account/src/async/detached_task.h"
#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"
#include "account/src/providers/account_providers.h"
#include "account/src/services/secure_store.h"
#include "account/src/ui/screens/auth_widgets.h"
#include "account/src/ui/screens/cloud_configured_card.h"
#include "account/src/ui/screens/cloud_credential_form.h"
#include "account/src/ui/screens/cloud_credential_form_view.h"
#include "account/src/ui/screens/cloud_settings_parts.h"
#include "account/src/ui/tovani_page_stack.h"
#include "account/src/ui/vask_bullet_list.h"
#include "account/src/ui/vask_message_bar.h"
#include "account/src/ui/vask_style.h"
#include "account/src/ui/vask_switch.h"
#include "account/tovani_account.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kCloudSettingsTag = u"CloudSyncSettings"_s;
constexpr int kCloudColumnWidth = 560;
// Long enough to read the keyring notice through.
constexpr std::chrono::milliseconds kNoticeDuration{12000};

QFont cloudScreenFont(int pixels, QFont::Weight weight = QFont::Normal)
{
    return vaskPixelFont(VaskStyle::of(nullptr).body(), pixels, weight);
}

// A column at most kCloudColumnWidth wide, centred in `holder`.
QVBoxLayout* centredColumn(QWidget* holder, QMargins margins)
{
    auto* centring = new QHBoxLayout(holder);
    centring->setContentsMargins(margins);
    auto* content = new QWidget(holder);
    content->setMaximumWidth(kCloudColumnWidth);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    // The spacers have no stretch of their own, so the content grows first and they share what it
    // leaves at its greatest width. A holder 800 wide with side margins of 20 gives the content
    // 560 and each spacer 100.
    centring->addStretch();
    centring->addWidget(content, 1);
    centring->addStretch();
    return column;
}

bool someoneSignedIn()
{
    ProviderContainer* account = TovaniAccount::container();
    return account != nullptr && account->read(sessionProvider).session().has_value();
}

} // namespace

CloudSyncSettingsScreen::CloudSyncSettingsScreen(CloudConnectionTester test, QWidget* parent)
    : QWidget(parent)
    , test_(std::move(test))
{
    setObjectName(u"cloudSyncSettingsScreen"_s);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* bar = new QWidget(this);
    bar->setFixedHeight(56);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(12, 8, 12, 8);
    back_ = new AuthBackButton(bar);
    back_->setObjectName(u"cloudSettingsBack"_s);
    connect(back_, &QAbstractButton::clicked, this, [this] { TovaniPageHost::close(this); });
    barRow->addWidget(back_);
    barRow->addStretch(1);
    auto* title = new AuthText(u"云盘配置"_s, cloudScreenFont(17, QFont::DemiBold), AuthInk::Strong, bar);
    title->setObjectName(u"cloudSettingsTitle"_s);
    barRow->addWidget(title);
    barRow->addStretch(1);
    // As wide as the back button, so the title stands near the middle of the whole bar and not of
    // what the button leaves.
    barRow->addSpacing(back_->sizeHint().width());
    outer->addWidget(bar);

    ring_ = new VaskProgressRing(28, QColor(), this);
    ring_->setObjectName(u"cloudSettingsLoading"_s);
    // The ring and the scroll area below both claim the free height; render() shows one of them at
    // a time.
    outer->addWidget(ring_, 1, Qt::AlignCenter);

    auto* scroll = new QScrollArea(this);
    body_ = scroll;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* holder = new QWidget;
    holder->setAutoFillBackground(false);
    bodyColumn_ = centredColumn(holder, {20, 4, 20, 24});
    bodyColumn_->setSpacing(16);
    intro_ = new AuthText(u"数据保存在你自己的网盘里，本 App 不经手你的数据。"_s, cloudScreenFont(13),
                          AuthInk::Secondary);
    intro_->setObjectName(u"cloudSettingsIntro"_s);
    bodyColumn_->addWidget(intro_);

    cardRow_ = new QWidget;
    auto* cards = new QHBoxLayout(cardRow_);
    cards->setContentsMargins(0, 0, 0, 0);
    cards->setSpacing(12);
    for (const CloudProviderAdapter& adapter : CloudProviderRegistry::all()) {
        auto* card = new CloudTypeCard(adapter, cardRow_);
        card->setObjectName(u"cloudTypeCard_"_s + adapter.id);
        // The card shows the choice; a click only asks for it.
        connect(card, &QAbstractButton::clicked, this, [this, id = adapter.id] { selectType(id); });
        cards->addWidget(card, 1);
        cards_.append(card);
    }
    bodyColumn_->addWidget(cardRow_);

    configuredBlock_ = new QWidget;
    auto* configuredColumn = new QVBoxLayout(configuredBlock_);
    configuredColumn->setContentsMargins(0, 0, 0, 0);
    configuredColumn->setSpacing(12);
    updateButton_ = new CloudActionButton(u"更新凭据"_s, CloudActionButton::Kind::Outlined, configuredBlock_);
    updateButton_->setObjectName(u"cloudUpdateCredential"_s);
    connect(updateButton_, &QAbstractButton::clicked, this, &CloudSyncSettingsScreen::startUpdate);
    configuredColumn->addWidget(updateButton_);
    turnOffButton_ = new CloudActionButton(u"关闭云同步"_s, CloudActionButton::Kind::Text, configuredBlock_);
    turnOffButton_->setObjectName(u"cloudTurnOff"_s);
    turnOffButton_->setDanger(true);
    connect(turnOffButton_, &QAbstractButton::clicked, this,
            [this] { startDetached(turnOff(), kCloudSettingsTag); });
    configuredColumn->addWidget(turnOffButton_, 0, Qt::AlignHCenter);
    bodyColumn_->addWidget(configuredBlock_);
    // Keeps the blocks at the top; selectType() and showForm() insert the form above this stretch,
    // just below the card row.
    bodyColumn_->addStretch(1);
    scroll->setWidget(holder);
    outer->addWidget(scroll, 1);

    actionBar_ = new QWidget(this);
    actionBar_->setObjectName(u"cloudActionBar"_s);
    QVBoxLayout* actions = centredColumn(actionBar_, {20, 10, 20, 16});
    actions->setSpacing(10);
    actionColumn_ = actions;
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    testButton_ = new CloudActionButton(u"测试连接"_s, CloudActionButton::Kind::Outlined, actionBar_);
    testButton_->setObjectName(u"cloudTestConnection"_s);
    connect(testButton_, &QAbstractButton::clicked, this,
            [this] { startDetached(runConnectionTest(), kCloudSettingsTag); });
    buttons->addWidget(testButton_, 1);
    saveButton_ = new CloudActionButton(u"保存并启用"_s, CloudActionButton::Kind::Filled, actionBar_);
    saveButton_->setObjectName(u"cloudSave"_s);
    connect(saveButton_, &QAbstractButton::clicked, this,
            [this] { startDetached(save(), kCloudSettingsTag); });
    buttons->addWidget(saveButton_, 1);
    actions->addLayout(buttons);
    cancelButton_ = new CloudActionButton(u"取消"_s, CloudActionButton::Kind::Text, actionBar_);
    cancelButton_->setObjectName(u"cloudCancelUpdate"_s);
    connect(cancelButton_, &QAbstractButton::clicked, this, &CloudSyncSettingsScreen::cancelUpdate);
    actions->addWidget(cancelButton_, 0, Qt::AlignHCenter);
    outer->addWidget(actionBar_);

    render();
    startDetached(reload(), kCloudSettingsTag);
}

// The form itself is the record of the choice: no form means no type, and replacing the form
// changes the answer.
QString CloudSyncSettingsScreen::selectedType() const
{
    return form_ ? form_->adapter().id : QString();
}

void CloudSyncSettingsScreen::selectType(const QString& typeId)
{
    // A click has already toggled the card's check. render() sets the checks from the form again,
    // so a second click on the chosen card does not leave it unmarked.
    if (typeLocked_ || typeId == selectedType()) {
        render();
        return;
    }
    const std::optional<CloudProviderAdapter> adapter = CloudProviderRegistry::byId(typeId);
    if (!adapter)
        return;
    // The new form starts empty: texts typed for the other type are not carried over, and a test
    // result shown so far goes with the old form.
    dropForm();
    form_ = new CloudCredentialFormView(*adapter, CloudFormInput{}, typeLocked_);
    bodyColumn_->insertWidget(bodyColumn_->indexOf(cardRow_) + 1, form_);
    testResult_.reset();
    render();
}

void CloudSyncSettingsScreen::showForm(const std::optional<CloudCredential>& filledFrom)
{
    // Read before dropForm(), after which selectedType() would be empty.
    const QString type = filledFrom ? filledFrom->type() : selectedType();
    const std::optional<CloudProviderAdapter> adapter = CloudProviderRegistry::byId(type);
    dropForm();
    if (!adapter)
        return;
    const CloudFormInput input =
        filledFrom ? cloudFormFromCredential(*adapter, *filledFrom) : CloudFormInput{};
    form_ = new CloudCredentialFormView(*adapter, input, typeLocked_);
    bodyColumn_->insertWidget(bodyColumn_->indexOf(cardRow_) + 1, form_);
}

void CloudSyncSettingsScreen::dropForm()
{
    // The typed texts (secrets among them) go with the form.
    if (form_) {
        // deleteLater() waits for the event loop; hidden, the form leaves the layout at once.
        form_->hide();
        form_->deleteLater();
    }
    form_ = nullptr;
}

std::optional<CloudCredential> CloudSyncSettingsScreen::formCredential() const
{
    if (!form_)
        return std::nullopt;
    return cloudCredentialFromForm(form_->adapter(), form_->input());
}

// Reads the stored credential and renders the page again; credential_ is set nowhere else. A
// failed read is logged and then treated like an empty store, since found is still empty, and so
// is a credential that is not complete.
QCoro::Task<> CloudSyncSettingsScreen::reload()
{
    const QPointer<CloudSyncSettingsScreen> self(this);
    std::optional<CloudCredential> found;
    try {
        QCoro::Task<std::optional<CloudCredential>> reading = TovaniAccount::currentCredential();
        found = co_await std::move(reading);
    } catch (const std::exception& error) {
        logCaught(kCloudSettingsTag, u"reload credential error: "_s,
                  {.level = LogLevel::Warn, .detail = CaughtDetail::TypeOnly});
    }
    if (!self)
        co_return;
    if (found && !found->isComplete())
        found.reset();
    credential_ = std::move(found);
    loading_ = false;
    // With nothing stored there is no type to lock and no update to go on with; the choice starts
    // again without a form.
    if (!credential_) {
        typeLocked_ = false;
        updating_ = false;
        dropForm();
        testResult_.reset();
    }
    renderConfigured();
    render();
}

// Tests what is typed now, not what is stored. The result shows until another takes its place or
// the form is replaced or dropped.
QCoro::Task<> CloudSyncSettingsScreen::runConnectionTest()
{
    if (testing_)
        co_return;
    const std::optional<CloudCredential> credential = formCredential();
    if (!credential || !form_) {
        say(u"请填写完整配置"_s);
        co_return;
    }
    // A copy, because the form may be replaced during the wait and its adapter with it.
    const CloudProviderAdapter adapter = form_->adapter();
    const QPointer<CloudSyncSettingsScreen> self(this);
    // Set after the early returns and before the wait: a second start returns at once, and a
    // result and a caught error both reach the line that clears it.
    testing_ = true;
    renderActions();
    CloudTestResult result;
    try {
        QCoro::Task<CloudTestResult> testing = test_(adapter, *credential);
        result = co_await std::move(testing);
    } catch (const std::exception&) {
        logCaught(kCloudSettingsTag, u"connection test error: "_s,
                  {.level = LogLevel::Warn, .detail = CaughtDetail::TypeOnly});
        result = {false, u"连接异常："_s + LogError::current().type};
    }
    if (!self)
        co_return;
    testing_ = false;
    testResult_ = std::move(result);
    renderActions();
}

// Saves without asking for a connection test first. saving_ keeps a second save from starting and
// changes the button's label until the store answers.
QCoro::Task<> CloudSyncSettingsScreen::save()
{
    if (saving_)
        co_return;
    const std::optional<CloudCredential> credential = formCredential();
    if (!credential) {
        say(u"请填写完整配置"_s);
        co_return;
    }
    const QPointer<CloudSyncSettingsScreen> self(this);
    const QString type = credential->type();
    saving_ = true;
    renderActions();
    bool saved = false;
    try {
        // Whether the encrypted copy reached the server is not shown: this device uses it either way.
        QCoro::Task<bool> saving = TovaniAccount::saveCloudCredential(*credential);
        co_await std::move(saving);
        UnifiedLog::info(kCloudSettingsTag, u"credential saved: type="_s + type);
        saved = true;
    } catch (const std::exception& error) {
        logCaught(kCloudSettingsTag, u"credential save error: "_s,
                  {.level = LogLevel::Warn, .detail = CaughtDetail::TypeOnly});
    }
    if (!self)
        co_return;
    // Cleared before the outcome is looked at, so the button comes back after a failure too, with
    // the form and its texts still there for another try.
    saving_ = false;
    renderActions();
    if (!saved) {
        say(u"保存失败，请稍后再试"_s);
        co_return;
    }
    // Without a keyring the password is gone at the next start: said once, where it was entered.
    ProviderContainer* account = TovaniAccount::container();
    const std::optional<QString> notice =
        account != nullptr ? account->read(secureStoreProvider).takeMemoryOnlyNotice() : std::nullopt;
    if (notice)
        VaskMessageBar::show(this, u"云盘配置已保存，同步已启用。\n"_s + *notice, kNoticeDuration);
    else
        say(u"云盘配置已保存，同步已启用"_s);
    co_await reload();
}

// Opens the form filled from the stored credential. A type without an adapter has no form, so
// nothing happens, and renderConfigured() hides the button for it.
void CloudSyncSettingsScreen::startUpdate()
{
    if (!credential_ || !CloudProviderRegistry::byId(credential_->type()))
        return;
    updating_ = true;
    // Set before showForm(), which passes the flag to the form for the wording of its note.
    typeLocked_ = true;
    testResult_.reset();
    showForm(credential_);
    render();
}

// Throws away the typed changes. credential_ was not touched by the typing, so render() returns to
// the configured block.
void CloudSyncSettingsScreen::cancelUpdate()
{
    updating_ = false;
    typeLocked_ = false;
    testResult_.reset();
    dropForm();
    render();
}

// Asks first and clears only on a yes; a failed clearing leaves credential_ and the page as they
// were.
QCoro::Task<> CloudSyncSettingsScreen::turnOff()
{
    if (!credential_)
        co_return;
    const QPointer<CloudSyncSettingsScreen> self(this);
    QCoro::Task<bool> asking = askCloudTurnOff(this, *credential_, someoneSignedIn());
    const bool yes = co_await std::move(asking);
    // The sheet can stay open for any length of time, so the page is checked again before the
    // clearing starts.
    if (!yes || !self)
        co_return;
    bool cleared = false;
    try {
        QCoro::Task<> clearing = TovaniAccount::clearCloudCredential();
        co_await std::move(clearing);
        UnifiedLog::info(kCloudSettingsTag, u"credential cleared by user"_s);
        cleared = true;
    } catch (const std::exception& error) {
        logCaught(kCloudSettingsTag, u"credential clear error: "_s,
                  {.level = LogLevel::Warn, .detail = CaughtDetail::TypeOnly});
    }
    if (!self)
        co_return;
    if (!cleared) {
        say(u"关闭失败，请稍后再试"_s);
        co_return;
    }
    say(u"云同步已关闭"_s);
    co_await reload();
}

// The card takes its credential when it is made, so a new read replaces the card instead of
// changing it. reload() calls this right after setting credential_.
void CloudSyncSettingsScreen::renderConfigured()
{
    if (configured_) {
        configured_->hide();
        configured_->deleteLater();
    }
    configured_ = nullptr;
    if (!credential_)
        return;
    configured_ = new CloudConfiguredCard(*credential_, configuredBlock_);
    static_cast<QVBoxLayout*>(configuredBlock_->layout())->insertWidget(0, configured_);
    configured_->show();
    // The same test as in startUpdate(); turning off stays possible for a type without a form.
    updateButton_->setVisible(CloudProviderRegistry::byId(credential_->type()).has_value());
}

// Derives what shows from the current state, so it can be called after any change. Without a
// credential the cards show, with the form, if any, below them; during an update the lock hides
// the cards and leaves the form; with a stored credential and no update the configured block takes
// their place. While loading, the ring stands in for the whole body.
void CloudSyncSettingsScreen::render()
{
    const bool choosing = !credential_ || updating_;
    ring_->setVisible(loading_);
    body_->setVisible(!loading_);
    cardRow_->setVisible(choosing && !typeLocked_);
    const QString selected = selectedType();
    for (CloudTypeCard* card : cards_) {
        card->setChecked(card->typeId() == selected);
        card->setEnabled(!typeLocked_);
    }
    if (form_)
        form_->setVisible(choosing);
    configuredBlock_->setVisible(!loading_ && !choosing);
    renderActions();
}

void CloudSyncSettingsScreen::renderActions()
{
    const bool choosing = !credential_ || updating_;
    // No type chosen means nothing to test or save, so the bar waits for a form.
    actionBar_->setVisible(!loading_ && choosing && form_ != nullptr);
    // The row is built anew on each call, as it takes its result when made; index 0 puts it above
    // the buttons.
    if (resultRow_) {
        resultRow_->hide();
        resultRow_->deleteLater();
    }
    resultRow_ = nullptr;
    if (testResult_) {
        resultRow_ = new CloudTestResultRow(*testResult_, actionBar_);
        actionColumn_->insertWidget(0, resultRow_);
        resultRow_->show();
    }
    testButton_->setBusy(testing_);
    saveButton_->setEnabled(!saving_);
    // With a form whose display name is "WebDAV" the idle label reads "保存并启用WebDAV".
    saveButton_->setText(saving_ ? u"保存中…"_s
                                 : u"保存并启用"_s + (form_ ? form_->adapter().displayName : QString()));
    saveButton_->updateGeometry();
    cancelButton_->setVisible(updating_);
}

void CloudSyncSettingsScreen::say(const QString& text)
{
    VaskMessageBar::show(this, text);
}

// Lays the palette's window colour under the page, on which widgets without a background of their
// own stand.
void CloudSyncSettingsScreen::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
}
