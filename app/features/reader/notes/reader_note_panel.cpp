/*
 * Shows one highlight in a sheet that slides up over a dimmed backdrop: its quote, a toolbar, its
 * AI threads and its notes. setState is the way in: it compares a signature of the drawn data,
 * takes over the highlight and rebuilds the whole content. Choices that belong to the view, such
 * as the open style strip or the expanded threads, live in members, so they outlast a rebuild. The
 * cards and buttons hand their work to callbacks in actions_, which are tested before use. The
 * value slide_, from 0 to 1, drives both the sheet's place and the backdrop.
 */
#include "app/features/reader/notes/reader_note_panel.h"

#include "account/src/async/detached_task.h"
#include "account/src/async/owner_bound.h"
#include "account/src/ui/vask_text.h"
#include "account/src/utils/clock.h"
#include "app/features/reader/notes/reader_note_panel_cards.h"
#include "app/features/reader/reader_card_parts.h"
#include "app/features/reader/reader_dialog.h"
#include "app/features/reader/selection/highlight_style_strip.h"
#include "app/ui/app_toast.h"
#include "app/ui/line_icons.h"

#include <QBoxLayout>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVariantAnimation>

using namespace Qt::StringLiterals;

namespace {

const QString kNotePanelTag = u"Reader"_s;
constexpr int kSheetRadius = 20;
constexpr int kHandleHeight = 28;
constexpr int kPassageLines = 3;
// An expanded passage is limited too: a quote longer than 20 lines is still cut.
constexpr int kPassageExpandedLines = 20;
constexpr int kScrollToEndMs = 280;

double notePanelEaseOut(double t)
{
    const double inverse = 1 - t;
    return 1 - inverse * inverse * inverse;
}

// Everything of a highlight the panel draws, in one text.
QString notePanelSignature(const Highlight& highlight, const ReaderOptions& options, bool closing)
{
    // setState rebuilds only when this text changes, so whatever the panel newly draws must be
    // added here or it will stay stale. The closing state is part of it, because otherwise a close
    // of an unchanged highlight would be dropped as a repeat.
    QStringList parts{highlight.id,
                      highlight.quote,
                      highlightTypeName(highlight.type),
                      highlightColorName(highlight.color),
                      options.skin().id(),
                      closing ? u"closing"_s : u"open"_s};
    for (const HighlightNote& note : highlight.notes)
        parts << note.id << note.content
              << (note.updatedAt ? note.updatedAt->toString(Qt::ISODateWithMs) : QString());
    for (const AiThread& thread : highlight.aiThreads) {
        parts << thread.id << (thread.updatedAt ? thread.updatedAt->toString(Qt::ISODateWithMs) : QString());
        for (const AiMessage& message : thread.messages)
            parts << message.content;
    }
    // The separator keeps neighbouring parts apart: "ab" with "c" and "a" with "bc" would be the
    // same text without it.
    return parts.join(QChar(0x1F));
}

void notePanelToClipboard(const QString& text)
{
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
}

// The header of a panel section: its title, its count in a pill and its trail when there is one.
struct SectionHead {
    // The start of the section's object names.
    QString name;
    QString title;
    int count = 0;
    QColor color;
    // The opacity of the pill's background, which is drawn in the same colour as its count.
    double pillAlpha = 0;
    QString trail;
};

// `section` laid out as a column under `head`; the column, for the section's cards.
QVBoxLayout* layOutSection(QWidget* section, const SectionHead& head, const QColor& ink)
{
    // The object names are built from head.name: "notePanelNotes" gives "notePanelNotesTitle",
    // "notePanelNotesCount" and "notePanelNotesTrail". joinedHeader finds the parts by these
    // names, so a change here must be made there too.
    section->setObjectName(head.name);
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto* header = new QHBoxLayout();
    header->setSpacing(8);
    auto* title = new VaskText(head.title, readerCardFont(15, QFont::DemiBold), ink, 1, section);
    title->setObjectName(head.name + u"Title"_s);
    header->addWidget(title);
    auto* pill = new NoteCountPill(head.count, head.color, notePanelInk(head.color, head.pillAlpha), section);
    pill->setObjectName(head.name + u"Count"_s);
    header->addWidget(pill, 0, Qt::AlignVCenter);
    if (!head.trail.isEmpty()) {
        auto* trail = new VaskText(head.trail, readerCardFont(12), notePanelInk(ink, 0.45), 1, section);
        trail->setObjectName(head.name + u"Trail"_s);
        header->addWidget(trail);
    }
    // Takes up the rest of the row, so title, pill and trail stay together on the left.
    header->addStretch(1);
    layout->addLayout(header);
    return layout;
}

} // namespace

