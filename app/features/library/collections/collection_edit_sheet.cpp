/*
 * Builds the form for a collection's name and description, shows it on a sheet and hands the two
 * texts back to an awaiting caller. The coroutine at the end opens the sheet and suspends; the
 * sheet builds the form body and closes with the result that the body emits on saving. That result
 * travels as a std::any, so the type passed to close and the type cast to at the end must stay the
 * same. The body itself keeps the save button in step with the name and holds the description to
 * its maximum length.
 */
#include "app/features/library/collections/collection_edit_sheet.h"

#include "account/src/ui/vask_buttons.h"
#include "app/features/library/widgets/article_delete_sheet.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Fills one style sheet for both kinds of field: `type` is the widget class used as selector, once
// for the normal and once for the focused state. The faded border needs the HexArgb form, because
// the plain name() drops the alpha.
QString collectionFormFieldSheet(const char* type, const VaskStyle& style)
{
    return u"%1 { background: transparent; border: 1px solid %2; border-radius: 12px; padding: 6px 10px; "
           u"color: %3; }"
           u"%1:focus { border: 1.5px solid %4; }"_s.arg(
               QString::fromLatin1(type), vaskFaded(style.onSurfaceVariant, 0.5).name(QColor::HexArgb),
               style.onSurface.name(), style.primary.name());
}

// The label has no parent here; adding it to the body's layout gives it one, and with that an
// owner.
QLabel* collectionFormLabel(const QString& text, const VaskStyle& style)
{
    auto* label = new QLabel(text);
    label->setFont(style.bodySmall());
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, style.onSurfaceVariant);
    label->setPalette(palette);
    label->setContentsMargins(4, 0, 0, 6);
    return label;
}

// The edit form on a sheet of the kit, answering with the form's result.
class CollectionEditSheet : public VaskSheetHost {
public:
    // `style` has been moved into the base class by the time the body runs, so the builder reads
    // it back through this->style(). The texts are captured by copy, which keeps the builder
    // independent of the constructor's reference parameters.
    CollectionEditSheet(QWidget* host, const QString& title, const QString& name, const QString& description,
                        bool focusDescription, VaskStyle style)
        : VaskSheetHost(host, std::move(style), VaskClosable::Dismissible, librarySheetFrame())
    {
        setObjectName(u"collectionEditSheet"_s);
        setContent({.title = title, .showClose = true, .actions = {}, .contentScrolls = true},
                   [=, this](VaskSheetScope&) {
                       auto* body =
                           new CollectionEditSheetBody(name, description, focusDescription, this->style());
                       connect(body, &CollectionEditSheetBody::submitted, this,
                               [this](const CollectionEditResult& result) { close(result); });
                       return body;
                   });
        open();
    }
};

} // namespace

// Lays out the fields from top to bottom, connects them, and then runs both update handlers once
// by hand, because the initial texts were set before any signal was connected.
CollectionEditSheetBody::CollectionEditSheetBody(const QString& name, const QString& description,
                                                 bool focusDescription, const VaskStyle& style,
                                                 QWidget* parent)
    : QWidget(parent)
    , focusDescription_(focusDescription)
{
    setObjectName(u"collectionEditBody"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 20);
    layout->setSpacing(0);

    layout->addWidget(collectionFormLabel(u"合集名称"_s, style));
    name_ = new QLineEdit(name);
    name_->setObjectName(u"collectionEditName"_s);
    name_->setFont(style.body());
    name_->setMinimumHeight(40);
    name_->setStyleSheet(collectionFormFieldSheet("QLineEdit", style));
    layout->addWidget(name_);
    layout->addSpacing(14);

    layout->addWidget(collectionFormLabel(u"合集说明（选填）"_s, style));
    description_ = new QPlainTextEdit(description.left(kDescriptionMax));
    description_->setObjectName(u"collectionEditDescription"_s);
    description_->setPlaceholderText(u"写一句这个合集的主题或阅读线索…"_s);
    description_->setFont(style.body());
    // Without this the Tab key would type a tab character into the description instead of moving
    // on to the save button.
    description_->setTabChangesFocus(true);
    description_->setStyleSheet(collectionFormFieldSheet("QPlainTextEdit", style));
    const int line = QFontMetrics(style.body()).lineSpacing();
    // Room for three lines of text plus 22 pixels: a line spacing of 20 gives a height of 82.
    // Longer text scrolls inside the field.
    description_->setFixedHeight(line * 3 + 22);
    layout->addWidget(description_);
    counter_ = new QLabel;
    counter_->setObjectName(u"collectionEditCounter"_s);
    counter_->setFont(style.bodySmall());
    counter_->setAlignment(Qt::AlignRight);
    counter_->setContentsMargins(0, 4, 4, 0);
    QPalette palette = counter_->palette();
    palette.setColor(QPalette::WindowText, style.onSurfaceVariant);
    counter_->setPalette(palette);
    layout->addWidget(counter_);
    layout->addSpacing(14);

    save_ =
        new VaskButton(u"保存"_s, VaskButton::Kind::Filled, style.onPrimary, style.primary, style.onSurface);
    save_->setObjectName(u"collectionEditSave"_s);
    QFont saveFont = style.label();
    saveFont.setPixelSize(16);
    saveFont.setWeight(QFont::DemiBold);
    save_->setFont(saveFont);
    save_->setFixedHeight(50);
    save_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    save_->setCursor(Qt::PointingHandCursor);
    layout->addWidget(save_);

    // Saving needs a name that is more than white space; submit() applies the same test.
    auto followName = [this] {
        save_->setEnabled(!name_->text().trimmed().isEmpty());
    };
    connect(name_, &QLineEdit::textChanged, this, followName);
    // The action key moves on to the description; it never saves.
    connect(name_, &QLineEdit::returnPressed, description_, qOverload<>(&QWidget::setFocus));
    connect(description_, &QPlainTextEdit::textChanged, this, &CollectionEditSheetBody::onDescriptionChanged);
    connect(save_, &QAbstractButton::clicked, this, &CollectionEditSheetBody::submit);
    followName();
    onDescriptionChanged();
}

