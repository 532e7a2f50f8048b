/*
 * Builds and runs a modal sheet that takes an article as a link, as pasted text, or as the missing
 * text of an article already stored. The constructor builds the pages the options call for, and
 * the pointers of the others stay null, which the later methods test. Field edits and mode changes
 * lead to one refresh that derives the state of the buttons from the texts and the saving flag.
 * Saves run as detached coroutines that hold their own copies of what they need and reach the
 * sheet through a guarded pointer, since it may be gone before they end. A link save closes the
 * sheet at once; the other two close it after the repository has answered.
 */
#include "app/features/library/widgets/add_article_sheet.h"

#include "account/src/async/detached_task.h"
#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"
#include "account/src/ui/vask_buttons.h"
#include "account/src/ui/vask_style.h"
#include "app/features/library/article_repository.h"
#include "app/features/library/parse_service.h"
#include "app/features/library/widgets/article_delete_sheet.h"
#include "app/ui/app_toast.h"
#include "app/ui/line_icons.h"
#include "app/ui/progress_spinner.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString kTag = u"AddArticleSheet"_s;
constexpr int kSheetSideMargin = 20;
constexpr int kMainButtonHeight = 50;
constexpr int kLinkFieldRadius = 14;
constexpr int kFillFieldRadius = 12;

// Without a clipboard the result is an empty string, so callers have one "nothing to paste" case
// to handle. Trimming makes a clipboard of blanks count as empty too.
QString clipboardText()
{
    const QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard ? clipboard->text().trimmed() : QString();
}

// The link save outlives the sheet, which is closed before it ends.
QCoro::Task<> saveLinkDetached(ArticleRepository& repository, QString address,
                               std::function<void(const Article&)> onLinkSaved)
{
    // The coroutine owns copies of the address and the callback, so the sheet may be destroyed
    // meanwhile; the repository is a reference and must outlive the save.
    try {
        QCoro::Task<Article> saving = repository.saveFromUrl(address);
        const Article article = co_await std::move(saving);
        // Still inside the try: an exception thrown by the callback is logged below as well and
        // does not leave the task.
        if (onLinkSaved)
            onLinkSaved(article);
    } catch (...) {
        // Its outcome reaches the list through the save events; the log keeps no credential.
        logCaught(kTag, u"saveFromUrl failed: "_s + ParseService::urlForLog(address));
    }
}

// The Markdown field of the manual and fill pages, four to six lines high.
QPlainTextEdit* markdownEditor(const VaskStyle& style, const QString& placeholder)
{
    auto* editor = new QPlainTextEdit;
    editor->setObjectName(u"addArticleContent"_s);
    editor->setPlaceholderText(placeholder);
    QFont font = style.body();
    font.setPixelSize(14);
    editor->setFont(font);
    // One and a half times the font's line spacing, in whole pixels: a spacing of 19 gives 28,
    // hence a minimum height of 28 * 4 + 16 = 128 and a maximum of 184. Beyond that the text
    // scrolls inside the field.
    const int line = QFontMetrics(font).lineSpacing() * 3 / 2;
    editor->setMinimumHeight(line * 4 + 16);
    editor->setMaximumHeight(line * 6 + 16);
    // Tab moves on to the next control instead of putting a tab character into the text.
    editor->setTabChangesFocus(true);
    return editor;
}

} // namespace

// Completes at once, with no sheet opened, when there is no host or no repository. The constructor
// and the save paths dereference the repository without a further test, so this check is what they
// rest on.
QCoro::Task<> AddArticleSheet::show(QWidget* context, AddArticleSheetServices services,
                                    AddArticleSheetOptions options)
{
    QWidget* host = librarySheetHost(context);
    if (host == nullptr || services.repository == nullptr)
        co_return;
    // Must be worked out before the next statement, which moves `services`, and the theme with it,
    // into the sheet.
    const VaskStyle style = services.theme ? vaskStyleOf(*services.theme, services.theme->roles().surface)
                                           : VaskStyle::of(context);
    auto* sheet = new AddArticleSheet(host, std::move(services), std::move(options), style);
    // The caller is resumed only when the sheet's answer arrives; its value is not used, as
    // results are reported through the callbacks in the options.
    QCoro::Task<std::optional<std::any>> closing = sheet->answer().wait();
    co_await std::move(closing);
}

