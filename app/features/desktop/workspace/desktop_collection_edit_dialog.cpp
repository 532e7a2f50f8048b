/*
 * Asks for a collection's name and description in a window-modal panel and hands the result to a
 * waiting coroutine. Edits to the name switch the confirm button on and off; submit() stores the
 * trimmed texts and then accepts, which emits the finished signal that askCollectionEdit() listens
 * for. Cancelling finishes the dialog with no stored edit, so the caller receives an empty
 * optional.
 */
#include "app/features/desktop/workspace/desktop_collection_edit_dialog.h"

#include "account/src/ui/modal_answer.h"
#include "app/core/theme/app_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Width of the fields alone; the 24-pixel layout margins on each side bring the panel to 388.
constexpr int kCollectionDialogWidth = 340;

QLabel* editFieldLabel(const QString& text)
{
    auto* label = new QLabel(text);
    QFont font = label->font();
    font.setPixelSize(12);
    label->setFont(font);
    AppTheme::setRole(label, WidgetRole::muted);
    label->setContentsMargins(2, 0, 0, 4);
    return label;
}

} // namespace

DesktopCollectionEditTexts DesktopCollectionEditTexts::forCreate()
{
    return {.title = u"新建合集"_s,
            .confirmLabel = u"创建"_s,
            .name = {},
            .description = {},
            .nameHint = u"例如：架构精读、AI 论文"_s};
}

DesktopCollectionEditTexts DesktopCollectionEditTexts::forRename(const QString& name,
                                                                 const QString& description)
{
    // The name field starts filled here, so there is no hint; the constructor turns the missing
    // value into an empty placeholder.
    return {.title = u"重命名合集"_s,
            .confirmLabel = u"保存"_s,
            .name = name,
            .description = description,
            .nameHint = std::nullopt};
}

DesktopCollectionEditDialog::DesktopCollectionEditDialog(const DesktopCollectionEditTexts& texts,
                                                         QWidget* parent)
    // A panel over the main window that draws its own title: some window managers (openbox) give
    // every framed dialog minimise and maximise buttons, whatever it asks for.
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(u"collectionEditDialog"_s);
    // Blocks input to the parent window while the panel is open, yet leaves unrelated top-level
    // windows usable.
    setWindowModality(Qt::WindowModal);
    // Without a frame the panel's edge is its own.
    setStyleSheet(u"QDialog#collectionEditDialog { border: 1px solid rgba(0, 0, 0, 0.18); }"_s);
    setWindowTitle(texts.title);
    setAttribute(Qt::WA_StyledBackground);
    AppTheme::setRole(this, WidgetRole::surface);

    auto* heading = new QLabel(texts.title);
    heading->setObjectName(u"collectionEditTitle"_s);
    QFont headingFont = heading->font();
    headingFont.setPixelSize(18);
    headingFont.setBold(true);
    heading->setFont(headingFont);

    name_ = new QLineEdit(texts.name);
    name_->setObjectName(u"collectionEditName"_s);
    name_->setPlaceholderText(texts.nameHint.value_or(QString()));
    name_->setMinimumHeight(34);
    description_ = new QLineEdit(texts.description);
    description_->setObjectName(u"collectionEditDescription"_s);
    description_->setMinimumHeight(34);

    cancel_ = new QPushButton(u"取消"_s);
    cancel_->setObjectName(u"cancelButton"_s);
    cancel_->setFlat(true);
    confirm_ = new QPushButton(texts.confirmLabel);
    confirm_->setObjectName(u"confirmButton"_s);
    AppTheme::setRole(confirm_, WidgetRole::filledButton);
    // Enter in either field confirms (while the name is not blank); Escape cancels.
    cancel_->setAutoDefault(false);
    // Push buttons in a dialog are auto-default unless told otherwise, and a focused one would
    // then take over Enter. With both switched off, confirm stays the single default button.
    confirm_->setAutoDefault(false);
    confirm_->setDefault(true);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(confirm_, &QPushButton::clicked, this, &DesktopCollectionEditDialog::submit);
    // A disabled default button ignores Enter as well as clicks, so this one check covers both
    // ways of confirming. A name of only spaces trims to empty and counts as blank.
    auto followName = [this] {
        confirm_->setEnabled(!name_->text().trimmed().isEmpty());
    };
    connect(name_, &QLineEdit::textChanged, this, followName);
    // The field got its text before the connection existed, so the first state is set by hand:
    // disabled for a new collection, enabled when renaming one that has a name.
    followName();

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    buttons->addWidget(cancel_);
    buttons->addWidget(confirm_);

    auto* content = new QWidget;
    content->setFixedWidth(kCollectionDialogWidth);
    auto* fields = new QVBoxLayout(content);
    fields->setContentsMargins(0, 0, 0, 0);
    fields->setSpacing(0);
    fields->addWidget(editFieldLabel(u"合集名称"_s));
    fields->addWidget(name_);
    fields->addSpacing(10);
    fields->addWidget(editFieldLabel(u"合集说明（选填）"_s));
    fields->addWidget(description_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 22, 24, 18);
    layout->setSpacing(0);
    layout->addWidget(heading);
    layout->addSpacing(16);
    layout->addWidget(content);
    layout->addSpacing(22);
    layout->addLayout(buttons);
    name_->setFocus();
}

void DesktopCollectionEditDialog::submit()
{
    // Checked again because submit() is public and can be called without going through the button.
    const QString name = name_->text().trimmed();
    if (name.isEmpty())
        return;
    // Must be stored before accept(), which emits finished at once; the handler reads edit()
    // during that call.
    edit_ = DesktopCollectionEdit{name, description_->text().trimmed()};
    accept();
}

QCoro::Task<std::optional<DesktopCollectionEdit>> askCollectionEdit(QWidget* context,
                                                                    DesktopCollectionEditTexts texts)
{
    // The context is used only here, before the first suspension, so it may disappear while the
    // dialog is open. A null context gives a dialog without a parent.
    QWidget* window = context != nullptr ? context->window() : nullptr;
    QPointer<DesktopCollectionEditDialog> dialog = new DesktopCollectionEditDialog(texts, window);
    // A dialog destroyed with its window never finishes: that is no answer.
    ModalAnswer<std::optional<DesktopCollectionEdit>> answer(dialog);
    // The result code is ignored, since edit() already tells the outcomes apart: it holds a value
    // after submit() and is empty after a cancel.
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [answer, dialog](int) { answer.give(dialog->edit()); });
    dialog->open();
    // The outer optional says whether the dialog finished at all, the inner one whether it was
    // submitted.
    QCoro::Task<std::optional<std::optional<DesktopCollectionEdit>>> answering = answer.wait();
    const std::optional<std::optional<DesktopCollectionEdit>> given = co_await std::move(answering);
    // The pointer is null if the parent window took the dialog with it. Otherwise deletion waits
    // for the event loop, because this code may be resumed from within the dialog's own signal.
    if (dialog)
        dialog->deleteLater();
    // Folds both kinds of "no answer" into one: a destroyed dialog (outer empty) and a cancelled
    // one (inner empty) each return nullopt.
    co_return given.value_or(std::nullopt);
}