ReaderNotePanel::ReaderNotePanel(ReaderNotePanelActions actions, AppToast& toast, Clock& clock,
                                 QWidget* parent)
    : QWidget(parent)
    , actions_(std::move(actions))
    , toast_(toast)
    , clock_(clock)
    , slideAnimation_(new QVariantAnimation(this))
    , sheet_(new QWidget(this))
    , handle_(new QWidget(sheet_))
    , list_(new QScrollArea(sheet_))
{
    setObjectName(u"readerNotePanel"_s);
    // The panel must be able to hold the focus for keyPressEvent to get the Escape key.
    setFocusPolicy(Qt::StrongFocus);
    sheet_->setObjectName(u"notePanelSheet"_s);
    // The sheet and its handle are plain widgets without classes of their own; eventFilter paints
    // them both and reads the drag on the handle.
    sheet_->installEventFilter(this);
    handle_->setObjectName(u"notePanelHandle"_s);
    handle_->setFixedHeight(kHandleHeight);
    handle_->setCursor(Qt::OpenHandCursor);
    handle_->installEventFilter(this);
    list_->setObjectName(u"notePanelList"_s);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setWidgetResizable(true);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The list must not paint a background, as it would cover the colour and the rounded corners
    // painted on the sheet.
    list_->viewport()->setAutoFillBackground(false);
    list_->setStyleSheet(u"QScrollArea { background: transparent; }"_s);
    auto* column = new QVBoxLayout(sheet_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(handle_);
    column->addWidget(list_, 1);

    slideAnimation_->setStartValue(0.0);
    slideAnimation_->setEndValue(1.0);
    slideAnimation_->setDuration(static_cast<int>(kSlideDuration.count()));
    // The animation runs evenly from 0 to 1, and placeSheet applies the easing itself. The sheet
    // therefore slows down towards its end while the backdrop, painted from the same slide_,
    // changes evenly.
    connect(slideAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        slide_ = value.toDouble();
        placeSheet();
        update();
    });
}

ReaderNotePanel::~ReaderNotePanel() = default;

// Safe to call with unchanged data: after the first build, the same signature returns at once and
// leaves scroll position and animation alone. Otherwise the old highlight and note count are kept
// aside first, since the decisions below compare old with new.
void ReaderNotePanel::setState(const Highlight& highlight, const ReaderOptions& options, bool closing)
{
    const QString signature = notePanelSignature(highlight, options, closing);
    if (built_ && signature == shownSignature_)
        return;
    shownSignature_ = signature;
    const bool first = !built_;
    // The first highlight counts as another one, so the choices below start from its own type and
    // colour.
    const bool other = first || highlight.id != highlight_.id;
    const Highlight previous = highlight_;
    const int notesBefore = notesShown_;
    highlight_ = highlight;
    options_ = options;
    // A different highlight starts afresh: its stored style is selected, and the strip, the
    // passage and the threads are folded.
    if (other) {
        selectedType_ = highlight.type;
        selectedColor_ = highlight.color;
        styleStripShown_ = false;
        passageExpanded_ = false;
        threadExpanded_.clear();
    } else {
        // For the same highlight a selection gives way only to a stored value that really changed.
        // If the user has just picked a new colour and an update arrives for an added note, still
        // with the old colour, the pick stays selected.
        if (highlight.type != previous.type)
            selectedType_ = highlight.type;
        if (highlight.color != previous.color)
            selectedColor_ = highlight.color;
    }
    notesShown_ = static_cast<int>(highlight.notes.size());
    built_ = true;
    // Must come after highlight_, options_ and the selections are set, because the content is
    // built from these members alone.
    rebuildContent();

    if (first) {
        slideAnimation_->setDirection(QAbstractAnimation::Forward);
        slideAnimation_->start();
    }
    // Closing runs the slide backwards; opened again meanwhile, it runs forwards from where it is.
    if (!first && closing != closing_) {
        slideAnimation_->stop();
        slideAnimation_->setDirection(closing ? QAbstractAnimation::Backward : QAbstractAnimation::Forward);
        slideAnimation_->setCurrentTime(static_cast<int>(slide_ * kSlideDuration.count()));
        slideAnimation_->start();
    }
    closing_ = closing;
    // Only a note added to the highlight already shown scrolls the list. Going from 2 notes to 3
    // does; an edit, a deletion or another highlight does not.
    if (!other && notesShown_ > notesBefore)
        scrollToEnd();
    update();
}