// The focus is set from the event loop, after the show event has been handled. The chosen field is
// also the timer's context object, so the call is dropped if the field is destroyed first.
void CollectionEditSheetBody::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    QWidget* first = focusDescription_ ? static_cast<QWidget*>(description_) : name_;
    QTimer::singleShot(0, first, [first] { first->setFocus(Qt::OtherFocusReason); });
}

// Cuts the description to the limit after a change and updates the counter. Lengths are UTF-16
// units, so a character outside the basic plane, such as many emoji, counts as two.
void CollectionEditSheetBody::onDescriptionChanged()
{
    // Text still being composed by an input method is not cut; the commit that ends it is.
    const QTextLayout* layout = description_->textCursor().block().layout();
    const bool composing = layout != nullptr && !layout->preeditAreaText().isEmpty();
    QString text = description_->toPlainText();
    if (!composing && text.size() > kDescriptionMax) {
        // The cut must not split a surrogate pair. With 103 units, 100 are kept; if the unit at
        // index 99 is the first half of a pair, only 99 are kept and the counter reads 99/100.
        qsizetype keep = kDescriptionMax;
        if (text.at(keep - 1).isHighSurrogate())
            --keep;
        text.truncate(keep);
        // setPlainText would emit textChanged and enter this handler again. It also puts the
        // cursor at the start, hence the move to the end afterwards.
        const QSignalBlocker blocker(description_);
        description_->setPlainText(text);
        description_->moveCursor(QTextCursor::End);
    }
    counter_->setText(u"%1/%2"_s.arg(text.size()).arg(kDescriptionMax));
}

// Checks the name itself rather than relying on the disabled button, since it is public and can be
// called directly. The description is read after the focus has been cleared.
void CollectionEditSheetBody::submit()
{
    const QString name = name_->text().trimmed();
    if (name.isEmpty())
        return;
    if (QWidget* focused = focusWidget())
        focused->clearFocus();
    Q_EMIT submitted({.description = description_->toPlainText(), .name = name});
}

// The texts are taken by value because they must outlive the caller's arguments while the
// coroutine is suspended. `context` is used only before the first suspension.
QCoro::Task<std::optional<CollectionEditResult>> showCollectionEditSheet(QWidget* context, QString title,
                                                                         QString name, QString description,
                                                                         bool focusDescription,
                                                                         std::optional<AppTheme> theme)
{
    QWidget* host = librarySheetHost(context);
    if (host == nullptr)
        co_return std::nullopt;
    const VaskStyle style = theme ? vaskStyleOf(*theme, theme->roles().surface) : VaskStyle::of(context);
    auto* sheet = new CollectionEditSheet(host, title, name, description, focusDescription, style);
    QCoro::Task<std::optional<std::any>> closing = sheet->answer().wait();
    const std::optional<std::any> answer = co_await std::move(closing);
    // Both levels can be empty: no answer at all, or an answer that carries no value. Either one
    // means nothing was saved.
    if (!answer || !answer->has_value())
        co_return std::nullopt;
    // The pointer form of any_cast yields null for another type instead of throwing, and that too
    // becomes an empty result.
    const auto* result = std::any_cast<CollectionEditResult>(&*answer);
    co_return result ? std::optional<CollectionEditResult>(*result) : std::nullopt;
}
