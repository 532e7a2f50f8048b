/*
 * Shows the typography panel in a bottom sheet over the reader and carries its taps to the
 * reader's appearance. A tap starts a detached task that applies the options, then the sheet
 * rebuilds its whole body from the reader's effective options, since the panel does not update
 * itself. The custom font tap takes a longer way through the font store and, in some cases, a
 * second sheet. Work that waits holds guarded pointers or is bound to the reader, because the
 * sheet or the reader may go away meanwhile.
 */
#include "app/features/reader/options/typography_sheet.h"

#include "account/src/async/detached_task.h"
#include "account/src/async/owner_bound.h"
#include "account/src/ui/vask_buttons.h"
#include "account/src/ui/vask_sheet.h"
#include "account/src/ui/vask_text.h"
#include "app/features/reader/options/reader_appearance.h"
#include "app/features/reader/options/typography_panel.h"
#include "app/features/reader/reader_screen.h"
#include "app/ui/bottom_sheet_surface.h"

#include <QBoxLayout>
#include <QEvent>

using namespace Qt::StringLiterals;

namespace {

const QString kTypographyTag = u"Reader"_s;

// Takes the reader's own style and replaces the colours with those of the effective skin. It is
// read once, at construction; later skin changes reach the surface through `fill_` and `text_`.
VaskStyle typographySheetStyle(const ReaderScreen& reader)
{
    const ReaderOptions effective = reader.effectiveOptions();
    VaskStyle style = VaskStyle::of(&reader);
    style.dark = effective.skin().isDark();
    style.surface = effective.skin().background();
    style.onSurface = effective.skin().textColor();
    style.barrier = QColor(0, 0, 0, TypographySheet::kBarrierAlpha);
    return style;
}

// Its own coroutine, so nothing it needs lives in a lambda's captures.
QCoro::Task<> tapCustomFontThenRedraw(QPointer<TypographySheet> sheet, QPointer<ReaderScreen> reader,
                                      TypographySheetServices services)
{
    if (!reader)
        co_return;
    QCoro::Task<> tapping = handleCustomFontTap(*reader, std::move(services));
    co_await std::move(tapping);
    // The sheet may have been closed while the font was being chosen, so it is checked again after
    // the wait.
    if (sheet)
        sheet->redraw();
}

// `options` is taken by value so that the coroutine keeps its own copy across the wait; the
// caller's reference need not last that long.
QCoro::Task<> applyToReader(ReaderScreen& reader, ReaderOptions options)
{
    QCoro::Task<> applying = reader.appearance().apply(std::move(options));
    co_await boundTo(&reader, std::move(applying));
}

} // namespace

TypographySheet::TypographySheet(ReaderScreen& reader, TypographySheetServices services)
    : VaskSheetHost(&reader, typographySheetStyle(reader), VaskClosable::Dismissible,
                    {.centred = false,
                     .maxWidth = kMaxWidth,
                     .sideMargin = 0,
                     .radius = kRadius,
                     .maxHeightRatio = 0.86,
                     .topInset = 4})
    , reader_(&reader)
    , services_(std::move(services))
{
    setObjectName(u"typographySheet"_s);
    VaskSheetHost::panel()->setObjectName(u"typographySheetPanel"_s);
    // The panel follows the skin as it changes, so it is painted here and not with the kit's colour.
    VaskSheetHost::panel()->installEventFilter(this);
    // Has to come before open(): it builds the first body and sets the two colours that
    // eventFilter paints with.
    redraw();
    open();
}

TypographyPanel* TypographySheet::typographyPanel() const
{
    // Looked up on each call instead of being stored, because redraw makes a new panel every time.
    return sheet() ? sheet()->findChild<TypographyPanel*>() : nullptr;
}

// Does nothing once the sheet is closed or the reader is gone, so late callers need no check of
// their own.
void TypographySheet::redraw()
{
    if (!reader_ || isClosed())
        return;
    const ReaderOptions effective = reader_->effectiveOptions();
    const bool locked = reader_->appearance().appIsDark();
    fill_ = effective.skin().background();
    text_ = effective.skin().textColor();
    const QPointer<TypographySheet> self(this);
    // The builder captures the options and the lock by value, so the panel it makes agrees with
    // the colours set above whenever it is run.
    const VaskBodyBuilder body = [self, effective, locked](VaskSheetScope&) -> QWidget* {
        auto* column = new QWidget();
        column->setObjectName(u"typographySheetBody"_s);
        auto* layout = new QVBoxLayout(column);
        layout->setContentsMargins(0, 0, 0, 4);
        layout->setSpacing(12);

        const QColor text = effective.skin().textColor();
        QColor titleInk = text;
        titleInk.setAlphaF(0.75f);
        auto* header = new QHBoxLayout();
        header->setContentsMargins(0, 0, 0, 0);
        QFont titleFont = VaskStyle().body();
        titleFont.setPixelSize(16);
        titleFont.setWeight(QFont::DemiBold);
        auto* title = new VaskText(u"排版"_s, titleFont, titleInk, 1, column);
        title->setObjectName(u"typographyTitle"_s);
        header->addWidget(title, 1, Qt::AlignVCenter);
        auto* close = new VaskCloseButton(text, column);
        close->setObjectName(u"typographyClose"_s);
        close->setToolTip(u"关闭"_s);
        close->setAccessibleName(u"关闭"_s);
        // With the column as context, the connection ends when this body is replaced.
        QObject::connect(close, &QAbstractButton::clicked, column, [self] {
            if (self)
                self->close();
        });
        header->addWidget(close, 0, Qt::AlignVCenter);
        layout->addLayout(header);

        auto* panel = new TypographyPanel(
            effective,
            [self](ReaderOptions options) {
                if (self)
                    self->change(options);
            },
            [self] {
                if (self)
                    self->tapCustomFont();
            },
            locked, column);
        layout->addWidget(panel);
        return column;
    };
    // The body brings its own header with a close button in the skin's text colour, so the host's
    // button is turned off.
    setContent({.showClose = false, .contentScrolls = false}, body);
    // A new skin may change the colours without changing the size, so the repaint is requested
    // explicitly.
    VaskSheetHost::panel()->update();
}

