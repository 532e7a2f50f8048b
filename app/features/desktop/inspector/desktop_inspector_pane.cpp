/*
 * Creates the state and the three tabs and passes requests and updates between them. A tab's
 * signal starts a coroutine, here or in the state; deletes are asked about before the state is
 * called. The state answers with signals: annotationsUpdated refreshes the first two tabs and the
 * pill texts, outlineUpdated the outline tab. A theme change runs applyLook, which hands one look
 * to the header and the tabs. The tab number is shared by pills_, stack_ and InspectorTab, so
 * their orders must match.
 */
#include "app/features/desktop/inspector/desktop_inspector_pane.h"

#include "account/src/async/detached_task.h"
#include "account/src/async/owner_bound.h"
#include "app/core/theme/paper_theme_controller.h"
#include "app/features/desktop/desktop_widgets.h"
#include "app/features/desktop/inspector/desktop_inspector_ai_tabs.h"
#include "app/features/desktop/inspector/desktop_inspector_annotations_tab.h"
#include "app/features/desktop/inspector/desktop_inspector_texts.h"
#include "app/features/reader/reader_embed_controller.h"
#include "app/ui/confirm_dialog.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kInspectorPaneTag = u"DesktopInspector"_s;
constexpr int kInspectorHeaderHeight = 48;

// The header's strip with its bottom border.
class InspectorHeaderStrip final : public QWidget {
public:
    using QWidget::QWidget;
    QColor border;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(QRect(0, height() - 1, width(), 1), border);
    }
};

} // namespace

DesktopInspectorPane::DesktopInspectorPane(Article article, DesktopInspectorServices services,
                                           DesktopInspectorCallbacks callbacks, QWidget* parent)
    : QWidget(parent)
    , services_(std::move(services))
    , callbacks_(std::move(callbacks))
    , stack_(new QStackedWidget(this))
{
    // The id is read before the article is moved into the state below.
    setObjectName(u"desktop-inspector-"_s + article.id);
    setFixedWidth(kWidth);
    // The links are built from the members, because the parameters have already been moved from.
    // An empty openAiSettings is skipped, while toast is called unchecked and so must be set.
    DesktopInspectorLinks links{
        .repository = services_.repository,
        .annotationStore = services_.annotationStore,
        .annotations = services_.annotations,
        .settings = services_.settings,
        .ai = services_.ai,
        .jumpToPercent = callbacks_.jumpToPercent,
        .annotationsChanged = callbacks_.annotationsChanged,
        .toast = [this](const QString& text) { services_.toast(this, text); },
        .openAiSettings =
            [this] {
                if (services_.openAiSettings)
                    startDetached(services_.openAiSettings(this), kInspectorPaneTag);
            },
    };
    state_ = new DesktopInspectorState(std::move(article), std::move(links), this);
    // The tabs keep a reference to the state, so it is created first. The order in which they are
    // added gives the index that selectTab uses.
    annotations_ = new InspectorAnnotationsTab(*state_, stack_);
    threads_ = new InspectorThreadsTab(*state_, stack_);
    outline_ = new InspectorOutlineTab(*state_, stack_);
    stack_->addWidget(annotations_);
    stack_->addWidget(threads_);
    stack_->addWidget(outline_);

    auto* layout = new QVBoxLayout(this);
    // Leaves the leftmost pixel column free for the border that paintEvent draws.
    layout->setContentsMargins(1, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildHeader());
    layout->addWidget(stack_, 1);

    connect(state_, &DesktopInspectorState::annotationsUpdated, this, [this] {
        annotations_->refresh();
        threads_->refresh();
        refreshPills();
    });
    connect(state_, &DesktopInspectorState::outlineUpdated, outline_, &InspectorOutlineTab::refresh);
    connect(annotations_, &InspectorAnnotationsTab::submitRequested, this,
            [this] { startDetached(submitNote(), kInspectorPaneTag); });
    connect(annotations_, &InspectorAnnotationsTab::deleteNoteRequested, this,
            [this](const ArticleNote& note) { startDetached(deleteNote(note), kInspectorPaneTag); });
    connect(
        annotations_, &InspectorAnnotationsTab::deleteHighlightRequested, this,
        [this](const Highlight& highlight) { startDetached(deleteHighlight(highlight), kInspectorPaneTag); });
    connect(outline_, &InspectorOutlineTab::generateRequested, this,
            [this] { startDetached(state_->generateOutline(), kInspectorPaneTag); });
    connect(outline_, &InspectorOutlineTab::keepRequested, this,
            [this] { startDetached(keepOutline(), kInspectorPaneTag); });
    connect(services_.theme, &Notifier::changed, this, &DesktopInspectorPane::applyLook);
    // Needs the pills, the close button and the tabs, so it comes after they are built; selectTab
    // likewise needs the pills.
    applyLook();
    selectTab(InspectorTab::Annotations);
}

QWidget* DesktopInspectorPane::buildHeader()
{
    auto* header = new InspectorHeaderStrip(this);
    header->setFixedHeight(kInspectorHeaderHeight);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(12, 0, 8, 0);
    row->setSpacing(4);
    // This order sets the indexes in pills_, which refreshPills and selectTab use by number.
    const QList<InspectorTab> tabs{InspectorTab::Annotations, InspectorTab::AiThreads, InspectorTab::Outline};
    for (InspectorTab tab : tabs) {
        // Starts without text; refreshPills fills it in when applyLook first runs.
        auto* pill = new InspectorTabPill(QString(), header);
        connect(pill, &QAbstractButton::clicked, this, [this, tab] { selectTab(tab); });
        pills_.append(pill);
        row->addWidget(pill);
    }
    row->addStretch(1);
    close_ = new DesktopIconButton(LineIcon::Clear, 16, header);
    close_->setToolTip(u"收起伴读检查器"_s);
    close_->setAccessibleName(u"收起伴读检查器"_s);
    connect(close_, &QAbstractButton::clicked, this, [this] {
        if (callbacks_.close)
            callbacks_.close();
    });
    row->addWidget(close_);
    return header;
}

