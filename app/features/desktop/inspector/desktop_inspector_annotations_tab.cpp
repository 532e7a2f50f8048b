/*
 * Builds the tab's fixed widgets once, then rebuilds the list below the composer from the state
 * when refresh runs. setLook restyles the fixed parts and ends in refresh, because the cards take
 * their colours while they are built. refresh shows the spinner page while the state loads,
 * otherwise the composer with either the hint or the list. Record and delete clicks leave as
 * signals, while a click on a highlight goes straight to state_.jumpTo. shown_ is filled as titles
 * and cards are made, so its order is the build order.
 */
#include "app/features/desktop/inspector/desktop_inspector_annotations_tab.h"

#include "account/src/ui/submit_keys.h"
#include "app/features/desktop/desktop_widgets.h"
#include "app/features/desktop/inspector/desktop_inspector_state.h"
#include "app/ui/progress_spinner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTextBlock>
#include <QVBoxLayout>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

constexpr double kInspectorBodyPx = 12.5;

// A card that runs `onClick` for a left click anywhere on it that no child took.
class InspectorClickableCard final : public QFrame {
public:
    using QFrame::QFrame;
    std::function<void()> onClick;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The release must still be inside the card, so dragging off it before letting go cancels
        // the click. An empty onClick is skipped.
        if (event->button() == Qt::LeftButton && onClick && rect().contains(event->position().toPoint()))
            onClick();
    }
};

DesktopIconButton* inspectorDeleteButton(const QString& tooltip, const InspectorLook& look, QWidget* parent)
{
    auto* button = new DesktopIconButton(LineIcon::Bin, 14, parent);
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setColors(look.paper.muted, desktopWithOpacity(look.paper.muted, 0.12));
    return button;
}

} // namespace

// mainPage_ must stay declared before emptyHint_ and scroll_ in the class, since both are created
// as its children in this list. list_ stays null until refresh first has cards to show.
InspectorAnnotationsTab::InspectorAnnotationsTab(DesktopInspectorState& state, QWidget* parent)
    : QWidget(parent)
    , state_(state)
    , pages_(new QStackedLayout(this))
    , spinner_(new ProgressSpinner(22, 2.2))
    , spinnerPage_(new QWidget(this))
    , mainPage_(new QWidget(this))
    , emptyHint_(new QWidget(mainPage_))
    , scroll_(new QScrollArea(mainPage_))
{
    auto* spinnerLayout = new QVBoxLayout(spinnerPage_);
    spinnerLayout->addWidget(spinner_, 0, Qt::AlignCenter);
    pages_->addWidget(spinnerPage_);
    pages_->addWidget(mainPage_);

    auto* main = new QVBoxLayout(mainPage_);
    main->setContentsMargins(12, 12, 12, 0);
    main->setSpacing(10);
    // The composer has to exist before setLook or refresh runs, because both use its widgets
    // without a null check.
    main->addWidget(buildComposer());
    auto* hintLayout = new QVBoxLayout(emptyHint_);
    hintLayout->addStretch(1);
    hintLayout->addStretch(1);
    // The hint and the scroll area have equal stretch below the composer; refresh shows one and
    // hides the other, so the visible one takes the whole space.
    main->addWidget(emptyHint_, 1);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    main->addWidget(scroll_, 1);
}

QWidget* InspectorAnnotationsTab::buildComposer()
{
    composerBox_ = new QFrame(mainPage_);
    composerBox_->setObjectName(u"inspectorComposer"_s);
    auto* layout = new QVBoxLayout(composerBox_);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->setSpacing(6);
    composer_ = new QPlainTextEdit(composerBox_);
    composer_->setPlaceholderText(u"写一条本篇读后记或思考…"_s);
    composer_->setFrameShape(QFrame::NoFrame);
    composer_->setFont(desktopFont(kInspectorBodyPx));
    composer_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // fitComposer counts lines and a few spare pixels, not the document's default margin, so that
    // margin is removed.
    composer_->document()->setDocumentMargin(0);
    layout->addWidget(composer_);
    record_ = new QPushButton(u"记录"_s, composerBox_);
    record_->setCursor(Qt::PointingHandCursor);
    record_->setFixedHeight(26);
    record_->setFont(desktopFont(11.5, QFont::DemiBold));
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(record_);
    layout->addLayout(row);
    connect(record_, &QPushButton::clicked, this, &InspectorAnnotationsTab::submitRequested);
    pressOnCtrlEnter(composer_, record_);
    connect(composer_, &QPlainTextEdit::textChanged, this, &InspectorAnnotationsTab::fitComposer);
    fitComposer();
    return composerBox_;
}