void TypographySheet::change(const ReaderOptions& options)
{
    if (!reader_)
        return;
    // QCoro tasks run at once up to their first suspension, and the redraw does not wait for the
    // rest. It shows what the reader reports as effective at that moment.
    startDetached(applyToReader(*reader_, options), kTypographyTag);
    redraw();
}

void TypographySheet::tapCustomFont()
{
    // The task gets copies of the services and guarded pointers, so it can go on after this sheet
    // is closed.
    startDetached(tapCustomFontThenRedraw(this, reader_, services_), kTypographyTag);
}

bool TypographySheet::eventFilter(QObject* watched, QEvent* event)
{
    QWidget* surface = VaskSheetHost::panel();
    // Returning true keeps the surface's own paintEvent from running and covering this fill. Its
    // child widgets get paint events of their own and are drawn as usual.
    if (watched == surface && event->type() == QEvent::Paint) {
        QColor edge = text_;
        edge.setAlphaF(0.12f);
        paintBottomSheetSurface(*surface, kRadius, fill_, edge);
        return true;
    }
    return VaskSheetHost::eventFilter(watched, event);
}

// Finishes when the sheet has been answered; the answer's value is dropped, since changes were
// applied while the sheet was open.
QCoro::Task<> openTypographySheet(ReaderScreen& reader, TypographySheetServices services)
{
    QPointer<TypographySheet> sheet = new TypographySheet(reader, std::move(services));
    const ModalAnswer<std::any> answer = sheet->answer();
    QCoro::Task<std::optional<std::any>> closing = answer.wait();
    co_await std::move(closing);
}

// Keeps one store per reader, found again among its direct children. `services` matters only on
// the first call, when its preferences and clock must not be null; later calls return the existing
// store.
CustomFontStore& readerFontStore(ReaderScreen& reader, const TypographySheetServices& services)
{
    if (auto* store = reader.findChild<CustomFontStore*>(QString(), Qt::FindDirectChildrenOnly))
        return *store;
    return *new CustomFontStore(services.customFontsDir, *services.preferences, *services.clock, &reader);
}

QCoro::Task<> handleCustomFontTap(ReaderScreen& reader, TypographySheetServices services)
{
    CustomFontStore& store = readerFontStore(reader, services);
    QCoro::Task<QList<CustomFontMeta>> reading = store.list();
    const QList<CustomFontMeta> fonts = co_await boundTo(&reader, std::move(reading));
    const ReaderOptions current = reader.appearance().options();

    std::optional<QString> chosen;
    if (fonts.isEmpty() || current.fontFamily() == ReaderFontFamily::custom) {
        // The sheet also opens while the custom family is in use, so that another font can be
        // imported, chosen or deleted.
        QCoro::Task<std::optional<QString>> showing =
            showCustomFontSheet(&reader, current.customFontFile(), store,
                                {.toast = services.toast, .pickFile = services.pickFontFile});
        std::optional<QString> picked = co_await boundTo(&reader, std::move(showing));
        chosen = picked;
    } else {
        // Without a sheet, the font last used is taken again if it is still listed, else the first
        // one. With fonts a and b and b remembered, b is chosen; once b has been deleted, a is.
        chosen = fonts.first().fileName;
        for (const CustomFontMeta& meta : fonts)
            if (current.customFontFile() == meta.fileName)
                chosen = meta.fileName;
    }
    // No font was picked, so the family and the file stay as they are.
    if (!chosen)
        co_return;
    // The options are read again instead of reusing `current`, which may be out of date after the
    // wait. Family and file go into one change, so the custom family is not applied ahead of its
    // file.
    QCoro::Task<> applying = reader.appearance().apply(reader.appearance().options().copyWith(
        {.fontFamily = ReaderFontFamily::custom, .customFontFile = *chosen}));
    co_await boundTo(&reader, std::move(applying));
}
