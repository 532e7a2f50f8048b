/*
 * Lets the user change an article's title and body on a page over the whole window and writes the
 * result through the repository. The constructor builds the widgets and queues loadInitial; from
 * then on the fields' text signals keep dirty_ current, and refresh derives what is shown and
 * enabled from the state flags. Leaving and saving both end in close, which emits one answer that
 * openArticleContentEditor turns into an awaitable bool. Loading and saving test closed_ again
 * after they have waited, because the user can leave in the meantime.
 */
#include "app/features/reader/original/article_content_editor_screen.h"

#include "account/src/async/background_work.h"
#include "account/src/async/detached_task.h"
#include "account/src/async/owner_bound.h"
#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"
#include "account/src/ui/modal_answer.h"
#include "app/core/theme/app_theme.h"
#include "app/core/theme/paper_theme_controller.h"
#include "app/features/library/article_folder.h"
#include "app/features/library/article_repository.h"
#include "app/features/reader/window_page_route.h"
#include "app/ui/app_toast.h"
#include "app/ui/confirm_dialog.h"
#include "app/ui/line_icons.h"
#include "app/ui/progress_spinner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

const QString kContentEditorTag = u"ContentEditor"_s;

} // namespace

ArticleContentEditorScreen::ArticleContentEditorScreen(Article article, ArticleContentEditorServices services,
                                                       QWidget* parent)
    : QWidget(parent)
    , article_(std::move(article))
    , services_(services)
    , bar_(new QWidget(this))
    , backButton_(new QToolButton(bar_))
    , saveButton_(new QPushButton(u"保存"_s, bar_))
    , savingSpinner_(new ProgressSpinner(18, 2, bar_))
    , loadingSpinner_(new ProgressSpinner(28, 3, this))
    , fields_(new QWidget(this))
    , titleField_(new QLineEdit(fields_))
    , divider_(new QWidget(fields_))
    , bodyField_(new QPlainTextEdit(fields_))
{
    // The three pointers are used without further checks from here on, so a missing one ends
    // construction before any signal is connected. The child widgets made above go with the
    // QWidget base.
    if (!services_.repository || !services_.theme || !services_.toast)
        throw std::invalid_argument("the content editor needs its repository, theme and toast");
    setObjectName(u"articleContentEditor"_s);
    // A QWidget subclass does not paint the background of a style sheet without this attribute,
    // and applyTheme sets one for this object name.
    setAttribute(Qt::WA_StyledBackground);

    bar_->setObjectName(u"contentEditorBar"_s);
    auto* row = new QHBoxLayout(bar_);
    row->setContentsMargins(8, 8, 16, 8);
    row->setSpacing(8);
    backButton_->setToolTip(u"返回"_s);
    backButton_->setAutoRaise(true);
    backButton_->setIconSize(QSize(20, 20));
    backButton_->setCursor(Qt::PointingHandCursor);
    // A slot cannot await, so the coroutine runs detached. Escape takes the same path through the
    // route, and both get the same question about unsaved changes.
    connect(backButton_, &QToolButton::clicked, this,
            [this] { startDetached(confirmDiscard(), kContentEditorTag); });
    auto* heading = new QLabel(u"编辑文章"_s, bar_);
    heading->setObjectName(u"contentEditorHeading"_s);
    heading->setFont(AppTheme::font(17, QFont::DemiBold));
    saveButton_->setObjectName(u"contentEditorSave"_s);
    saveButton_->setFlat(true);
    saveButton_->setCursor(Qt::PointingHandCursor);
    connect(saveButton_, &QPushButton::clicked, this, [this] { startDetached(save(), kContentEditorTag); });
    row->addWidget(backButton_);
    row->addWidget(heading, 1);
    row->addWidget(savingSpinner_);
    row->addWidget(saveButton_);

    titleField_->setPlaceholderText(u"文章标题"_s);
    titleField_->setFrame(false);
    // 18 * 4 / 3 gives 24 here; the body's 14.5 below gives about 19.3.
    titleField_->setFont(AppTheme::font(18 * 4.0 / 3.0, QFont::Bold));
    titleField_->setText(article_.title);
    connect(titleField_, &QLineEdit::returnPressed, this,
            [this] { bodyField_->setFocus(Qt::TabFocusReason); });
    divider_->setFixedHeight(1);
    divider_->setAttribute(Qt::WA_StyledBackground);
    bodyField_->setPlaceholderText(u"粘贴或编辑 Markdown 正文…"_s);
    bodyField_->setFrameShape(QFrame::NoFrame);
    bodyField_->setFont(AppTheme::font(14.5 * 4.0 / 3.0));
    // Tab types a tab character into the body instead of moving the focus to the next widget.
    bodyField_->setTabChangesFocus(false);
    auto* column = new QVBoxLayout(fields_);
    column->setContentsMargins(20, 8, 20, 0);
    column->setSpacing(8);
    column->addWidget(titleField_);
    column->addWidget(divider_);
    column->addWidget(bodyField_, 1);

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(bar_);
    // The spinner and the fields have the same stretch, but refresh shows just one of them at a
    // time, so the visible one gets all the space below the bar.
    page->addWidget(loadingSpinner_, 1, Qt::AlignCenter);
    page->addWidget(fields_, 1);

    // Connected after the title was filled in above, so that setText does not already run
    // checkDirty on a half-built screen.
    connect(titleField_, &QLineEdit::textChanged, this, &ArticleContentEditorScreen::checkDirty);
    connect(bodyField_, &QPlainTextEdit::textChanged, this, &ArticleContentEditorScreen::checkDirty);
    connect(services_.theme, &Notifier::changed, this, &ArticleContentEditorScreen::applyTheme);
    // The theme's signal reports later changes only; the first colours have to be set by hand.
    applyTheme();
    refresh();
    // Loaded from the event loop: a read that fails at once would otherwise close the screen from
    // inside its constructor, before whoever opened it listens.
    QMetaObject::invokeMethod(
        this, [this] { startDetached(loadInitial(), kContentEditorTag); }, Qt::QueuedConnection);
}