// --- building --------------------------------------------------------------------------------

void ReaderNotePanel::rebuildContent()
{
    // Read before the content is exchanged, so the list can return to the same place and does not
    // jump to the top on each small change.
    const int scrolled = list_->verticalScrollBar()->value();
    if (content_) {
        content_->hide();
        content_->deleteLater();
    }
    auto* holder = new QWidget();
    holder->setObjectName(u"notePanelContent"_s);
    holder->setAutoFillBackground(false);
    auto* centring = new QHBoxLayout(holder);
    centring->setContentsMargins(0, 0, 0, 0);
    auto* column = new QWidget(holder);
    // In a wide window the text column stops growing at this width.
    column->setMaximumWidth(kMaxContentWidth);
    centring->addWidget(column, 1);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(22, 10, 22, 32);
    layout->setSpacing(16);

    layout->addWidget(buildPassage(column));
    layout->addWidget(buildToolbar(column));
    if (styleStripShown_) {
        // The strip shows the panel's selection, not the highlight's stored style, so a pick is
        // visible before the store has answered.
        auto* strip =
            new HighlightStyleStrip(selectedType_, selectedColor_, options_.skin().textColor(), column);
        strip->setObjectName(u"notePanelStyleStrip"_s);
        connect(strip, &HighlightStyleStrip::typeSelected, this, &ReaderNotePanel::pickType);
        connect(strip, &HighlightStyleStrip::colorSelected, this, &ReaderNotePanel::pickColor);
        layout->addWidget(strip);
    }
    auto* divider = new QWidget(column);
    divider->setFixedHeight(1);
    // HexArgb keeps the opacity in the style sheet; the default form of the colour name would
    // leave it out.
    divider->setStyleSheet(
        u"background: %1;"_s.arg(notePanelInk(options_.skin().textColor(), 0.08).name(QColor::HexArgb)));
    layout->addWidget(divider);
    // Without threads the section is missing altogether, unlike the notes, which show a hint when
    // there are none.
    if (!highlight_.aiThreads.isEmpty())
        layout->addWidget(buildThreads(column));
    layout->addWidget(buildNotes(column));
    layout->addStretch(1);

    list_->setWidget(holder);
    // The scroll area fills what it holds; the sheet's own colour shows through instead.
    holder->setAutoFillBackground(false);
    content_ = holder;
    // Put off to the event loop, because the new content has no scroll range yet. The scroll bar
    // limits the value to its range, so content that became shorter ends up at its end. With list_
    // as the context, the call is dropped when the list is gone.
    QTimer::singleShot(0, list_, [list = list_, scrolled] { list->verticalScrollBar()->setValue(scrolled); });
}

