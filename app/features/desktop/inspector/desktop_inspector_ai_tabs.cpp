/*
 * Builds two tabs of the inspector: cards that pair a highlight with its AI threads, and an
 * outline with a button to generate it. Both read DesktopInspectorState afresh in refresh(); the
 * constructors neither read it nor connect to it. setLook must come first, because it stores the
 * colours, creates the outline's answer view and then calls refresh itself. After that, a change
 * of state reaches the screen through refresh. Clicks on the outline's buttons leave as signals,
 * while a click on a quote goes straight to the state.
 */
#include "app/features/desktop/inspector/desktop_inspector_ai_tabs.h"

#include "app/features/desktop/desktop_widgets.h"
#include "app/features/desktop/inspector/desktop_inspector_state.h"
#include "app/features/desktop/inspector/desktop_inspector_texts.h"
#include "app/features/reader/ai/ai_answer_view.h"
#include "app/ui/progress_spinner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

QScrollArea* inspectorScrollArea(QWidget* parent)
{
    auto* scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(u"QScrollArea { background: transparent; }"_s);
    scroll->viewport()->setAutoFillBackground(false);
    return scroll;
}

QWidget* inspectorScrollContent(const QString& name)
{
    auto* content = new QWidget;
    content->setObjectName(name);
    // Bound to the object name, so that the transparent background does not spread to the cards
    // and answers inside.
    content->setStyleSheet(u"QWidget#%1 { background: transparent; }"_s.arg(name));
    return content;
}

AiAnswerView* inspectorAnswerView(const InspectorLook& look, int pixelSize, QWidget* parent)
{
    auto* view = new AiAnswerView({.text = look.paper.text,
                                   .secondary = look.paper.muted,
                                   .codeBackground = look.paper.panel,
                                   .accent = look.paper.accent,
                                   .fontPixelSize = pixelSize},
                                  parent);
    // The application's frame around text fields does not belong around an answer.
    view->setStyleSheet(view->styleSheet() + u" QTextEdit { border: none; }"_s);
    return view;
}

} // namespace

// The first page added to a stacked layout becomes current, so the spinner shows until the first
// refresh.
InspectorThreadsTab::InspectorThreadsTab(DesktopInspectorState& state, QWidget* parent)
    : QWidget(parent)
    , state_(state)
    , pages_(new QStackedLayout(this))
    , spinner_(new ProgressSpinner(22, 2.2))
    , spinnerPage_(new QWidget(this))
    , emptyPage_(new QWidget(this))
    , scroll_(inspectorScrollArea(this))
{
    auto* spinnerLayout = new QVBoxLayout(spinnerPage_);
    spinnerLayout->addWidget(spinner_, 0, Qt::AlignCenter);
    pages_->addWidget(spinnerPage_);
    pages_->addWidget(emptyPage_);
    pages_->addWidget(scroll_);
}

void InspectorThreadsTab::setLook(const InspectorLook& look)
{
    look_ = look;
    spinner_->setColor(look.paper.accent);
    // A widget holds one layout at a time, so the old one must go before a new one is set.
    // Deleting it leaves its labels alive, hence the second step; direct children suffice, as each
    // deletes its own children. On the first call both steps find nothing.
    delete emptyPage_->layout();
    qDeleteAll(emptyPage_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    auto* layout = new QVBoxLayout(emptyPage_);
    layout->setContentsMargins(24, 0, 24, 0);
    layout->setSpacing(8);
    layout->addStretch(1);
    auto* icon = new QLabel(emptyPage_);
    icon->setPixmap(lineIconPixmap(LineIcon::Sparkles, desktopWithOpacity(look.paper.muted, 0.45), 32));
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);
    QLabel* title = inspectorLabel(kEmptyTitle, 13.5, QFont::DemiBold, look.paper.text, emptyPage_);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    QLabel* text = inspectorLabel(kEmptyText, 12, QFont::Normal, look.paper.muted, emptyPage_);
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(text);
    layout->addStretch(2);
    // Cards take their colours when built, so a new look needs new cards.
    refresh();
}

