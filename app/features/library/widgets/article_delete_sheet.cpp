#include "app/features/library/widgets/article_delete_sheet.h"

#include "account/src/ui/vask_sheet.h"
#include "account/src/ui/vask_sheet_overlay.h"
#include "account/src/ui/vask_text.h"
#include "account/src/utils/detached_task.h"
#include "app/features/library/article_repository.h"

#include <QApplication>
#include <QCoro/QCoroSignal>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The rounded panel the sheet sits on; the sheet paints no background of its own.
class SheetPanel : public QWidget {
public:
    SheetPanel(QColor fill, qreal radius, QWidget* parent)
        : QWidget(parent)
        , fill_(std::move(fill))
        , radius_(radius)
    {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Only the top corners are round: the panel stands on the window's bottom edge.
        const QRectF r(rect());
        QPainterPath shape;
        shape.addRoundedRect(r.adjusted(0, 0, 0, radius_), radius_, radius_);
        painter.setClipRect(r);
        painter.fillPath(shape, fill_);
    }

private:
    QColor fill_;
    qreal radius_;
};

bool isInputEvent(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
        return true;
    default:
        return false;
    }
}

QWidget* widgetOf(QObject* receiver)
{
    for (QObject* at = receiver; at != nullptr; at = at->parent()) {
        if (at->isWidgetType())
            return static_cast<QWidget*>(at);
    }
    return nullptr;
}

// Counts what a purge loses: highlights that are more than an AI question, their thoughts and
// the article's notes. Any failure leaves the counts unknown.
QCoro::Task<> loadCounts(QPointer<ArticleDeleteSheet> sheet, ArticleRepository& repository, QString articleId)
{
    int highlights = 0;
    int thoughts = 0;
    try {
        QCoro::Task<QList<Highlight>> readingHighlights = repository.highlightsOf(articleId);
        const QList<Highlight> stored = co_await std::move(readingHighlights);
        // A closed sheet wants no more counting.
        if (!sheet)
            co_return;
        QCoro::Task<QList<ArticleNote>> readingNotes = repository.articleNotesOf(articleId);
        const QList<ArticleNote> notes = co_await std::move(readingNotes);
        for (const Highlight& highlight : stored) {
            if (highlight.isAiQueryTrace())
                continue;
            ++highlights;
            thoughts += static_cast<int>(highlight.notes.size());
        }
        thoughts += static_cast<int>(notes.size());
    } catch (...) {
        co_return;
    }
    if (sheet)
        sheet->setCounts(highlights, thoughts);
}

} // namespace

VaskStyle vaskStyleOf(const AppTheme& theme, const QColor& fill)
{
    const AppThemeRoles& roles = theme.roles();
    VaskStyle style;
    style.dark = roles.dark;
    style.surface = fill;
    style.onSurface = roles.text;
    style.onSurfaceVariant = roles.muted;
    style.primary = roles.accent;
    style.onPrimary = roles.onPrimary;
    style.error = roles.error;
    style.onError = roles.onError;
    style.barrier = QColor(0, 0, 0, roles.dark ? 150 : 138);
    return style;
}

ArticleDeleteSheet::ArticleDeleteSheet(QWidget* host, Article article, VaskStyle style)
    : QWidget(host)
    , host_(host)
    , article_(std::move(article))
    , style_(std::move(style))
{
    setObjectName(u"articleDeleteSheet"_s);
    setFocusPolicy(Qt::StrongFocus);
    panel_ = new SheetPanel(style_.surface, kRadius, this);
    panel_->setObjectName(u"articleDeleteSheetPanel"_s);
    auto* layout = new QVBoxLayout(panel_);
    layout->setContentsMargins(0, 8, 0, 0);
    rebuild();

    host->installEventFilter(this);
    qApp->installEventFilter(this);
    place();
    show();
    raise();
    setFocus(Qt::PopupFocusReason);
}

ArticleDeleteSheet::~ArticleDeleteSheet()
{
    qApp->removeEventFilter(this);
    // Going away with its window: the caller hears "cancel".
    if (!closed_) {
        closed_ = true;
        deliver(ArticleDeleteDecision::cancel);
    }
}

void ArticleDeleteSheet::deliver(ArticleDeleteDecision decision)
{
    outcome_->decision = decision;
    // Handed over from the event loop, never from inside a click handler or a destructor.
    QMetaObject::invokeMethod(
        outcome_.get(),
        [outcome = outcome_] {
            outcome->delivered = true;
            Q_EMIT outcome->finished();
        },
        Qt::QueuedConnection);
}

void ArticleDeleteSheet::close(std::any value)
{
    if (closed_)
        return;
    closed_ = true;
    const auto* chosen = std::any_cast<ArticleDeleteDecision>(&value);
    qApp->removeEventFilter(this);
    hide();
    deliver(chosen ? *chosen : ArticleDeleteDecision::cancel);
    deleteLater();
}

void ArticleDeleteSheet::setCounts(int highlights, int thoughts)
{
    highlightCount_ = highlights;
    thoughtCount_ = thoughts;
    if (purgeConfirm_ && !closed_)
        rebuild();
}

QString ArticleDeleteSheet::purgeText() const
{
    if (highlightCount_ && thoughtCount_ && (*highlightCount_ > 0 || *thoughtCount_ > 0)) {
        return u"将永久删除本地正文、配图以及 "_s + QString::number(*highlightCount_) + u" 条划线、"_s +
               QString::number(*thoughtCount_) + u" 条想法，删除后无法找回。"_s;
    }
    return u"将永久删除该文章的本地正文与配图，删除后无法找回。"_s;
}