QWidget* ReaderNotePanel::buildPassage(QWidget* parent)
{
    const QColor ink = options_.skin().textColor();
    auto* block = new QWidget(parent);
    block->setObjectName(u"notePanelPassage"_s);
    auto* row = new QHBoxLayout(block);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    // The bar takes the selected colour, so it follows a pick at once.
    auto* bar = new NotePanelBar(highlightDotColor(selectedColor_), 4, block);
    bar->setObjectName(u"notePanelPassageBar"_s);
    row->addWidget(bar);
    const QFont font = readerCardFont(16);
    auto* quote = new VaskText(highlight_.quote, font, notePanelInk(ink, 0.85),
                               passageExpanded_ ? kPassageExpandedLines : kPassageLines, block);
    quote->setObjectName(u"notePanelQuote"_s);
    row->addWidget(quote, 1);
    // The arrow only where the quote does not fit in 3 lines at the width it has.
    const int textWidth = qMax(1, qMin(width(), kMaxContentWidth) - 44 - 16 - 12 - 28);
    VaskText whole(highlight_.quote, font, ink, 0);
    // Cleared first, since the arrow of the previous content does not belong to the new one and a
    // short quote gets none.
    passageArrow_ = nullptr;
    if (whole.linesAt(textWidth).size() > kPassageLines) {
        // The button's callback holds a guarded pointer, which turns null when the panel is
        // destroyed.
        const QPointer<ReaderNotePanel> self(this);
        auto* arrow = new NotePanelAction(
            std::nullopt, QString(), notePanelInk(ink, 0.5),
            [self] {
                if (!self)
                    return;
                self->passageExpanded_ = !self->passageExpanded_;
                self->rebuildContent();
            },
            block);
        arrow->setObjectName(u"notePanelPassageArrow"_s);
        arrow->setChevron(passageExpanded_);
        arrow->setFixedSize(28, 24);
        row->addWidget(arrow, 0, Qt::AlignTop);
        passageArrow_ = arrow;
    }
    return block;
}

QWidget* ReaderNotePanel::buildToolbar(QWidget* parent)
{
    const QColor ink = notePanelInk(options_.skin().textColor(), 0.72);
    const QColor accent = readerAccentColor(options_);
    auto* bar = new QWidget(parent);
    bar->setObjectName(u"notePanelToolbar"_s);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const QPointer<ReaderNotePanel> self(this);
    // Wraps a step in a callback that does nothing once the panel is gone. The step is a plain
    // function pointer, so the lambdas given below cannot capture anything and reach the panel
    // through their argument.
    const auto run = [self](void (*step)(ReaderNotePanel&)) {
        return [self, step] {
            if (self)
                step(*self);
        };
    };
    const auto add = [&](ReaderGlyph glyph, const QString& label, QColor color,
                         std::function<void()> action) {
        auto* cell = new NoteToolAction(glyph, label, color, std::move(action), bar);
        // The same stretch for each cell spreads the six actions over the full width.
        row->addWidget(cell, 1);
    };
    // The highlight's id is read at the moment of the click, not when the toolbar was built.
    add(ReaderGlyph::Speech, u"写想法"_s, ink, run([](ReaderNotePanel& panel) {
            if (panel.actions_.writeNote)
                panel.actions_.writeNote(panel.highlight_.id);
        }));
    add(ReaderGlyph::Sparkles, u"AI解读"_s, ink, run([](ReaderNotePanel& panel) {
            if (panel.actions_.continueAi)
                panel.actions_.continueAi();
        }));
    add(ReaderGlyph::Copy, u"复制"_s, ink, run([](ReaderNotePanel& panel) {
            if (panel.actions_.copy)
                panel.actions_.copy();
        }));
    // The accent colour marks the button while the strip is open; toggleStyleStrip rebuilds the
    // toolbar along with the strip.
    add(ReaderGlyph::Marker, u"样式"_s, styleStripShown_ ? accent : ink,
        run([](ReaderNotePanel& panel) { panel.toggleStyleStrip(); }));
    add(ReaderGlyph::Share, u"分享"_s, ink, run([](ReaderNotePanel& panel) {
            if (panel.actions_.share)
                panel.actions_.share();
        }));
    // The deletion waits for the user's answer, so it runs as a detached task and the click
    // returns at once.
    add(ReaderGlyph::Bin, u"删除"_s, ink,
        run([](ReaderNotePanel& panel) { startDetached(panel.confirmDeleteHighlight(), kNotePanelTag); }));
    return bar;
}