AddArticleSheet::AddArticleSheet(QWidget* host, AddArticleSheetServices services,
                                 AddArticleSheetOptions options, VaskStyle style)
    : VaskSheetHost(host, std::move(style), VaskClosable::Dismissible,
                    [] {
                        // The lambda is called on the spot, so the base class receives a finished
                        // frame: the library's usual one with a single value changed.
                        VaskSheetFrame frame = librarySheetFrame();
                        // It grows with what is typed, up to the whole window.
                        frame.maxHeightRatio = 1.0;
                        return frame;
                    }())
    , services_(std::move(services))
    , options_(std::move(options))
    , window_(host->window())
{
    setObjectName(u"addArticleSheet"_s);
    panel()->setObjectName(u"addArticleSheetPanel"_s);
    // Has to come before applyMode(), which uses the title label and back button that buildBody()
    // creates.
    setContent({.title = std::nullopt, .showClose = false, .actions = {}, .contentScrolls = true},
               [this](VaskSheetScope&) { return buildBody(); });
    applyMode();
    open();

    // Fill mode ends here: its body has no link field, so neither the handed-over link nor the
    // clipboard may be applied. The title is loaded in the background and the sheet is usable
    // meanwhile.
    if (options_.articleId) {
        startDetached(loadFillArticle(this, *services_.repository, *options_.articleId), kTag);
        return;
    }
    // Set before the clipboard is looked at, because autoFillFromClipboard() leaves a field that
    // already has text alone.
    if (!options_.link.isEmpty())
        linkField_->setText(options_.link);
    autoFillFromClipboard();
}

AddArticleSheet::Mode AddArticleSheet::mode() const
{
    // The article id wins over `manual_` and does not change once the sheet is built, so a fill
    // sheet stays one for its whole life.
    if (options_.articleId)
        return Mode::fill;
    return manual_ ? Mode::manual : Mode::link;
}

QString AddArticleSheet::title() const
{
    return titleLabel_->text();
}

QString AddArticleSheet::errorText() const
{
    // isHidden() tells whether the label itself was hidden, not whether it is on screen, so the
    // message is reported even while the sheet is not showing. In fill mode the label does not
    // exist and the result is empty.
    return error_ && !error_->isHidden() ? error_->text() : QString();
}

QWidget* AddArticleSheet::buildBody()
{
    auto* body = new QWidget;
    body->setObjectName(u"addArticleSheetBody"_s);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(kSheetSideMargin, 16, kSheetSideMargin, kSheetSideMargin);
    layout->setSpacing(0);
    layout->addWidget(buildHeader());
    layout->addSpacing(12);
    // Either the fill page is built, or the link and manual pages together. `contentField_`
    // belongs to the fill or the manual page and `saveButton_` to the fill or the link page, so
    // both names stay unambiguous.
    if (options_.articleId) {
        layout->addWidget(buildFillPage());
    } else {
        layout->addWidget(buildLinkPage());
        layout->addWidget(buildManualPage());
    }
    return body;
}

