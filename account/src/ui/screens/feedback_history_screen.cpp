/*
 * Shows the feedback list in one of four appearances, chosen from loading_, error_ and items_.
 * Opening the screen, the refresh button and the retry button each start loadHistory() as a
 * detached task, which sets those members, waits for the service and calls render() both before
 * and after the wait. render() asks body() which appearance applies, discards the old widget and
 * builds a new one. A change to any of the three members becomes visible only through another
 * render().
 */
#include "account/src/ui/screens/feedback_history_screen.h"

#include "account/src/async/detached_task.h"
#include "account/src/async/owner_bound.h"
#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"
#include "account/src/providers/account_providers.h"
#include "account/src/services/feedback_service.h"
#include "account/src/ui/screens/about_widgets.h"
#include "account/src/ui/screens/account_page_bar.h"
#include "account/src/ui/screens/feedback_widgets.h"
#include "account/src/ui/vask_buttons.h"
#include "account/src/ui/vask_style.h"

#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kHistoryTag = u"FeedbackHistoryScreen"_s;

// The bar's refresh: the desktop's way to pull the list again.
class HistoryRefreshButton : public HoverButton {
public:
    explicit HistoryRefreshButton(QWidget* parent = nullptr)
        : HoverButton(parent)
    {
        setObjectName(u"feedbackHistoryRefresh"_s);
        setToolTip(u"刷新"_s);
        setAccessibleName(u"刷新"_s);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(36, 36);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const VaskStyle style = VaskStyle::of(this);
        if (isHovered()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(vaskFaded(style.onSurface, 0.06));
            painter.drawEllipse(QRectF(rect()));
        }
        // The glyph is 20 px wide in a 36 px button, so an offset of (36 - 20) / 2 = 8 centres it
        // over the hover disc.
        drawAboutGlyph(painter, AboutGlyph::Refresh, QRectF(8, 8, 20, 20),
                       isEnabled() ? style.onSurface : style.onSurfaceVariant);
    }
};

} // namespace

FeedbackHistoryScreen::FeedbackHistoryScreen(ProviderContainer& account, QWidget* parent)
    : QWidget(parent)
    , account_(account)
{
    setObjectName(u"feedbackHistoryScreen"_s);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* bar = new AccountPageBar(u"我的反馈"_s, this);
    auto* refresh = new HistoryRefreshButton(bar);
    connect(refresh, &QAbstractButton::clicked, this, [this] { startDetached(loadHistory(), kHistoryTag); });
    bar->addAction(refresh);
    outer->addWidget(bar);
    column_ = new QVBoxLayout;
    column_->setContentsMargins(0, 0, 0, 0);
    outer->addLayout(column_, 1);
    // With nothing loaded yet, body() counts this first drawing as Empty. QCoro tasks start at
    // once, so the loadHistory() call below runs up to its first wait and puts the spinner in its
    // place before the constructor returns.
    render();
    startDetached(loadHistory(), kHistoryTag);
}

// The order of the tests decides. The spinner appears only while there is no list at all, so a
// reload over 5 entries keeps showing those 5. An error outranks a list: if that reload fails, the
// error page covers the 5 entries although items_ still holds them.
FeedbackHistoryScreen::Body FeedbackHistoryScreen::body() const
{
    if (loading_ && !items_)
        return Body::Loading;
    if (error_)
        return Body::Error;
    if (!items_ || items_->isEmpty())
        return Body::Empty;
    return Body::List;
}