// Builds one card: the clickable quote, then the messages of its threads in order, with no mark
// between threads. It also records the quote in quotes_, so it belongs in a refresh that has
// cleared that list.
QWidget* InspectorThreadsTab::threadCard(const Highlight& highlight)
{
    QFrame* card = inspectorBox(u"inspectorThreadCard"_s, look_.paper.surface, look_.paper.border, 8);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(6);
    auto* quote = new InspectorQuote(highlight.quote, 3, 12, 1.4, card);
    quote->setColors(look_.paper.accent, look_.paper.muted);
    quote->setCursor(Qt::PointingHandCursor);
    // The highlight is captured by value, since the list it comes from ends with refresh().
    connect(quote, &InspectorQuote::clicked, this, [this, highlight] { state_.jumpTo(highlight); });
    layout->addWidget(quote);
    for (const AiThread& thread : highlight.aiThreads) {
        for (const AiMessage& message : thread.messages) {
            if (message.role == AiRole::User) {
                QFrame* box = inspectorBox(u"inspectorQuestion"_s, look_.paper.panel, QColor(), 6, card);
                auto* boxLayout = new QVBoxLayout(box);
                boxLayout->setContentsMargins(8, 6, 8, 6);
                QLabel* text = inspectorLabel(message.content, 12, QFont::DemiBold, look_.paper.text, box);
                // Keeps a question that contains HTML from being rendered as such.
                text->setTextFormat(Qt::PlainText);
                text->setTextInteractionFlags(Qt::TextSelectableByMouse);
                boxLayout->addWidget(text);
                layout->addWidget(box);
            } else {
                AiAnswerView* answer = inspectorAnswerView(look_, 13, card);
                answer->setMarkdown(message.content);
                answer->renderNow();
                layout->addWidget(answer);
            }
        }
    }
    quotes_.append(highlight.quote);
    return card;
}

void InspectorThreadsTab::refresh()
{
    // Cleared before the early returns, so the spinner and the empty page leave no quotes behind.
    quotes_.clear();
    // Tested before the empty list; otherwise the empty page could show while highlights are still
    // loading.
    if (state_.loading()) {
        pages_->setCurrentWidget(spinnerPage_);
        return;
    }
    const QList<Highlight> explained = state_.explainedHighlights();
    if (explained.isEmpty()) {
        pages_->setCurrentWidget(emptyPage_);
        return;
    }
    QWidget* content = inspectorScrollContent(u"inspectorThreadList"_s);
    auto* list = new QVBoxLayout(content);
    list->setContentsMargins(12, 12, 12, 12);
    list->setSpacing(10);
    for (const Highlight& highlight : explained)
        list->addWidget(threadCard(highlight));
    list->addStretch(1);
    // Read before setWidget, which deletes the old content; the scroll bar then limits the value
    // to its new range if the list has become shorter.
    const int kept = scroll_->verticalScrollBar()->value();
    scroll_->setWidget(content);
    scroll_->verticalScrollBar()->setValue(kept);
    pages_->setCurrentWidget(scroll_);
}

QList<AiAnswerView*> InspectorThreadsTab::answers() const
{
    // The scroll area keeps its last cards while the spinner or the empty page shows, so the
    // current page is checked to avoid returning those.
    if (pages_->currentWidget() != scroll_ || !scroll_->widget())
        return {};
    return scroll_->widget()->findChildren<AiAnswerView*>();
}

bool InspectorThreadsTab::showsSpinner() const
{
    return pages_->currentWidget() == spinnerPage_;
}

bool InspectorThreadsTab::showsEmptyState() const
{
    return pages_->currentWidget() == emptyPage_;
}