QWidget* AddArticleSheet::buildHeader()
{
    const VaskStyle& style = this->style();
    auto* header = new QWidget;
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);

    auto* back = new QToolButton;
    back->setObjectName(u"addArticleBack"_s);
    back->setIcon(lineIcon(LineIcon::Back, style.onSurface, 22));
    back->setIconSize({22, 22});
    back->setAutoRaise(true);
    back->setToolTip(u"返回链接收集"_s);
    back->setCursor(Qt::PointingHandCursor);
    connect(back, &QToolButton::clicked, this, [this] { setManual(false); });
    backButton_ = back;
    row->addWidget(back);

    titleLabel_ = new QLabel;
    titleLabel_->setObjectName(u"addArticleTitle"_s);
    QFont titleFont = style.titleLarge();
    titleFont.setPixelSize(18);
    titleFont.setBold(true);
    titleLabel_->setFont(titleFont);
    QPalette palette = titleLabel_->palette();
    palette.setColor(QPalette::WindowText, style.onSurface);
    titleLabel_->setPalette(palette);
    // The stretch gives the title all the spare width, which keeps the close button at the right
    // edge whether or not the back button is shown.
    row->addWidget(titleLabel_, 1);

    auto* close = new VaskCloseButton(style.onSurfaceVariant);
    close->setObjectName(u"addArticleClose"_s);
    close->setToolTip(u"关闭"_s);
    connect(close, &QAbstractButton::clicked, this, [this] { this->close(); });
    closeButton_ = close;
    row->addWidget(close);
    return header;
}

// Wraps a field in a rounded, tinted box and makes the field itself transparent, so that the box
// shows through. The box's layout is a QHBoxLayout, on which the page builders rely when they cast
// it to insert an icon before the field or append buttons after it.
QWidget* AddArticleSheet::fieldFrame(QWidget* field, int radius)
{
    const VaskStyle& style = this->style();
    auto* frame = new QWidget;
    frame->setObjectName(u"addArticleFieldFrame"_s);
    frame->setAttribute(Qt::WA_StyledBackground);
    // The rule is bound to the object name, so the background and radius do not spread to the
    // widgets inside the frame. HexArgb keeps the alpha of the faded colour, which the plain
    // colour name would drop.
    frame->setStyleSheet(u"#addArticleFieldFrame { background: %1; border-radius: %2px; }"_s
                             .arg(vaskFaded(style.onSurface, style.dark ? 0.10 : 0.06).name(QColor::HexArgb))
                             .arg(radius));
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(12, 6, 6, 6);
    row->setSpacing(6);
    row->addWidget(field, 1);
    const QString fieldSheet =
        u"background: transparent; border: none; color: %1; selection-background-color: %2;"_s.arg(
            style.onSurface.name(), vaskFaded(style.primary, 0.3).name(QColor::HexArgb));
    field->setStyleSheet(fieldSheet);
    return frame;
}

QAbstractButton* AddArticleSheet::textButton(const QString& label)
{
    const VaskStyle& style = this->style();
    auto* button = new QToolButton;
    button->setText(label);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setIconSize({16, 16});
    QFont font = style.label();
    font.setPixelSize(13);
    button->setFont(font);
    // Colours for the disabled state are spelled out because a style sheet colour would otherwise
    // stay the same while a save runs and the button is disabled.
    button->setStyleSheet(u"QToolButton { color: %1; border: none; padding: 4px 6px; border-radius: 8px; }"
                          u"QToolButton:hover { background: %2; }"
                          u"QToolButton:disabled { color: %3; }"_s.arg(
                              style.primary.name(), vaskFaded(style.primary, 0.1).name(QColor::HexArgb),
                              vaskFaded(style.onSurface, 0.38).name(QColor::HexArgb)));
    return button;
}