void DesktopInspectorPane::selectTab(InspectorTab tab)
{
    tab_ = tab;
    const int index = static_cast<int>(tab);
    // Pills under one parent are exclusive, so checking this one unchecks the others. A click has
    // already checked it, but a call from code hasn't.
    pills_.at(index)->setChecked(true);
    stack_->setCurrentIndex(index);
}

void DesktopInspectorPane::setArticle(Article article)
{
    // Taken before the move, as in the constructor. The tabs aren't refreshed here: they follow
    // the state's signals.
    setObjectName(u"desktop-inspector-"_s + article.id);
    annotations_->composer()->clear();
    state_->setArticle(std::move(article));
}

void DesktopInspectorPane::refreshPills()
{
    pills_.at(0)->setText(
        inspectorAnnotationsPillText(int(state_->highlights().size()), int(state_->notes().size())));
    pills_.at(1)->setText(inspectorThreadsPillText(int(state_->explainedHighlights().size())));
    pills_.at(2)->setText(u"导读"_s);
    // The pill's size hint grows with its text, so the layout is asked to measure again.
    for (InspectorTabPill* pill : std::as_const(pills_))
        pill->updateGeometry();
}

QStringList DesktopInspectorPane::pillTexts() const
{
    QStringList texts;
    for (const InspectorTabPill* pill : pills_)
        texts.append(pill->text());
    return texts;
}

void DesktopInspectorPane::applyLook()
{
    look_ = inspectorLook(services_.theme->current());
    // The cast relies on the pills being direct children of the strip made in buildHeader; giving
    // them another parent would break it.
    static_cast<InspectorHeaderStrip*>(pills_.first()->parentWidget())->border = look_.paper.border;
    for (InspectorTabPill* pill : std::as_const(pills_))
        pill->setLook(look_);
    close_->setColors(look_.paper.muted, desktopWithOpacity(look_.paper.muted, 0.12));
    annotations_->setLook(look_);
    threads_->setLook(look_);
    outline_->setLook(look_);
    refreshPills();
    update();
}

QCoro::Task<> DesktopInspectorPane::submitNote()
{
    // Read before the wait and handed on as typed; the bool from addNote then decides whether the
    // composer clears.
    const QString text = annotations_->composer()->toPlainText();
    QCoro::Task<bool> adding = state_->addNote(text);
    const bool stored = co_await boundTo(this, std::move(adding));
    // A failed save keeps what was typed.
    if (stored)
        annotations_->composer()->clear();
}

QCoro::Task<> DesktopInspectorPane::keepOutline()
{
    QCoro::Task<bool> keeping = state_->saveOutlineAsNote();
    co_await boundTo(this, std::move(keeping));
}

// The highlight is taken by value, so the coroutine holds its own copy while the dialog is open;
// the card that sent it may be rebuilt in the meantime.
QCoro::Task<> DesktopInspectorPane::deleteHighlight(Highlight highlight)
{
    const QString title = u"删除划线"_s;
    const QString message = inspectorDeleteHighlightMessage(highlight.hasExplanation());
    QCoro::Task<bool> asking = confirmDestructiveAction(this, title, message);
    const bool confirmed = co_await boundTo(this, std::move(asking));
    if (!confirmed)
        co_return;
    // The id alone is passed on, so the removal doesn't use the copy's other fields, which may be
    // out of date by now.
    QCoro::Task<bool> removing = state_->removeHighlight(highlight.id);
    co_await boundTo(this, std::move(removing));
}

// Runs the same steps as deleteHighlight, with a fixed message: a copy held through the dialog, an
// end without changes on refusal, then removal by id.
QCoro::Task<> DesktopInspectorPane::deleteNote(ArticleNote note)
{
    const QString title = u"删除读后记"_s;
    const QString message = u"确定要删除这条想法吗？"_s;
    QCoro::Task<bool> asking = confirmDestructiveAction(this, title, message);
    const bool confirmed = co_await boundTo(this, std::move(asking));
    if (!confirmed)
        co_return;
    QCoro::Task<bool> removing = state_->deleteNote(note.id);
    co_await boundTo(this, std::move(removing));
}

void DesktopInspectorPane::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The panel colour goes first, since it covers the border's column too.
    painter.fillRect(rect(), look_.paper.panel);
    painter.fillRect(QRect(0, 0, 1, height()), look_.paper.border);
}

DesktopInspectorPane* makeDesktopInspectorPane(const Article& article, ReaderEmbedController* embedController,
                                               std::function<void()> onClose,
                                               DesktopInspectorServices services, QWidget* parent)
{
    // embedController may be null, and both reader callbacks then do nothing. It is captured as a
    // plain pointer, so a non-null one must outlive the pane's calls. The annotation refresh is
    // started detached, so that callback returns without waiting for it to finish.
    DesktopInspectorCallbacks callbacks{
        .jumpToPercent =
            [embedController](double fraction) {
                if (embedController)
                    embedController->scrollToPercent(fraction);
            },
        .annotationsChanged =
            [embedController] {
                if (embedController)
                    startDetached(embedController->refreshAnnotations(), kInspectorPaneTag);
            },
        .close = std::move(onClose),
    };
    return new DesktopInspectorPane(article, std::move(services), std::move(callbacks), parent);
}