// Two lines empty, growing with the text up to four; then it scrolls.
void InspectorAnnotationsTab::fitComposer()
{
    const QFontMetricsF metrics(composer_->font());
    int lines = 0;
    // A block is one typed paragraph and can wrap into several lines, so laid-out lines are
    // counted; a block without a layout, or with no lines yet, counts as one.
    for (QTextBlock block = composer_->document()->begin(); block.isValid(); block = block.next())
        lines += qMax(1, block.layout() ? block.layout()->lineCount() : 1);
    const int shown = qBound(2, lines, 4);
    // Takes the taller of the font's own line and 12.5 × 1.45 = 18.125 px. If the latter wins, two
    // lines give 36.25, rounded up to 37, plus 4, so 41 px, and four lines give 77 px.
    const double line = qMax(metrics.height(), kInspectorBodyPx * 1.45);
    composer_->setFixedHeight(qCeil(line * shown) + 4);
}

void InspectorAnnotationsTab::setLook(const InspectorLook& look)
{
    look_ = look;
    spinner_->setColor(look.paper.accent);
    composerBox_->setStyleSheet(
        u"QFrame#inspectorComposer { background: %1; border: 1px solid %2; border-radius: 8px; }"_s.arg(
            inspectorCss(look.paper.surface), inspectorCss(look.paper.border)));
    composer_->setStyleSheet(u"QPlainTextEdit { background: transparent; border: none; color: %1; }"_s.arg(
        inspectorCss(look.paper.text)));
    QPalette palette = composer_->palette();
    palette.setColor(QPalette::PlaceholderText, look.paper.muted);
    composer_->setPalette(palette);
    record_->setStyleSheet(
        u"QPushButton { background: %1; color: %2; border: none; border-radius: 6px; padding: 0 14px; }"
        u"QPushButton:disabled { background: %3; }"_s.arg(
            inspectorCss(look.paper.accent), inspectorCss(look.onPrimary),
            inspectorCss(desktopWithOpacity(look.paper.accent, 0.5))));
    scroll_->setStyleSheet(u"QScrollArea { background: transparent; }"_s);
    scroll_->viewport()->setAutoFillBackground(false);
    refresh();
}

QWidget* InspectorAnnotationsTab::noteCard(const ArticleNote& note)
{
    QFrame* card = inspectorBox(u"inspectorNoteCard"_s, look_.paper.surface, look_.paper.border, 8);
    auto* layout = new QHBoxLayout(card);
    layout->setContentsMargins(10, 8, 6, 8);
    layout->setSpacing(4);
    QLabel* content = inspectorLabel(note.content, kInspectorBodyPx, QFont::Normal, look_.paper.text, card);
    content->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Shows what was typed as it stands; with format detection, text that looks like HTML would be
    // rendered as markup.
    content->setTextFormat(Qt::PlainText);
    layout->addWidget(content, 1);
    DesktopIconButton* remove = inspectorDeleteButton(u"删除读后记"_s, look_, card);
    layout->addWidget(remove, 0, Qt::AlignTop);
    // The note is captured by value, so the request doesn't depend on the state's list staying as
    // it was when the card was made.
    connect(remove, &QAbstractButton::clicked, this, [this, note] { Q_EMIT deleteNoteRequested(note); });
    shown_.append(note.content);
    return card;
}

QWidget* InspectorAnnotationsTab::highlightCard(const Highlight& highlight)
{
    auto* card = new InspectorClickableCard;
    card->setObjectName(u"inspectorHighlightCard"_s);
    card->setCursor(Qt::PointingHandCursor);
    card->setStyleSheet(
        u"QFrame#inspectorHighlightCard { background: %1; border: 1px solid %2; border-radius: 8px; }"_s.arg(
            inspectorCss(look_.paper.surface), inspectorCss(look_.paper.border)));
    card->onClick = [this, highlight] {
        state_.jumpTo(highlight);
    };
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(10, 8, 6, 8);
    layout->setSpacing(6);
    auto* top = new QHBoxLayout;
    top->setSpacing(4);
    auto* quote = new InspectorQuote(highlight.quote, 4, kInspectorBodyPx, 1.48, card);
    quote->setColors(look_.paper.accent, look_.paper.text);
    // InspectorQuote handles the mouse release itself and leaves it accepted, so the card's
    // onClick doesn't run for clicks on the quote. Without this connection they would do nothing.
    connect(quote, &InspectorQuote::clicked, this, [this, highlight] { state_.jumpTo(highlight); });
    top->addWidget(quote, 1);
    DesktopIconButton* remove = inspectorDeleteButton(u"删除划线"_s, look_, card);
    connect(remove, &QAbstractButton::clicked, this,
            [this, highlight] { Q_EMIT deleteHighlightRequested(highlight); });
    top->addWidget(remove, 0, Qt::AlignTop);
    layout->addLayout(top);
    for (const HighlightNote& thought : highlight.notes) {
        // The invalid colour makes inspectorBox leave out the border. The label inside isn't
        // selectable, so a click on a thought passes up to the card and jumps too.
        QFrame* box = inspectorBox(u"inspectorThought"_s, look_.paper.panel, QColor(), 6, card);
        auto* boxLayout = new QVBoxLayout(box);
        boxLayout->setContentsMargins(8, 6, 8, 6);
        QLabel* text = inspectorLabel(thought.content, 12, QFont::Normal, look_.paper.text, box);
        text->setTextFormat(Qt::PlainText);
        boxLayout->addWidget(text);
        layout->addWidget(box);
    }
    shown_.append(highlight.quote);
    return card;
}