namespace {

QAbstractButton* clearButton(const VaskStyle& style, const QString& tooltip)
{
    auto* button = new QToolButton;
    button->setIcon(lineIcon(LineIcon::Clear, style.onSurfaceVariant, 18));
    button->setIconSize({18, 18});
    button->setAutoRaise(true);
    button->setToolTip(tooltip);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// setSaving() depends on two things made here: an object name beginning with "addArticleSave" and
// a ProgressSpinner child. A button that has the name without the spinner would make it
// dereference null.
VaskButton* mainButton(const QString& label, const VaskStyle& style)
{
    auto* button =
        new VaskButton(label, VaskButton::Kind::Filled, style.onPrimary, style.primary, style.onSurface);
    button->setObjectName(u"addArticleSave"_s);
    button->setFixedHeight(kMainButtonHeight);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setCursor(Qt::PointingHandCursor);
    auto* spinner = new ProgressSpinner(20, 2.2, button);
    spinner->setObjectName(u"addArticleSpinner"_s);
    spinner->setColor(style.onPrimary);
    // Hidden and not yet placed: setSaving() centres the spinner when it shows it, since the
    // button has no final width at this point.
    spinner->hide();
    return button;
}

} // namespace

QWidget* AddArticleSheet::buildLinkPage()
{
    const VaskStyle& style = this->style();
    linkPage_ = new QWidget;
    auto* layout = new QVBoxLayout(linkPage_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    linkField_ = new QLineEdit;
    linkField_->setObjectName(u"addArticleLink"_s);
    linkField_->setPlaceholderText(u"粘贴公众号、即刻或网页链接"_s);
    linkField_->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase);
    QFont fieldFont = style.body();
    fieldFont.setPixelSize(15);
    linkField_->setFont(fieldFont);
    linkField_->setMinimumHeight(36);
    auto* frame = fieldFrame(linkField_, kLinkFieldRadius);
    auto* icon = new QLabel;
    icon->setPixmap(lineIconPixmap(LineIcon::Link, style.onSurfaceVariant, 18));
    // Index 0 puts the icon to the left of the field that fieldFrame() has already added; the
    // plain QLayout interface can only append.
    static_cast<QHBoxLayout*>(frame->layout())->insertWidget(0, icon);
    clearLink_ = clearButton(style, u"清空"_s);
    clearLink_->setObjectName(u"addArticleClearLink"_s);
    connect(clearLink_, &QAbstractButton::clicked, linkField_, &QLineEdit::clear);
    pasteLink_ = textButton(u"粘贴"_s);
    pasteLink_->setObjectName(u"addArticlePasteLink"_s);
    static_cast<QToolButton*>(pasteLink_)->setIcon(lineIcon(LineIcon::Paste, style.primary, 16));
    connect(pasteLink_, &QAbstractButton::clicked, this, &AddArticleSheet::pasteLink);
    // Both buttons share the end of the row, and refreshButtons() shows just one: "clear" when the
    // field has text, "paste" when it is empty.
    frame->layout()->addWidget(clearLink_);
    frame->layout()->addWidget(pasteLink_);
    layout->addWidget(frame);

    error_ = new QLabel;
    error_->setObjectName(u"addArticleError"_s);
    QFont errorFont = style.bodySmall();
    error_->setFont(errorFont);
    QPalette palette = error_->palette();
    palette.setColor(QPalette::WindowText, style.error);
    error_->setPalette(palette);
    error_->setContentsMargins(12, 6, 0, 0);
    // A hidden label takes no room in the layout, so the sheet grows only when saveLink() has an
    // error to show.
    error_->hide();
    layout->addWidget(error_);

    layout->addSpacing(14);
    saveButton_ = mainButton(u"存进电脑"_s, style);
    connect(saveButton_, &QAbstractButton::clicked, this, &AddArticleSheet::saveLink);
    layout->addWidget(saveButton_);
    layout->addSpacing(8);

    manualSwitch_ = textButton(u"没有链接？手动粘贴正文 →"_s);
    manualSwitch_->setObjectName(u"addArticleManualSwitch"_s);
    static_cast<QToolButton*>(manualSwitch_)->setIcon(lineIcon(LineIcon::Note, style.primary, 16));
    connect(manualSwitch_, &QAbstractButton::clicked, this, [this] { setManual(true); });
    layout->addWidget(manualSwitch_, 0, Qt::AlignHCenter);

    // Connected after the save button exists, because refreshButtons() touches it as soon as the
    // link field is set. Any edit takes back the error, which spoke of the old text.
    connect(linkField_, &QLineEdit::textChanged, this, [this] {
        error_->hide();
        refreshButtons();
    });
    // Enter works even while the save button is disabled, so saveLink() checks the address itself
    // and this is how a user gets to see its error message.
    connect(linkField_, &QLineEdit::returnPressed, this, &AddArticleSheet::saveLink);
    return linkPage_;
}

// Built next to the link page and only hidden or shown afterwards, so what was typed on either
// page survives switching between them.
QWidget* AddArticleSheet::buildManualPage()
{
    const VaskStyle& style = this->style();
    manualPage_ = new QWidget;
    auto* layout = new QVBoxLayout(manualPage_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    titleField_ = new QLineEdit;
    titleField_->setObjectName(u"addArticleTitleField"_s);
    titleField_->setPlaceholderText(u"文章标题（可选）"_s);
    QFont fieldFont = style.body();
    fieldFont.setPixelSize(15);
    titleField_->setFont(fieldFont);
    titleField_->setMinimumHeight(36);
    auto* titleFrame = fieldFrame(titleField_, kLinkFieldRadius);
    auto* icon = new QLabel;
    icon->setPixmap(lineIconPixmap(LineIcon::TitleText, style.onSurfaceVariant, 18));
    static_cast<QHBoxLayout*>(titleFrame->layout())->insertWidget(0, icon);
    clearTitle_ = clearButton(style, u"清空标题"_s);
    connect(clearTitle_, &QAbstractButton::clicked, titleField_, &QLineEdit::clear);
    titleFrame->layout()->addWidget(clearTitle_);
    layout->addWidget(titleFrame);
    layout->addSpacing(10);

    contentField_ = markdownEditor(style, u"粘贴或输入正文（支持 Markdown / 纯文本）…"_s);
    auto* contentFrame = fieldFrame(contentField_, kLinkFieldRadius);
    static_cast<QHBoxLayout*>(contentFrame->layout())->setAlignment(Qt::AlignTop);
    clearContent_ = clearButton(style, u"清空正文"_s);
    connect(clearContent_, &QAbstractButton::clicked, contentField_, &QPlainTextEdit::clear);
    pasteContent_ = textButton(u"粘贴"_s);
    pasteContent_->setObjectName(u"addArticlePasteContent"_s);
    static_cast<QToolButton*>(pasteContent_)->setIcon(lineIcon(LineIcon::Paste, style.primary, 16));
    connect(pasteContent_, &QAbstractButton::clicked, this, &AddArticleSheet::pasteContent);
    contentFrame->layout()->addWidget(clearContent_);
    contentFrame->layout()->addWidget(pasteContent_);
    layout->addWidget(contentFrame);
    layout->addSpacing(14);

    auto* save = mainButton(u"存进电脑"_s, style);
    // The new name keeps the "addArticleSave" prefix that setSaving() looks for, while its full
    // form lets refreshButtons() find this button. `saveButton_` is left pointing at the link
    // page's button.
    save->setObjectName(u"addArticleSaveManual"_s);
    connect(save, &QAbstractButton::clicked, this, [this] {
        const QString content = contentField_->toPlainText().trimmed();
        // Guards against a second save of the same text; text of blanks only counts as empty.
        if (saving_ || content.isEmpty())
            return;
        // The flag is raised before the task starts, so a further click is turned away however
        // soon it comes. The task gets copies of the services, texts and callback.
        setSaving(true);
        startDetached(saveManual(this, services_, titleField_->text().trimmed(), content, options_.onSaved),
                      kTag);
    });
    layout->addWidget(save);

    connect(titleField_, &QLineEdit::textChanged, this, &AddArticleSheet::refreshButtons);
    // Enter in the title moves on to the text instead of saving. qOverload<>() picks the
    // setFocus() without arguments, as the function is overloaded.
    connect(titleField_, &QLineEdit::returnPressed, contentField_, qOverload<>(&QWidget::setFocus));
    connect(contentField_, &QPlainTextEdit::textChanged, this, &AddArticleSheet::refreshButtons);
    return manualPage_;
}

// The field here has no clear or paste button, so `clearContent_` and `pasteContent_` stay null in
// fill mode and refreshButtons() has to test for that.
QWidget* AddArticleSheet::buildFillPage()
{
    const VaskStyle& style = this->style();
    fillPage_ = new QWidget;
    auto* layout = new QVBoxLayout(fillPage_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    fillTitle_ = new QLabel;
    fillTitle_->setObjectName(u"addArticleFillTitle"_s);
    QFont titleFont = style.body();
    titleFont.setPixelSize(14);
    titleFont.setWeight(QFont::DemiBold);
    fillTitle_->setFont(titleFont);
    QPalette palette = fillTitle_->palette();
    palette.setColor(QPalette::WindowText, style.onSurface);
    fillTitle_->setPalette(palette);
    fillTitle_->setContentsMargins(0, 0, 0, 12);
    // Stays hidden until showFillArticle() has a title; if loading fails or the title is empty,
    // the page simply does without it.
    fillTitle_->hide();
    layout->addWidget(fillTitle_);

    auto* label = new QLabel(u"正文（Markdown）"_s);
    QFont labelFont = style.bodySmall();
    label->setFont(labelFont);
    // Reuses the title's palette and changes only the text colour; the title label holds its own
    // copy and is not affected.
    palette.setColor(QPalette::WindowText, style.onSurfaceVariant);
    label->setPalette(palette);
    label->setContentsMargins(4, 0, 0, 6);
    layout->addWidget(label);

    contentField_ = markdownEditor(style, u"打开原文复制全文，粘贴到这里"_s);
    layout->addWidget(fieldFrame(contentField_, kFillFieldRadius));
    layout->addSpacing(16);

    saveButton_ = mainButton(u"补充正文"_s, style);
    connect(saveButton_, &QAbstractButton::clicked, this, [this] {
        const QString content = contentField_->toPlainText().trimmed();
        if (saving_ || content.isEmpty() || !options_.articleId)
            return;
        setSaving(true);
        startDetached(fill(this, services_, *options_.articleId, content, options_.onSaved), kTag);
    });
    layout->addWidget(saveButton_);
    connect(contentField_, &QPlainTextEdit::textChanged, this, &AddArticleSheet::refreshButtons);
    return fillPage_;
}

// Brings the header and pages in line with mode(). Call it after each change of `manual_`; the
// page pointers are tested because a fill sheet has neither of these two pages.
void AddArticleSheet::applyMode()
{
    const Mode now = mode();
    titleLabel_->setText(now == Mode::link     ? u"存进电脑"_s
                         : now == Mode::manual ? u"手动录入正文"_s
                                               : u"补充正文"_s);
    backButton_->setVisible(now == Mode::manual);
    if (linkPage_)
        linkPage_->setVisible(now == Mode::link);
    if (manualPage_)
        manualPage_->setVisible(now == Mode::manual);
    refreshButtons();
}

void AddArticleSheet::setManual(bool manual)
{
    // A fill sheet has no other page to switch to. When the mode is already right, returning early
    // also leaves the keyboard focus where it is.
    if (options_.articleId || manual_ == manual)
        return;
    manual_ = manual;
    // The page is made visible first, then its field is given the focus.
    applyMode();
    if (manual)
        contentField_->setFocus();
    else
        linkField_->setFocus();
}

// Recomputes every control from the field texts and `saving_` rather than from what changed, so it
// can be called at any time and repeatedly. A null field means its page was not built.
void AddArticleSheet::refreshButtons()
{
    if (linkField_) {
        const bool hasLink = !linkField_->text().isEmpty();
        clearLink_->setVisible(hasLink);
        pasteLink_->setVisible(!hasLink);
        clearLink_->setEnabled(!saving_);
        pasteLink_->setEnabled(!saving_);
        linkField_->setEnabled(!saving_);
        // The button follows what saveLink() will accept: the same extraction on the same trimmed
        // text, so an enabled button does not lead to the error message.
        saveButton_->setEnabled(!saving_ &&
                                ParseService::extractUrl(linkField_->text().trimmed()).has_value());
    }
    if (titleField_) {
        clearTitle_->setVisible(!titleField_->text().isEmpty());
        titleField_->setEnabled(!saving_);
        clearTitle_->setEnabled(!saving_);
    }
    if (contentField_) {
        // Visibility goes by the raw text, saving by the trimmed one: three spaces show the clear
        // button but leave the save button disabled.
        const bool hasContent = !contentField_->toPlainText().isEmpty();
        if (clearContent_) {
            clearContent_->setVisible(hasContent);
            pasteContent_->setVisible(!hasContent);
            clearContent_->setEnabled(!saving_);
            pasteContent_->setEnabled(!saving_);
        }
        contentField_->setReadOnly(saving_);
        contentField_->setEnabled(!saving_);
        const bool canSave = !saving_ && !contentField_->toPlainText().trimmed().isEmpty();
        // Found by name because no member holds the manual page's button; in fill mode there is
        // none and the search gives null.
        if (auto* manualSave = findChild<VaskButton*>(u"addArticleSaveManual"_s))
            manualSave->setEnabled(canSave);
        // Only in fill mode does `saveButton_` belong to this text. Otherwise it is the link
        // page's button, set above, and must not be overwritten here.
        if (options_.articleId)
            saveButton_->setEnabled(canSave);
    }
}

// Swaps the label of each save button for a spinner, or back, and then locks or frees the fields
// through refreshButtons(). The link and manual buttons change together, including the one on the
// hidden page.
void AddArticleSheet::setSaving(bool saving)
{
    saving_ = saving;
    const auto buttons = findChildren<VaskButton*>();
    for (VaskButton* button : buttons) {
        // Other VaskButtons in the sheet need not have a spinner or a stored label, so they are
        // passed over.
        if (!button->objectName().startsWith(u"addArticleSave"_s))
            continue;
        auto* spinner = button->findChild<ProgressSpinner*>();
        // The label is kept in a property while the text is blank. The test for an empty text
        // stops a repeated call with true from storing the blank over the label; a call with false
        // needs an earlier one with true to have stored it.
        if (saving && !button->text().isEmpty())
            button->setProperty("label", button->text());
        button->setText(saving ? QString() : button->property("label").toString());
        // Half of the leftover space on each side: a spinner 20 pixels high in the 50 pixel button
        // is placed at y = 15.
        spinner->move((button->width() - spinner->width()) / 2, (button->height() - spinner->height()) / 2);
        spinner->setVisible(saving);
    }
    refreshButtons();
}

// Runs at the end of construction, on link sheets only. It puts in just the address found in the
// clipboard, not the text around it, and saves nothing.
void AddArticleSheet::autoFillFromClipboard()
{
    const std::optional<QString> address = ParseService::extractUrl(clipboardText());
    if (!linkField_->text().isEmpty())
        return;
    if (address) {
        linkField_->setText(*address);
        return;
    }
    // The focus waits for the next turn of the event loop, after the constructor has returned. The
    // text is tested again as it may have been set by then, and `this` as context drops the call
    // if the sheet is destroyed first.
    QTimer::singleShot(0, this, [this] {
        if (linkField_->text().isEmpty())
            linkField_->setFocus();
    });
}

// Uses the link field and error label without a test, so it must not be called on a fill sheet.
void AddArticleSheet::pasteLink()
{
    const QString text = clipboardText();
    if (text.isEmpty())
        return;
    // Text with no address in it is pasted as it stands, so the user can see and correct it; the
    // save button stays disabled until an address is found.
    linkField_->setText(ParseService::extractUrl(text).value_or(text));
    // Needed besides the textChanged handler: pasting the text the field already holds emits no
    // signal and would leave the error showing.
    error_->hide();
}

void AddArticleSheet::pasteContent()
{
    const QString text = clipboardText();
    // Replaces the whole text rather than inserting at the cursor. An empty clipboard leaves what
    // was typed untouched.
    if (!text.isEmpty())
        contentField_->setPlainText(text);
}

// Reached from the button and from Enter. The mode test comes first because the link field exists
// only outside fill mode.
void AddArticleSheet::saveLink()
{
    if (saving_ || mode() != Mode::link)
        return;
    const std::optional<QString> address = ParseService::extractUrl(linkField_->text().trimmed());
    if (!address) {
        error_->setText(u"请粘贴有效的网页链接"_s);
        error_->show();
        return;
    }
    setSaving(true);
    // Called before the save has started, so here it means "a link was taken", not "an article was
    // stored"; `onLinkSaved` reports the stored article.
    if (options_.onSaved)
        options_.onSaved();
    startDetached(saveLinkDetached(*services_.repository, *address, options_.onLinkSaved), kTag);
    close();
}

void AddArticleSheet::showFillArticle(const std::optional<Article>& article)
{
    if (!article || article->title.isEmpty())
        return;
    // The page may not have its real width yet, so at least 120 pixels are assumed: a width of 80
    // elides at 120, a width of 400 at 400. The tooltip carries the full title.
    fillTitle_->setText(
        fillTitle_->fontMetrics().elidedText(article->title, Qt::ElideRight, qMax(120, fillPage_->width())));
    fillTitle_->setToolTip(article->title);
    fillTitle_->show();
}

// Shown on the window rather than on the sheet, as the sheet closes right after. The window is
// held by a guarded pointer and may be gone, in which case nothing is shown.
void AddArticleSheet::toast(const QString& text) const
{
    if (services_.toast == nullptr || !window_)
        return;
    ToastOptions options;
    options.duration = 3s;
    services_.toast->show(window_, text, options);
}

// Static, with a guarded pointer, because the sheet can be destroyed while the article loads; a
// member coroutine would resume on a dangling `this`.
QCoro::Task<> AddArticleSheet::loadFillArticle(QPointer<AddArticleSheet> sheet, ArticleRepository& repository,
                                               QString id)
{
    std::optional<Article> article;
    try {
        QCoro::Task<std::optional<Article>> loading = repository.byId(id);
        article = co_await std::move(loading);
    } catch (...) {
        logCaught(kTag, u"load fill article failed ("_s + id + u")"_s);
        // A failed load costs only the title line: saving uses the id from the options, not the
        // loaded article.
        co_return;
    }
    if (sheet)
        sheet->showFillArticle(article);
}

QCoro::Task<> AddArticleSheet::saveManual(QPointer<AddArticleSheet> sheet, AddArticleSheetServices services,
                                          QString title, QString content, std::function<void()> onSaved)
{
    bool saved = false;
    try {
        QCoro::Task<Article> saving = services.repository->saveManual(title, content);
        co_await std::move(saving);
        // Set before the log call, so an exception from logging does not turn a finished save into
        // a failure message. The log entry names the title but not the text.
        saved = true;
        UnifiedLog::behavior(u"article_manual_saved"_s,
                             {.input = nlohmann::ordered_json{{"title", title.toStdString()}}});
    } catch (...) {
        logCaught(kTag, u"saveManual failed"_s);
    }
    // A sheet closed while its save ran has nothing more to show.
    if (!sheet || sheet->isClosed())
        co_return;
    sheet->toast(saved ? u"已存进电脑"_s : u"保存失败，请重试"_s);
    // Runs after a failed save as well, so the callback must not take it as proof that an article
    // was stored.
    if (onSaved)
        onSaved();
    // Tested again because the callback is outside code and may have destroyed the sheet.
    if (sheet)
        sheet->close();
}

// Three outcomes share one path: an updated article, an empty result when the id no longer exists,
// and an exception. Each one sets the toast text, then the callback runs and the sheet closes, in
// the same order as in saveManual().
QCoro::Task<> AddArticleSheet::fill(QPointer<AddArticleSheet> sheet, AddArticleSheetServices services,
                                    QString id, QString content, std::function<void()> onSaved)
{
    QString outcome;
    try {
        QCoro::Task<std::optional<Article>> updating = services.repository->updateContent(id, content);
        const std::optional<Article> updated = co_await std::move(updating);
        outcome = updated ? u"已存进电脑"_s : u"文章不存在，请刷新后再试"_s;
    } catch (...) {
        logCaught(kTag, u"fillContent failed ("_s + id + u")"_s);
        outcome = u"保存失败，请重试"_s;
    }
    // A sheet closed while its save ran has nothing more to show.
    if (!sheet || sheet->isClosed())
        co_return;
    sheet->toast(outcome);
    if (onSaved)
        onSaved();
    if (sheet)
        sheet->close();
}