QWidget* ReaderNotePanel::buildThreads(QWidget* parent)
{
    const QColor ink = options_.skin().textColor();
    const QColor ai = QColor::fromRgba(kReaderAiColor);
    auto* section = new QWidget(parent);
    QVBoxLayout* layout = layOutSection(section,
                                        {.name = u"notePanelThreads"_s,
                                         .title = u"释义"_s,
                                         .count = static_cast<int>(highlight_.aiThreads.size()),
                                         .color = ai,
                                         .pillAlpha = 0.14,
                                         .trail = u"· AI 伴读留存"_s},
                                        ink);

    // The cards of the section share one time, so their ages are worked out from the same moment.
    const NoteCardLook look{
        .ink = ink, .accent = ai, .background = options_.skin().background(), .now = clock_.now()};
    const QPointer<ReaderNotePanel> self(this);
    for (const AiThread& thread : highlight_.aiThreads) {
        const QString id = thread.id;
        ThreadCardActions actions{
            .toggle =
                [self, id] {
                    if (!self)
                        return;
                    // A thread without an entry counts as folded, so its first toggle stores true.
                    // The state is kept by thread id and survives the rebuild that follows;
                    // setState clears it for another highlight.
                    self->threadExpanded_[id] = !self->threadExpanded_.value(id, false);
                    self->rebuildContent();
                },
            .continueAi =
                [self] {
                    if (self && self->actions_.continueAi)
                        self->actions_.continueAi();
                },
            .copy =
                [self, thread] {
                    // The callback owns a copy of the thread, because highlight_ can be replaced
                    // while the card's action is still to come.
                    if (self)
                        self->copyThread(thread);
                },
            .remove =
                [self, thread] {
                    if (self)
                        startDetached(self->confirmDeleteThread(thread), kNotePanelTag);
                },
        };
        layout->addWidget(
            new ThreadCard(thread, threadExpanded_.value(id, false), look, std::move(actions), section));
    }
    return section;
}

QWidget* ReaderNotePanel::buildNotes(QWidget* parent)
{
    const QColor ink = options_.skin().textColor();
    const QColor accent = readerAccentColor(options_);
    auto* section = new QWidget(parent);
    const int count = static_cast<int>(highlight_.notes.size());
    QVBoxLayout* layout = layOutSection(section,
                                        {.name = u"notePanelNotes"_s,
                                         .title = u"想法"_s,
                                         .count = count,
                                         .color = accent,
                                         .pillAlpha = 0.12,
                                         .trail = notesShowTrail(count) ? u"· 思维轨迹"_s : QString()},
                                        ink);

    // Without notes the section ends early with an icon and a hint that points to the toolbar; the
    // header with its count of 0 is already laid out above it.
    if (highlight_.notes.isEmpty()) {
        auto* empty = new QWidget(section);
        empty->setObjectName(u"notePanelEmpty"_s);
        auto* column = new QVBoxLayout(empty);
        column->setContentsMargins(0, 24, 0, 24);
        column->setSpacing(10);
        auto* icon = new QLabel(empty);
        icon->setPixmap(lineIconPixmap(LineIcon::Lightbulb, notePanelInk(ink, 0.3), 30));
        icon->setAlignment(Qt::AlignHCenter);
        column->addWidget(icon);
        auto* hint = new QLabel(u"暂无想法，点上方「写想法」记下第一条思考"_s, empty);
        hint->setObjectName(u"notePanelEmptyHint"_s);
        hint->setAlignment(Qt::AlignHCenter);
        hint->setWordWrap(true);
        hint->setFont(readerCardFont(13));
        hint->setStyleSheet(u"color: %1;"_s.arg(notePanelInk(ink, 0.45).name(QColor::HexArgb)));
        column->addWidget(hint);
        layout->addWidget(empty);
        return section;
    }
    const NoteCardLook look{
        .ink = ink, .accent = accent, .background = options_.skin().background(), .now = clock_.now()};
    const QPointer<ReaderNotePanel> self(this);
    // Copied for the cards' callbacks, so that an edit or a deletion names the highlight the note
    // belongs to, whatever highlight_ holds by then.
    const QString highlightId = highlight_.id;
    for (const HighlightNote& note : highlight_.notes) {
        NoteCardActions actions{
            .copy =
                [self, note] {
                    if (self)
                        self->copyNote(note);
                },
            .edit =
                [self, highlightId, note] {
                    if (self && self->actions_.editNote)
                        self->actions_.editNote(highlightId, note);
                },
            .remove =
                [self, highlightId, note] {
                    if (self && self->actions_.deleteNote)
                        self->actions_.deleteNote(highlightId, note);
                },
        };
        layout->addWidget(new NoteCard(note, look, std::move(actions), section));
    }
    return section;
}