// Adds to list_, so refresh must have made the new list layout first.
void InspectorAnnotationsTab::addGroupTitle(const QString& text)
{
    list_->addWidget(inspectorLabel(text, 11.5, QFont::DemiBold, look_.paper.muted));
    shown_.append(text);
}

void InspectorAnnotationsTab::refresh()
{
    record_->setText(state_.saving() ? u"保存中…"_s : u"记录"_s);
    record_->setEnabled(!state_.saving());
    // Leaves the old list and shown_ as they are while loading; shownTexts hides them until the
    // main page is back.
    if (state_.loading()) {
        pages_->setCurrentWidget(spinnerPage_);
        return;
    }
    pages_->setCurrentWidget(mainPage_);
    // Filled again below: two notes and three highlights give a title, two note texts, a title and
    // three quotes, seven entries.
    shown_.clear();
    const QList<ArticleNote>& notes = state_.notes();
    const QList<Highlight>& highlights = state_.highlights();
    const bool empty = notes.isEmpty() && highlights.isEmpty();
    emptyHint_->setVisible(empty);
    scroll_->setVisible(!empty);
    if (empty) {
        // The old layout must go before the widget can take a new one, and deleting a layout
        // leaves its widgets alive, so the labels are deleted separately.
        delete emptyHint_->layout();
        qDeleteAll(emptyHint_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
        auto* hint = new QVBoxLayout(emptyHint_);
        hint->addStretch(1);
        for (const QString& line : {kEmptyFirstLine, kEmptySecondLine}) {
            QLabel* label =
                inspectorLabel(line, kInspectorBodyPx, QFont::Normal, look_.paper.muted, emptyHint_);
            label->setAlignment(Qt::AlignCenter);
            hint->addWidget(label);
        }
        // One part of the spare height lies above the text and two below: of 300 px, 100 above and
        // 200 below.
        hint->addStretch(2);
        return;
    }
    auto* content = new QWidget;
    content->setObjectName(u"inspectorList"_s);
    list_ = new QVBoxLayout(content);
    list_->setContentsMargins(0, 0, 0, 12);
    list_->setSpacing(8);
    if (!notes.isEmpty()) {
        addGroupTitle(u"全篇读后记 ("_s + QString::number(notes.size()) + u")"_s);
        for (const ArticleNote& note : notes)
            list_->addWidget(noteCard(note));
        list_->addSpacing(10);
    }
    if (!highlights.isEmpty()) {
        addGroupTitle(u"正文划线 ("_s + QString::number(highlights.size()) + u")"_s);
        for (const Highlight& highlight : highlights)
            list_->addWidget(highlightCard(highlight));
    }
    list_->addStretch(1);
    // Read before setWidget, which deletes the previous content and resets the scroll position.
    const int kept = scroll_->verticalScrollBar() ? scroll_->verticalScrollBar()->value() : 0;
    scroll_->setWidget(content);
    content->setStyleSheet(u"QWidget#inspectorList { background: transparent; }"_s);
    scroll_->verticalScrollBar()->setValue(kept);
}

QStringList InspectorAnnotationsTab::shownTexts() const
{
    return showsSpinner() ? QStringList() : shown_;
}

bool InspectorAnnotationsTab::showsSpinner() const
{
    return pages_->currentWidget() == spinnerPage_;
}

bool InspectorAnnotationsTab::showsEmptyHint() const
{
    // isHidden reads the widget's own flag, so the answer is right even when the window itself
    // isn't on screen.
    return !showsSpinner() && !emptyHint_->isHidden();
}
