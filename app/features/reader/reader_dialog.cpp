#include "app/features/reader/reader_dialog.h"

#include "account/src/ui/modal_answer.h"

#include <QDialog>
#include <QPointer>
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

    void close(std::any value) override
    {
        answer_.give(std::move(value));
        accept();
    }
    const AppTheme& theme() const override { return theme_; }
    const ModalAnswer<std::any>& answer() const { return answer_; }

private:
    AppTheme theme_;
    // Nothing when the dialog goes with its window.
    ModalAnswer<std::any> answer_;
};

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
        if (QWidget* content = builder(*dialog))
            layout->addWidget(content);
    }

    QCoro::Task<std::optional<std::any>> answering = dialog->answer().wait();
    dialog->open();
    std::optional<std::any> answer = co_await std::move(answering);
    if (dialog)
        dialog->deleteLater();
    co_return answer ? std::move(*answer) : std::any();
}

QCoro::Task<ArticleDeleteDecision> showReaderArticleDeleteSheet(Article article, QWidget* context,
                                                                ReaderOptions options,
                                                                ArticleRepository& repository)
{
    ArticleDeleteSheetOptions sheetOptions;
    sheetOptions.fillColor = options.skin().background();
    sheetOptions.themeOverride = readerDialogTheme(options);
    return showArticleDeleteSheet(context, std::move(article), repository, std::move(sheetOptions));
}