// --- actions ---------------------------------------------------------------------------------

void ReaderNotePanel::toggleStyleStrip()
{
    styleStripShown_ = !styleStripShown_;
    rebuildContent();
}

// Selects and redraws first, then reports the choice, so the strip answers without waiting for the
// store. The callback takes the full style, hence the current colour goes along with the new type.
void ReaderNotePanel::pickType(HighlightType type)
{
    selectedType_ = type;
    rebuildContent();
    if (actions_.updateStyle)
        actions_.updateStyle(highlight_.id, type, selectedColor_);
}

// The counterpart of pickType: the new colour goes out with the type selected so far, which may
// itself be a pick not yet stored.
void ReaderNotePanel::pickColor(HighlightColor color)
{
    selectedColor_ = color;
    rebuildContent();
    if (actions_.updateStyle)
        actions_.updateStyle(highlight_.id, selectedType_, color);
}

void ReaderNotePanel::copyThread(const AiThread& thread)
{
    const QString text = threadCopyText(thread);
    // With nothing to copy, the clipboard keeps its content and no toast claims otherwise.
    if (text.isEmpty())
        return;
    notePanelToClipboard(text);
    toast_.show(this, u"已复制释义"_s);
}

void ReaderNotePanel::copyNote(const HighlightNote& note)
{
    // Trimming serves only the test for blank text; the note is copied with its own spaces and
    // line breaks.
    if (note.content.trimmed().isEmpty())
        return;
    notePanelToClipboard(note.content);
    toast_.show(this, u"已复制想法"_s);
}

QCoro::Task<> ReaderNotePanel::confirmDeleteHighlight()
{
    // The longer question names the AI dialogues as well, so it is used only when the highlight
    // has some that would be lost.
    const QString message = highlight_.aiThreads.isEmpty()
                                ? u"确定要删除整条划线及所有想法吗？"_s
                                : u"确定要删除整条划线吗？想法与伴读释义对话将一并删除。"_s;
    QCoro::Task<bool> asking = confirmReaderDeletion(this, options_, u"删除划线"_s, message);
    const bool yes = co_await boundTo(this, std::move(asking));
    if (!yes || !actions_.deleteHighlight)
        co_return;
    QCoro::Task<> deleting = actions_.deleteHighlight(highlight_.id);
    // Awaited directly, without boundTo as for the question above; nothing of the panel is touched
    // after it.
    co_await std::move(deleting);
}

// The thread is taken by value, because the coroutine needs it after the question, when the card
// that started it may no longer exist. It is then moved on to the callback.
QCoro::Task<> ReaderNotePanel::confirmDeleteThread(AiThread thread)
{
    QCoro::Task<bool> asking =
        confirmReaderDeletion(this, options_, u"删除释义"_s, u"确定删除这段释义对话吗？（含你的追问）"_s);
    const bool yes = co_await boundTo(this, std::move(asking));
    if (!yes || !actions_.deleteAiThread)
        co_return;
    QCoro::Task<> deleting = actions_.deleteAiThread(highlight_.id, std::move(thread));
    co_await std::move(deleting);
}