// The child fields are deleted by the base class, when article_ and initialBody_ are already gone.
// Disconnecting them first keeps a late textChanged from running checkDirty on destroyed members,
// and closed_ makes any further close a no-op.
ArticleContentEditorScreen::~ArticleContentEditorScreen()
{
    closed_ = true;
    titleField_->disconnect(this);
    bodyField_->disconnect(this);
}

void ArticleContentEditorScreen::applyTheme()
{
    const AppThemeRoles roles = AppTheme::forPaperTheme(services_.theme->current()).roles();
    // The four places are filled in order: page, text, accent, muted. QColor::name() gives
    // "#rrggbb", so a role's alpha is not carried into the style sheet.
    setStyleSheet(u"#articleContentEditor, #contentEditorBar { background: %1; }"
                  " QLineEdit, QPlainTextEdit { background: %1; color: %2; border: none; }"
                  " #contentEditorSave { color: %3; font-weight: 600; padding: 4px 8px; }"
                  " #contentEditorSave:disabled { color: %4; }"_s.arg(
                      roles.page.name(), roles.text.name(), roles.accent.name(), roles.muted.name()));
    divider_->setStyleSheet(u"background: %1;"_s.arg(roles.border.name()));
    backButton_->setIcon(lineIcon(LineIcon::Back, roles.text, 20));
    // The heading has no member and is found by the object name given in the constructor. If the
    // two names differ, its colour is silently left as it was.
    if (auto* heading = findChild<QLabel*>(u"contentEditorHeading"_s))
        AppTheme::setTextColor(heading, roles.text);
    savingSpinner_->setColor(roles.accent);
    loadingSpinner_->setColor(roles.accent);
}

// Sets every widget state from loading_, saving_ and dirty_ alone, so it can be called at any time
// and must be called after one of them changes. While saving, the spinner takes the button's place
// and both fields are locked.
void ArticleContentEditorScreen::refresh()
{
    loadingSpinner_->setVisible(loading_);
    fields_->setVisible(!loading_);
    savingSpinner_->setVisible(saving_);
    saveButton_->setVisible(!saving_);
    saveButton_->setEnabled(dirty_ && !loading_);
    titleField_->setEnabled(!saving_);
    bodyField_->setReadOnly(saving_);
    bodyField_->setEnabled(!saving_);
}

// An article without a content path starts with an empty body and no read. Otherwise the data
// folder is resolved first and the file is then read in the background; a failure closes the
// screen with false.
QCoro::Task<> ArticleContentEditorScreen::loadInitial()
{
    QString body;
    if (article_.contentPath) {
        const QString articleId = article_.id;
        try {
            // Held in a local, the callable stays alive while its task runs, which a coroutine
            // lambda with captures needs.
            const DataDirResolver resolver = services_.repository->dataDirResolver();
            QCoro::Task<QString> resolving = resolver();
            const QString dataDir = co_await boundTo(this, std::move(resolving));
            // The work captures copies and not `this`, so it does not touch the screen from
            // another thread or after the screen is gone.
            QCoro::Task<QString> reading = runInBackground([dataDir, articleId] {
                return QString::fromUtf8(ArticleFolder(dataDir, articleId).readContent());
            });
            body = co_await boundTo(this, std::move(reading));
        } catch (const OwnerGone&) {
            // Must come before the general handler, which uses members and `this` and so needs a
            // living screen.
            throw;
        } catch (...) {
            // Logged before the test of closed_, so a failed read leaves a trace even when the
            // user has already left.
            logCaught(kContentEditorTag, u"read content failed ("_s + articleId + u')');
            if (closed_)
                co_return;
            services_.toast->show(this, u"读取正文失败"_s);
            close(false);
            co_return;
        }
    }
    if (closed_)
        co_return;
    // Set while loading_ is still true: setPlainText emits textChanged, and checkDirty ignores the
    // body until loading_ falls and then compares with this text.
    initialBody_ = body;
    bodyField_->setPlainText(body);
    loading_ = false;
    checkDirty();
    // Needed besides checkDirty, which refreshes only when dirty_ flips. Without it an unchanged
    // article would keep showing the loading spinner.
    refresh();
}