QCoro::Task<> FeedbackHistoryScreen::loadHistory()
{
    // A request made during a running load is dropped, so two loads never overlap and overwrite
    // each other's result.
    if (loading_)
        co_return;
    loading_ = true;
    error_.reset();
    // Clearing error_ first means a retry leaves the error page at once, for the old list if there
    // is one and otherwise for the spinner.
    render();
    std::optional<QList<FeedbackItem>> received;
    std::optional<QString> failure;
    try {
        const TovaniAccountConfig config = account_.read(accountConfigProvider);
        FeedbackService service(config, account_.read(sessionStorageProvider),
                                account_.read(accountClientProvider));
        QCoro::Task<QList<FeedbackItem>> listing = service.listMy();
        received = co_await boundTo(this, std::move(listing));
    } catch (const OwnerGone&) {
        // The wait is bound to this screen, and OwnerGone means the screen no longer exists.
        // Rethrowing skips the lines below, which would write to its members.
        throw;
    } catch (const FeedbackException& e) {
        failure = e.message().isEmpty() ? u"获取反馈列表失败"_s : e.message();
    } catch (const std::exception&) {
        logCaught(kHistoryTag, u"list failed: "_s, {.level = LogLevel::Warn});
        failure = u"获取反馈列表失败，请稍后再试"_s;
    }
    // items_ is replaced only by a list that arrived, so a failure keeps the previous one. failure
    // is empty after a success, which leaves error_ empty too.
    if (received)
        items_ = std::move(received);
    error_ = failure;
    loading_ = false;
    render();
}

void FeedbackHistoryScreen::render()
{
    // The whole previous subtree goes, including its scroll area, so a redrawn list starts at the
    // top and no pointer to a widget inside may be kept across calls. On the first call shown_ is
    // null and the delete does nothing.
    delete shown_;
    shown_ = nullptr;
    const Body showing = body();
    if (showing == Body::Loading) {
        shown_ = new QWidget;
        auto* center = new QVBoxLayout(shown_);
        center->addWidget(new AboutSpinner(28), 0, Qt::AlignCenter);
    } else if (showing == Body::Error) {
        shown_ = new QWidget;
        shown_->setObjectName(u"feedbackHistoryError"_s);
        auto* center = new QVBoxLayout(shown_);
        center->addStretch(1);
        auto* text = new AboutText(*error_, 14, AboutInk::Secondary, 0);
        text->setObjectName(u"feedbackHistoryErrorText"_s);
        text->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        center->addWidget(text, 0, Qt::AlignHCenter);
        const VaskStyle style = VaskStyle::of(nullptr);
        auto* retry = new VaskButton(u"重试"_s, VaskButton::Kind::Text, style.primary, Qt::transparent,
                                     style.onSurface);
        retry->setObjectName(u"feedbackHistoryRetry"_s);
        retry->setFont(style.label());
        connect(retry, &QAbstractButton::clicked, this,
                [this] { startDetached(loadHistory(), kHistoryTag); });
        center->addWidget(retry, 0, Qt::AlignHCenter);
        center->addStretch(1);
    } else {
        auto* scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->viewport()->setAutoFillBackground(false);
        auto* list = new QWidget;
        auto* entries = new QVBoxLayout(list);
        entries->setContentsMargins(20, 8, 20, 20);
        entries->setSpacing(10);
        if (showing == Body::Empty) {
            auto* empty = new AboutText(u"还没有提交过反馈"_s, 14, AboutInk::Secondary, 1);
            empty->setObjectName(u"feedbackHistoryEmpty"_s);
            empty->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
            // Takes 40% of the screen's height at the time of drawing, but at least 120: a height
            // of 700 gives 280, while 200 would give 80 and is raised to 120. Later resizing
            // doesn't recompute it.
            empty->setMinimumHeight(qMax(120, int(height() * 0.4)));
            entries->addWidget(empty, 0, Qt::AlignCenter);
        } else {
            for (const FeedbackItem& item : *items_)
                entries->addWidget(new FeedbackEntryCard(item));
        }
        entries->addStretch(1);
        scroll->setWidget(list);
        // Has to follow setWidget(), because QScrollArea turns the background filling of its
        // widget on there.
        list->setAutoFillBackground(false);
        shown_ = scroll;
    }
    column_->addWidget(shown_);
}