// Called right after rebuildContent, whose own delayed step puts the old scroll position back.
// This one is queued behind it, so the movement starts from the restored position.
void ReaderNotePanel::scrollToEnd()
{
    const QPointer<ReaderNotePanel> self(this);
    // After the new card has its place.
    QTimer::singleShot(0, this, [self] {
        // The timer can fire after the panel was hidden, and then there is nothing to scroll.
        if (!self || !self->list_->isVisible())
            return;
        QScrollBar* bar = self->list_->verticalScrollBar();
        auto* animation = new QVariantAnimation(self);
        animation->setStartValue(bar->value());
        // The end is read here, inside the delayed call, because the range has to include the new
        // card.
        animation->setEndValue(bar->maximum());
        animation->setDuration(kScrollToEndMs);
        animation->setEasingCurve(QEasingCurve::OutCubic);
        // The scroll bar is the context of the connection, so no value is set on a bar that has
        // been destroyed.
        connect(animation, &QVariantAnimation::valueChanged, bar,
                [bar](const QVariant& value) { bar->setValue(value.toInt()); });
        // The animation deletes itself when it stops, so repeated additions do not pile up objects
        // on the panel.
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    });
}

// --- geometry, painting and input ------------------------------------------------------------

void ReaderNotePanel::placeSheet()
{
    // The sheet has a fixed share of the panel's height and is pushed down by what is left of the
    // slide. For a sheet 600 high, slide_ 0 puts it 600 lower, just out of view; 0.5 eases to
    // 0.875 and leaves 75; 1 leaves 0.
    const int height = static_cast<int>(this->height() * kSheetHeightShare);
    const int offset = static_cast<int>(std::lround((1 - notePanelEaseOut(slide_)) * height));
    sheet_->setGeometry(0, this->height() - height + offset, width(), height);
}

void ReaderNotePanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The panel has no layout for the sheet, so it has to be placed by hand on each resize; slide_
    // keeps it right in the middle of an animation too.
    placeSheet();
}

void ReaderNotePanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const double alpha = options_.skin().isDark() ? 0.22 : 0.16;
    // The backdrop darkens with the slide. In a light skin the full slide gives 255 * 0.16, cut to
    // an alpha of 40, and half of it gives 20.
    painter.fillRect(rect(), QColor(0, 0, 0, static_cast<int>(255 * alpha * slide_)));
}

void ReaderNotePanel::mousePressEvent(QMouseEvent* event)
{
    // Accepted in any case, so the press does not travel on to the widget below the panel. A press
    // that the sheet's own widgets ignored arrives here too and must not close the panel, hence
    // the test of the position.
    event->accept();
    if (!sheet_->geometry().contains(event->position().toPoint()) && actions_.close)
        actions_.close();
}

void ReaderNotePanel::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        if (actions_.close)
            actions_.close();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Only notes where and when the press happened. The sheet does not follow the pointer; the whole
// drag is judged at its release.
void ReaderNotePanel::startDragOnHandle(QPointF at, quint64 timestamp)
{
    dragStart_ = at;
    dragStartTime_ = timestamp;
}

void ReaderNotePanel::endDragOnHandle(QPointF at, quint64 timestamp)
{
    // A release without a recorded press is ignored. The start time doubles as the mark that a
    // drag is under way and is reset below, so one press is used once.
    if (!dragStartTime_)
        return;
    // The events' own times, so a drag is timed as the user made it.
    const double seconds =
        static_cast<double>(qMax<quint64>(1, timestamp - qMin(timestamp, *dragStartTime_))) / 1000.0;
    dragStartTime_.reset();
    // Pixels per second, positive downwards: 120 pixels down in 100 ms give 1200. An upward drag
    // gives a negative speed.
    const double speed = (at.y() - dragStart_.y()) / seconds;
    if (speed > kFlingSpeed && actions_.close)
        actions_.close();
}