InspectorOutlineTab::InspectorOutlineTab(DesktopInspectorState& state, QWidget* parent)
    : QWidget(parent)
    , state_(state)
    , generate_(new QPushButton(this))
    , keep_(new DesktopIconButton(LineIcon::BookmarkAdd, 18, this))
    , error_(new QLabel(this))
    , scroll_(inspectorScrollArea(this))
    , hint_(new QLabel(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 0);
    layout->setSpacing(10);
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    generate_->setCursor(Qt::PointingHandCursor);
    generate_->setFixedHeight(32);
    generate_->setFont(desktopFont(12.5, QFont::DemiBold));
    generate_->setIconSize(QSize(16, 16));
    row->addWidget(generate_);
    keep_->setToolTip(u"存入读后记"_s);
    keep_->setAccessibleName(u"存入读后记"_s);
    row->addWidget(keep_);
    row->addStretch(1);
    layout->addLayout(row);
    error_->setWordWrap(true);
    error_->setFont(desktopFont(12));
    error_->setTextFormat(Qt::PlainText);
    layout->addWidget(error_);
    hint_->setWordWrap(true);
    hint_->setAlignment(Qt::AlignCenter);
    hint_->setFont(desktopFont(12.5));
    // The scroll area and the hint have the same stretch and take the same place: refresh shows
    // one of them at a time.
    layout->addWidget(scroll_, 1);
    layout->addWidget(hint_, 1);
    connect(generate_, &QPushButton::clicked, this, &InspectorOutlineTab::generateRequested);
    connect(keep_, &QAbstractButton::clicked, this, &InspectorOutlineTab::keepRequested);
}

void InspectorOutlineTab::setLook(const InspectorLook& look)
{
    look_ = look;
    keep_->setColors(look.paper.accent, desktopWithOpacity(look.paper.accent, 0.12));
    error_->setStyleSheet(u"QLabel { color: %1; }"_s.arg(inspectorCss(look.error)));
    hint_->setStyleSheet(u"QLabel { color: %1; padding: 0 12px; }"_s.arg(inspectorCss(look.paper.muted)));
    // The view takes its colours when it is made: a new theme makes a new one.
    QWidget* content = inspectorScrollContent(u"inspectorOutline"_s);
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 12);
    // Replaces the pointer to the former view, which setWidget deletes with its content; refresh
    // below then works on the new one.
    view_ = inspectorAnswerView(look, 13, content);
    contentLayout->addWidget(view_);
    contentLayout->addStretch(1);
    scroll_->setWidget(content);
    refresh();
}

void InspectorOutlineTab::restyleButton()
{
    const bool hasKey = state_.hasAiKey();
    // Without a key the button stays enabled and switches to the key icon; only a running
    // generation disables it.
    generate_->setText(inspectorOutlineButtonText(hasKey, state_.generating(), !state_.outline().isEmpty()));
    generate_->setIcon(lineIcon(hasKey ? LineIcon::Sparkles : LineIcon::Key, look_.onPrimary, 16));
    generate_->setEnabled(!state_.generating());
    generate_->setStyleSheet(
        u"QPushButton { background: %1; color: %2; border: none; border-radius: 8px; padding: 0 14px; }"
        u"QPushButton:disabled { background: %3; color: %2; }"_s.arg(
            inspectorCss(look_.paper.accent), inspectorCss(look_.onPrimary),
            inspectorCss(desktopWithOpacity(look_.paper.accent, 0.55))));
}

void InspectorOutlineTab::refresh()
{
    restyleButton();
    // Trimmed here but not below: an outline of blanks shows in the scroll area yet cannot be
    // kept. A partial outline cannot be kept either, as the button is hidden while generating.
    keep_->setVisible(!state_.outline().trimmed().isEmpty() && !state_.generating());
    error_->setVisible(state_.outlineError().has_value());
    error_->setText(state_.outlineError().value_or(QString()));

    // Three cases follow. Text present: the view, also while more is generated. No text but
    // generating: the thinking text at the top left. Neither: a centred hint, chosen by whether
    // there is a key.
    const bool showsOutline = !state_.outline().isEmpty() || state_.generating();
    scroll_->setVisible(showsOutline && !state_.outline().isEmpty());
    if (showsOutline) {
        view_->setMarkdown(state_.outline());
        // While generation runs, the text so far is passed on without renderNow; that call waits
        // for the finished outline.
        if (!state_.generating())
            view_->renderNow();
    }
    if (showsOutline && state_.outline().isEmpty()) {
        hint_->setText(kThinkingText);
        hint_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        hint_->setVisible(true);
    } else if (!showsOutline) {
        hint_->setText(state_.hasAiKey() ? kHintWithKey : kHintWithoutKey);
        hint_->setAlignment(Qt::AlignCenter);
        hint_->setVisible(true);
    } else {
        hint_->setVisible(false);
    }
}
