/*
 * Shows the reader's modal dialogs as coroutines. A builder fills the dialog and gets it back as a
 * ReaderDialogScope; closing through that scope stores a std::any, which wakes the waiting
 * coroutine and becomes its result. The delete confirmation is built on this with a bool answer,
 * while the article sheet only borrows the same theme and hands the work to the library's sheet.
 */
#include "app/features/reader/reader_dialog.h"

#include "account/src/ui/modal_answer.h"
#include "app/features/reader/reader_card_parts.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

class ReaderDialog : public QDialog, public ReaderDialogScope {
public:
    ReaderDialog(QWidget* parent, AppTheme theme)
        : QDialog(parent)
        , theme_(std::move(theme))
        , answer_(this)
    {
        // Escape and a closed window give nothing; close() has answered before.
        connect(this, &QDialog::finished, this, [answer = answer_] { answer.giveNothing(); });
    }

    // The answer must be given before accept(), because accept() emits finished, and the handler
    // connected in the constructor would then answer with nothing first.
    void close(std::any value) override
    {
        answer_.give(std::move(value));
        accept();
    }
    const AppTheme& theme() const override { return theme_; }
    const ModalAnswer<std::any>& answer() const { return answer_; }

private:
    // The dialog's own copy, so the reference from theme() stays valid for as long as the dialog
    // lives.
    AppTheme theme_;
    // Nothing when the dialog goes with its window.
    ModalAnswer<std::any> answer_;
};

// Replaces the alpha instead of multiplying it, on a copy of the colour. Black at 0.75 is written
// as #bf000000 by the HexArgb names used below.
QColor readerDialogInk(QColor ink, double alpha)
{
    ink.setAlphaF(static_cast<float>(alpha));
    return ink;
}

} // namespace

AppTheme readerDialogTheme(const ReaderOptions& options)
{
    return options.skin().isDark() ? AppTheme::dark(PaperTheme::night)
                                   : AppTheme::light(PaperTheme::pureWhite);
}

QCoro::Task<std::any> showReaderDialogValue(QWidget* context, ReaderOptions options,
                                            ReaderDialogBuilder builder)
{
    QWidget* window = context != nullptr ? context->window() : nullptr;
    const AppTheme theme = readerDialogTheme(options);
    // The window owns the dialog as its parent and may destroy it during the wait below, so it is
    // held through a QPointer that then turns null.
    QPointer<ReaderDialog> dialog = new ReaderDialog(window, theme);
    dialog->setObjectName(u"readerDialog"_s);
    dialog->setAttribute(Qt::WA_StyledBackground);
    // The dialog's own palette and sheet win over the application's, so it follows the skin.
    dialog->setPalette(theme.palette());
    dialog->setStyleSheet(theme.styleSheet());
    AppTheme::setRole(dialog, WidgetRole::surface);
    dialog->setMinimumWidth(340);
    dialog->setMaximumWidth(480);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 24, 24, 20);
    if (builder) {
        // A builder may return null; the dialog then still opens, just without content. Adding the
        // widget to the layout makes it a child of the dialog.
        if (QWidget* content = builder(*dialog))
            layout->addWidget(content);
    }

    // The wait is set up before the dialog opens, so it is in place before the user can close it.
    // open() returns at once and the coroutine suspends on the next line.
    QCoro::Task<std::optional<std::any>> answering = dialog->answer().wait();
    dialog->open();
    std::optional<std::any> answer = co_await std::move(answering);
    // The dialog may be gone by now. If not, its deletion is left to the event loop, so that any
    // of its own code still on the stack can finish.
    if (dialog)
        dialog->deleteLater();
    // An absent answer becomes an empty any, which showReaderDialog turns into an absent T.
    co_return answer ? std::move(*answer) : std::any();
}

// Not a coroutine itself: it reads the options before the call and returns the sheet's own task.
QCoro::Task<ArticleDeleteDecision> showReaderArticleDeleteSheet(Article article, QWidget* context,
                                                                ReaderOptions options,
                                                                AnnotationStore& annotationStore)
{
    ArticleDeleteSheetOptions sheetOptions;
    sheetOptions.fillColor = options.skin().background();
    sheetOptions.themeOverride = readerDialogTheme(options);
    return showArticleDeleteSheet(context, std::move(article), annotationStore, std::move(sheetOptions));
}

QCoro::Task<bool> confirmReaderDeletion(QWidget* context, ReaderOptions options, QString title,
                                        QString message)
{
    const QColor ink = options.skin().textColor();
    const QColor red = readerAccentColor(options);
    // The builder captures the colours and texts by value, so it needs nothing from this
    // coroutine's frame.
    QCoro::Task<std::optional<bool>> asking = showReaderDialog<
        bool>(context, options, [ink, red, title, message](ReaderDialogScope& scope) -> QWidget* {
        auto* content = new QWidget();
        content->setObjectName(u"notePanelConfirm"_s);
        auto* layout = new QVBoxLayout(content);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(14);
        auto* heading = new QLabel(title, content);
        heading->setFont(readerCardFont(17, QFont::DemiBold));
        heading->setStyleSheet(u"color: %1;"_s.arg(ink.name(QColor::HexArgb)));
        layout->addWidget(heading);
        auto* text = new QLabel(message, content);
        text->setObjectName(u"notePanelConfirmMessage"_s);
        text->setWordWrap(true);
        text->setFont(readerCardFont(14));
        text->setStyleSheet(u"color: %1;"_s.arg(readerDialogInk(ink, 0.75).name(QColor::HexArgb)));
        layout->addWidget(text);
        auto* row = new QHBoxLayout();
        row->addStretch(1);
        auto* cancel = new QPushButton(u"取消"_s, content);
        cancel->setFlat(true);
        cancel->setStyleSheet(
            u"QPushButton { color: %1; background: transparent; border: none; padding: 8px 16px; }"_s.arg(
                readerDialogInk(ink, 0.6).name(QColor::HexArgb)));
        auto* remove = new QPushButton(u"删除"_s, content);
        remove->setObjectName(u"notePanelConfirmDelete"_s);
        remove->setStyleSheet(
            u"QPushButton { color: #FFFFFF; background: %1; border: none; border-radius: 16px; padding: 8px 20px; font-weight: 600; }"_s
                .arg(red.name(QColor::HexArgb)));
        // The scope is the dialog that owns these buttons, so the reference holds whenever one can
        // be clicked. The values must be plain bools, since showReaderDialog<bool> drops a value
        // of another type.
        QObject::connect(cancel, &QPushButton::clicked, content, [&scope] { scope.close(false); });
        QObject::connect(remove, &QPushButton::clicked, content, [&scope] { scope.close(true); });
        row->addWidget(cancel);
        row->addWidget(remove);
        layout->addLayout(row);
        return content;
    });
    // Cancel arrives as false and a dismissal as an absent value; both end as false.
    const std::optional<bool> answer = co_await std::move(asking);
    co_return answer.value_or(false);
}