void ArticleContentEditorScreen::checkDirty()
{
    // The body is compared exactly, the title without outer spaces: "A " for a stored "A" is no
    // change, while one space added to the body is.
    const bool dirty = (!loading_ && bodyField_->toPlainText() != initialBody_) ||
                       titleField_->text().trimmed() != article_.title.trimmed();
    if (dirty == dirty_)
        return;
    dirty_ = dirty;
    refresh();
}

QCoro::Task<> ArticleContentEditorScreen::confirmDiscard()
{
    // asking_ keeps a second Escape or click from opening another question over the first.
    if (closed_ || asking_)
        co_return;
    if (!dirty_) {
        close(false);
        co_return;
    }
    asking_ = true;
    const QString message = u"有未保存的修改，离开将丢弃。"_s;
    const ConfirmChoice choice{.cancelText = u"放弃修改"_s, .confirmText = u"继续编辑"_s, .tonal = true};
    QCoro::Task<bool> asking = confirmAction(this, QString(), message, choice);
    // The roles of the buttons are swapped: confirming means staying in the editor, so false is
    // the answer that leaves.
    const bool keepEditing = co_await boundTo(this, std::move(asking));
    asking_ = false;
    if (!keepEditing)
        close(false);
}

QCoro::Task<> ArticleContentEditorScreen::save()
{
    // saving_ is set before the first wait, so a second call cannot start a parallel write.
    if (loading_ || saving_ || closed_)
        co_return;
    // The text is taken before the wait. A body of only blanks and line breaks becomes empty here
    // and is refused with nothing changed.
    const QString body = bodyField_->toPlainText().trimmed();
    if (body.isEmpty()) {
        services_.toast->show(this, u"正文不能为空"_s);
        co_return;
    }
    const QString typedTitle = titleField_->text().trimmed();
    const std::optional<QString> title =
        typedTitle.isEmpty() ? std::nullopt : std::optional<QString>(typedTitle);
    const QString articleId = article_.id;
    saving_ = true;
    refresh();
    try {
        QCoro::Task<std::optional<Article>> saving =
            services_.repository->updateContent(articleId, body, title);
        const std::optional<Article> saved = co_await boundTo(this, std::move(saving));
        // If the user left during the write, the answer has already been given, so no message
        // follows.
        if (closed_)
            co_return;
        saving_ = false;
        refresh();
        if (saved) {
            services_.toast->show(this, u"文章已保存"_s);
            close(true);
        } else {
            // No article came back, so there was nothing to update. The editor stays open with the
            // text in place, as it does after an exception below.
            services_.toast->show(this, u"文章不存在，请返回重试"_s);
        }
    } catch (const OwnerGone&) {
        throw;
    } catch (...) {
        logCaught(kContentEditorTag, u"save content failed ("_s + articleId + u')');
        if (closed_)
            co_return;
        saving_ = false;
        refresh();
        services_.toast->show(this, u"保存失败，请重试"_s);
    }
}

void ArticleContentEditorScreen::close(bool saved)
{
    if (closed_)
        return;
    // Set before the signal, so a slot that calls back into the screen finds it closed. Removing
    // the widget is left to the listener.
    closed_ = true;
    Q_EMIT closeRequested(saved);
}

QCoro::Task<bool> openArticleContentEditor(QWidget* context, Article article,
                                           ArticleContentEditorServices services)
{
    if (!context)
        co_return false;
    auto* route = new WindowPageRoute(context->window(), u"contentEditorRoute"_s);
    auto* editor = new ArticleContentEditorScreen(std::move(article), services, route);
    route->setOnEscape([editor] { startDetached(editor->confirmDiscard(), kContentEditorTag); });
    const ModalAnswer<bool> answer(route);
    // Connected before control returns to the event loop, where the queued load may fail and close
    // the editor at once. The answer is given before the route is dismissed, so a save is recorded
    // by the time the route goes.
    QObject::connect(editor, &ArticleContentEditorScreen::closeRequested, route, [answer, route](bool saved) {
        answer.give(saved);
        route->dismiss();
    });
    route->present(editor);
    QCoro::Task<std::optional<bool>> waiting = answer.wait();
    const std::optional<bool> result = co_await std::move(waiting);
    // No value means the wait ended without an answer, which counts as not saved.
    co_return result.value_or(false);
}