bool ReaderNotePanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == handle_) {
        if (event->type() == QEvent::MouseButtonPress) {
            // Global positions do not depend on where the handle itself is, so start and end can
            // be compared.
            const auto* press = static_cast<QMouseEvent*>(event);
            startDragOnHandle(press->globalPosition(), press->timestamp());
        } else if (event->type() == QEvent::MouseButtonRelease) {
            const auto* release = static_cast<QMouseEvent*>(event);
            endDragOnHandle(release->globalPosition(), release->timestamp());
        } else if (event->type() == QEvent::Paint) {
            QPainter painter(handle_);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(notePanelInk(options_.skin().textColor(), 0.2));
            // 36 wide and 4 high, centred by stepping back half its width, 18, from the middle of
            // the handle.
            painter.drawRoundedRect(QRectF(handle_->width() / 2.0 - 18, 12, 36, 4), 2, 2);
            // True ends the event here, so the widget's own painting does not follow. Press and
            // release are only watched and go on to the handle.
            return true;
        }
    }
    if (watched == sheet_ && event->type() == QEvent::Paint) {
        QPainter painter(sheet_);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF area(sheet_->rect());
        // The shape is drawn half a pixel inside the top and the sides, which keeps the outline of
        // 1 pixel within the sheet.
        QPainterPath shape;
        // The bottom corners go below the sheet's edge and are cut off.
        shape.addRoundedRect(area.adjusted(0.5, 0.5, -0.5, kSheetRadius), kSheetRadius, kSheetRadius);
        painter.setClipRect(area);
        painter.fillPath(shape, options_.skin().background());
        painter.strokePath(shape, QPen(notePanelInk(options_.skin().textColor(), 0.08), 1));
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Finds a toolbar button by its label. Hidden buttons do not count, so there is no result while
// the panel itself is not visible.
NoteToolAction* ReaderNotePanel::toolAction(const QString& label) const
{
    for (NoteToolAction* action : sheet_->findChildren<NoteToolAction*>())
        if (action->label() == label && action->isVisible())
            return action;
    return nullptr;
}

HighlightStyleStrip* ReaderNotePanel::styleStrip() const
{
    // Null before the first setState, and whenever the style strip is folded, as it is then not
    // built at all.
    return content_ ? content_->findChild<HighlightStyleStrip*>() : nullptr;
}

QList<ThreadCard*> ReaderNotePanel::threadCards() const
{
    return content_ ? content_->findChildren<ThreadCard*>() : QList<ThreadCard*>();
}

QList<NoteCard*> ReaderNotePanel::noteCards() const
{
    return content_ ? content_->findChildren<NoteCard*>() : QList<NoteCard*>();
}

namespace {

// Puts a section's header together from the widgets that layOutSection named, for example "想法 3 ·
// 思维轨迹". Without the title the section is not there and the text is empty; without a trail that
// part is left out.
QString joinedHeader(const QWidget* content, const QString& title, const QString& pill, const QString& trail)
{
    if (!content)
        return {};
    const auto* titleText = content->findChild<VaskText*>(title);
    if (!titleText)
        return {};
    QString text = titleText->text();
    if (const auto* count = content->findChild<NoteCountPill*>(pill))
        text += u' ' + QString::number(count->count());
    if (const auto* trailText = content->findChild<VaskText*>(trail))
        text += u' ' + trailText->text();
    return text;
}

} // namespace

QString ReaderNotePanel::notesHeaderText() const
{
    return joinedHeader(content_, u"notePanelNotesTitle"_s, u"notePanelNotesCount"_s,
                        u"notePanelNotesTrail"_s);
}

QString ReaderNotePanel::threadsHeaderText() const
{
    return joinedHeader(content_, u"notePanelThreadsTitle"_s, u"notePanelThreadsCount"_s,
                        u"notePanelThreadsTrail"_s);
}

QString ReaderNotePanel::emptyHintText() const
{
    // The hint exists only while the highlight has no notes, so the text is empty otherwise and
    // before the first build.
    const auto* hint = content_ ? content_->findChild<QLabel*>(u"notePanelEmptyHint"_s) : nullptr;
    return hint ? hint->text() : QString();
}