void ArticleDeleteSheet::rebuild()
{
    QList<VaskAction> actions;
    QString title;
    QString text;
    if (purgeConfirm_) {
        title = u"彻底删除"_s;
        text = purgeText();
        actions = {
            VaskAction::closing(u"彻底删除"_s, VaskActionStyle::DangerFilled, ArticleDeleteDecision::purge),
            {u"返回"_s, [this](VaskSheetScope&) { leavePurgeConfirm(); }, VaskActionStyle::Secondary}};
    } else {
        title = u"删除文章"_s;
        text = u"默认移入回收站：文章、离线图片及划线想法将保留 30 天，期间可随时在「我的 → 回收站」中恢复；"
               u"也可选择彻底删除，立即清除全部本地数据，无法找回。"_s;
        actions = {
            VaskAction::closing(u"移入回收站"_s, VaskActionStyle::DangerFilled,
                                ArticleDeleteDecision::recycle),
            {u"彻底删除…"_s, [this](VaskSheetScope&) { enterPurgeConfirm(); }, VaskActionStyle::Secondary},
            VaskAction::closing(u"取消"_s, VaskActionStyle::Secondary, ArticleDeleteDecision::cancel)};
    }
    const VaskStyle style = style_;
    VaskSheetContent content{.title = title,
                             .subtitle = article_.title,
                             .showClose = false,
                             .actions = actions,
                             .contentScrolls = true,
                             .titleMaxLines = 2};
    const VaskBodyBuilder body = [text, style](VaskSheetScope&) -> QWidget* {
        auto* message = new VaskText(text, style.body(), style.onSurfaceVariant);
        message->setObjectName(u"articleDeleteMessage"_s);
        return message;
    };
    if (sheet_) {
        // The old step may be the one whose button is being clicked: it goes once that is over.
        sheet_->hide();
        sheet_->removeEventFilter(this);
        sheet_->deleteLater();
    }
    sheet_ = new VaskSheet(*this, std::move(content), body, style_, panel_);
    panel_->layout()->addWidget(sheet_);
    sheet_->installEventFilter(this);
    place();
}

void ArticleDeleteSheet::enterPurgeConfirm()
{
    purgeConfirm_ = true;
    rebuild();
}

void ArticleDeleteSheet::leavePurgeConfirm()
{
    purgeConfirm_ = false;
    rebuild();
}

void ArticleDeleteSheet::place()
{
    if (!host_ || !sheet_)
        return;
    setGeometry(host_->rect());
    const int width = qMin(kMaxWidth, this->width());
    const int maxHeight = static_cast<int>(this->height() * kMaxHeightRatio);
    const int inset = panel_->layout()->contentsMargins().top();
    const int wanted =
        inset + (sheet_->hasHeightForWidth() ? sheet_->heightForWidth(width) : sheet_->sizeHint().height());
    const int height = qMin(wanted, maxHeight);
    panel_->setGeometry((this->width() - width) / 2, this->height() - height, width, height);
}

bool ArticleDeleteSheet::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == host_ && event->type() == QEvent::Resize) ||
        (watched == sheet_ && event->type() == QEvent::LayoutRequest)) {
        place();
        return false;
    }
    if (closed_ || !isVisible())
        return false;
    // While open, the rest of the window takes no input.
    const bool input = isInputEvent(event->type());
    if (!input && event->type() != QEvent::FocusIn)
        return false;
    QWidget* widget = widgetOf(watched);
    if (widget == nullptr || widget->window() != window() || widget == this || isAncestorOf(widget))
        return false;
    if (event->type() == QEvent::FocusIn) {
        QMetaObject::invokeMethod(this, qOverload<>(&QWidget::setFocus), Qt::QueuedConnection);
        return false;
    }
    return true;
}

void ArticleDeleteSheet::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), style_.barrier);
}

void ArticleDeleteSheet::mousePressEvent(QMouseEvent* event)
{
    if (!panel_->geometry().contains(event->position().toPoint()))
        close();
    event->accept();
}

void ArticleDeleteSheet::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

QCoro::Task<ArticleDeleteDecision> showArticleDeleteSheet(QWidget* context, Article article,
                                                          ArticleDeleteSheetOptions options)
{
    QWidget* window = context ? context->window() : nullptr;
    if (window == nullptr)
        co_return ArticleDeleteDecision::cancel;
    // Over an open sheet of the kit, inside it, so that its input guard lets this one through.
    QWidget* host = VaskSheetOverlay::topmost(window);
    if (host == nullptr)
        host = window;
    VaskStyle style = VaskStyle::of(context);
    if (options.themeOverride) {
        QColor fill = options.themeOverride->roles().surface;
        if (options.fillColor)
            fill = *options.fillColor;
        style = vaskStyleOf(*options.themeOverride, fill);
    } else if (options.fillColor) {
        style.surface = *options.fillColor;
    }
    ArticleRepository* repository = options.repository;
    if (repository == nullptr)
        repository = &ArticleRepository::instance();

    QPointer<ArticleDeleteSheet> sheet = new ArticleDeleteSheet(host, article, style);
    const std::shared_ptr<ArticleDeleteOutcome> outcome = sheet->outcome();
    startDetached(loadCounts(sheet, *repository, article.id), u"ArticleDeleteSheet"_s);
    if (!outcome->delivered)
        co_await qCoro(outcome.get(), &ArticleDeleteOutcome::finished);
    const ArticleDeleteDecision decision = outcome->decision;
    co_return decision;
}
