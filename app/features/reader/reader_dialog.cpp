#include "app/features/reader/reader_dialog.h"

#include <QCoro/QCoroSignal>
#include <QDialog>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Carries the value out of the dialog; lives in the coroutine frame, so it outlasts the dialog.
class ReaderDialogAnswer : public QObject {
    Q_OBJECT

public:
    std::any value;

Q_SIGNALS:
    void given();
};

class ReaderDialog : public QDialog, public ReaderDialogScope {
public:
    ReaderDialog(QWidget* parent, AppTheme theme, ReaderDialogAnswer& answer)
        : QDialog(parent)
        , theme_(std::move(theme))
        , answer_(answer)
    {}

    void close(std::any value) override
    {
        answer_.value = std::move(value);
        accept();
    }
    const AppTheme& theme() const override { return theme_; }

private:
    AppTheme theme_;
    ReaderDialogAnswer& answer_;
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
    ReaderDialogAnswer answer;
    QPointer<ReaderDialog> dialog = new ReaderDialog(window, theme, answer);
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

    QObject::connect(dialog, &QDialog::finished, &answer, [&answer] { Q_EMIT answer.given(); });
    // A dialog destroyed with its window never finishes; answer nothing once that is over.
    QObject::connect(
        dialog, &QObject::destroyed, &answer, [&answer] { Q_EMIT answer.given(); }, Qt::QueuedConnection);

    auto given = qCoro(&answer, &ReaderDialogAnswer::given);
    dialog->open();
    co_await std::move(given);
    if (dialog)
        dialog->deleteLater();
    std::any value = std::move(answer.value);
    co_return value;
}

QCoro::Task<ArticleDeleteDecision> showReaderArticleDeleteSheet(Article article, QWidget* context,
                                                                ReaderOptions options,
                                                                ArticleRepository* repository)
{
    ArticleDeleteSheetOptions sheetOptions;
    sheetOptions.fillColor = options.skin().background();
    sheetOptions.themeOverride = readerDialogTheme(options);
    sheetOptions.repository = repository;
    return showArticleDeleteSheet(context, std::move(article), std::move(sheetOptions));
}

#include "reader_dialog.moc"
