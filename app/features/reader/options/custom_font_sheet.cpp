/*
 * Lets the user pick, import or delete an imported font in a modal sheet and hands back the chosen
 * file name. The content is rebuilt by redraw from fonts_, selected_ and importing_, so code that
 * changes what should be seen sets these first and then redraws. Loading, importing and deleting
 * run as detached coroutines; their waits go through boundTo with the sheet as owner, and store_
 * is tested again before it is used after a wait. Choosing a row and finishing an import both end
 * by closing the scope with a file name, which showCustomFontSheet returns.
 */
#include "app/features/reader/options/custom_font_sheet.h"

#include "account/src/async/detached_task.h"
#include "account/src/async/owner_bound.h"
#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"
#include "account/src/ui/modal_answer.h"
#include "account/src/ui/show_vask_sheet.h"
#include "account/src/ui/vask_style.h"
#include "account/src/utils/file_pickers.h"
#include "account/src/utils/utf8.h"
#include "app/features/reader/options/custom_font_loader.h"
#include "app/features/reader/options/painted_text.h"
#include "app/features/reader/options/reader_skin.h"
#include "app/ui/confirm_dialog.h"
#include "app/ui/line_icons.h"

#include <QBoxLayout>
#include <QFileDialog>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

const QString kFontSheetTag = u"Reader"_s;
// Worked out once while globals are initialised, normally before main, so readerAccentColor must
// not need the application object.
const QColor kFontSheetRed = readerAccentColor(false);
constexpr double kFontSheetHeightRatio = 0.72;

// Size and weight are overwritten here, so the style's body font supplies just the family and its
// remaining traits.
QFont fontSheetFont(int pixelSize, bool semiBold = false)
{
    QFont font = VaskStyle().body();
    font.setPixelSize(pixelSize);
    font.setWeight(semiBold ? QFont::DemiBold : QFont::Normal);
    return font;
}

// A turning arc while something loads.
class CustomFontSpinner final : public QWidget {
public:
    CustomFontSpinner(QColor color, int diameter, QWidget* parent = nullptr)
        : QWidget(parent)
        , color_(std::move(color))
    {
        setFixedSize(diameter, diameter);
        // The timer is a child of the spinner, so it ends when redrawContent throws the spinner
        // away.
        auto* timer = new QTimer(this);
        timer->setInterval(16);
        connect(timer, &QTimer::timeout, this, [this] {
            // 8 degrees every 16 ms makes 45 steps, about 0.72 s for a full turn. The modulo keeps
            // the angle below 360.
            angle_ = (angle_ + 8) % 360;
            update();
        });
        timer->start();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(color_, 2.5, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise, so the negated start
        // turns the arc clockwise. The span is three quarters of a circle, and the 2 px inset
        // leaves room for half of the 2.5 px pen.
        painter.drawArc(QRectF(rect()).adjusted(2, 2, -2, -2), -angle_ * 16, 270 * 16);
    }

private:
    QColor color_;
    int angle_ = 0;
};

// The large "text fields" mark of the empty list: a tall T beside a short one.
class CustomFontEmptyMark final : public QWidget {
public:
    explicit CustomFontEmptyMark(QWidget* parent = nullptr)
        : QWidget(parent)
    {
        setFixedSize(56, 56);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor ink = kFontSheetRed;
        ink.setAlphaF(0.5f);
        painter.setPen(QPen(ink, 4.5, Qt::SolidLine, Qt::FlatCap));
        // Each stem stands at the middle of its bar, (6 + 32) / 2 = 19 and (30 + 50) / 2 = 40, and
        // both end at y = 46 to share a baseline.
        painter.drawLine(QPointF(6, 12), QPointF(32, 12));
        painter.drawLine(QPointF(19, 12), QPointF(19, 46));
        painter.drawLine(QPointF(30, 26), QPointF(50, 26));
        painter.drawLine(QPointF(40, 26), QPointF(40, 46));
    }
};

// The delete button of a row that is not current.
class CustomFontDeleteButton final : public HoverButton {
public:
    CustomFontDeleteButton(QColor color, QWidget* parent)
        : HoverButton(parent)
        , color_(std::move(color))
    {
        setFixedSize(36, 36);
        setCursor(Qt::PointingHandCursor);
        setToolTip(u"删除该字体"_s);
        setAccessibleName(u"删除该字体"_s);
        setObjectName(u"customFontDelete"_s);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (isHovered()) {
            QColor hover = color_;
            hover.setAlphaF(0.1f);
            painter.setPen(Qt::NoPen);
            painter.setBrush(hover);
            painter.drawEllipse(rect());
        }
        // The 20 px icon with 8 px on each side fills the 36 px button, which keeps it centred in
        // the hover disc.
        paintLineIcon(painter, LineIcon::Bin, QRectF(8, 8, 20, 20), color_);
    }

private:
    QColor color_;
};

// The check mark of the current font.
class CustomFontCheck final : public QWidget {
public:
    explicit CustomFontCheck(QWidget* parent)
        : QWidget(parent)
    {
        // The same size as the delete button, so the text column is equally wide in current and
        // other rows.
        setFixedSize(36, 36);
        setObjectName(u"customFontCheck"_s);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath check;
        check.moveTo(10, 18.5);
        check.lineTo(15.5, 24);
        check.lineTo(26, 12.5);
        painter.setPen(QPen(kFontSheetRed, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(check);
    }
};

// One imported font: its sample line in its own font, its name, and the check or delete button.
class CustomFontRow final : public QWidget {
public:
    CustomFontRow(const CustomFontMeta& meta, bool current, const VaskStyle& style,
                  std::function<void()> onTap, std::function<void()> onDelete, QWidget* parent)
        : QWidget(parent)
        , onTap_(std::move(onTap))
    {
        // rowOf finds the row by this name, so the prefix must be the same in both places.
        setObjectName(u"customFontRow_"_s + meta.fileName);
        setCursor(Qt::PointingHandCursor);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 10, 0, 10);
        row->setSpacing(8);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(2);
        // Without a loaded preview the sample falls back to the sheet's own font; reload loads the
        // previews before it builds rows.
        QFont sampleFont = previewFont(CustomFontStore::previewFamilyOf(meta.fileName), fontSheetFont(17));
        auto* sample = new PaintedText(CustomFontSheet::kSample, sampleFont, style.onSurface, Qt::AlignLeft,
                                       PaintedText::Fit::Elide, this);
        sample->setObjectName(u"customFontSample"_s);
        auto* name = new PaintedText(meta.displayName, fontSheetFont(12), style.onSurfaceVariant,
                                     Qt::AlignLeft, PaintedText::Fit::Elide, this);
        name->setObjectName(u"customFontName"_s);
        texts->addWidget(sample);
        texts->addWidget(name);
        row->addLayout(texts, 1);
        // The current font gets the check in place of the button, so onDelete goes unused and the
        // font in use cannot be deleted from its row.
        if (current) {
            row->addWidget(new CustomFontCheck(this));
        } else {
            auto* remove = new CustomFontDeleteButton(style.onSurfaceVariant, this);
            connect(remove, &QAbstractButton::clicked, this,
                    [onDelete = std::move(onDelete)] { onDelete(); });
            row->addWidget(remove);
        }
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Acts on release inside the row, so a press can be called off by dragging away. Left
        // clicks on the delete button are taken by the button and do not also choose the font.
        // onTap_ leads to closing the sheet, so nothing of the row is touched after it.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            onTap_();
    }

private:
    std::function<void()> onTap_;
};

// A thin line between rows.
class CustomFontDivider final : public QWidget {
public:
    CustomFontDivider(QColor color, QWidget* parent)
        : QWidget(parent)
        , color_(std::move(color))
    {
        setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), color_); }

private:
    QColor color_;
};

} // namespace

// --- the picker --------------------------------------------------------------------------------

QCoro::Task<std::optional<QString>> pickCustomFontFile(QWidget* context)
{
    // Lives on the heap because open() returns at once and the coroutine then waits;
    // WA_DeleteOnClose frees it when it closes.
    auto* dialog = new QFileDialog(context ? context->window() : nullptr, u"选择字体文件"_s,
                                   file_pickers::startFolder());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    // Lists both letter cases so that FONT.TTF is also offered where the platform's dialog matches
    // names case-sensitively.
    dialog->setNameFilter(u"字体文件 (*.ttf *.otf *.woff *.woff2 *.TTF *.OTF *.WOFF *.WOFF2)"_s);
    file_pickers::prepare(*dialog, context);
    ModalAnswer<QString> answer(dialog);
    // Both handlers hold their own copy of answer and are connected before open(), so neither
    // outcome can be missed. A pick also passes its path to file_pickers::remember; a rejected
    // dialog gives nothing.
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [answer](const QString& file) {
        file_pickers::remember(file);
        answer.give(file);
    });
    QObject::connect(dialog, &QDialog::rejected, dialog, [answer] { answer.giveNothing(); });
    dialog->open();
    QCoro::Task<std::optional<QString>> waiting = answer.wait();
    std::optional<QString> picked = co_await std::move(waiting);
    // An empty path counts as no pick, so callers have a single case to test.
    if (picked && picked->isEmpty())
        picked.reset();
    co_return picked;
}

// --- the import button -------------------------------------------------------------------------

CustomFontImportButton::CustomFontImportButton(QWidget* parent)
    : HoverButton(parent)
    , spin_(new QTimer(this))
{
    setObjectName(u"customFontImport"_s);
    setText(u"导入字体文件"_s);
    setAccessibleName(text());
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    spin_->setInterval(16);
    connect(spin_, &QTimer::timeout, this, [this] {
        // The angle is kept when the timer stops, so the next busy spell goes on from where the
        // last one ended.
        spinAngle_ = (spinAngle_ + 8) % 360;
        update();
    });
}

// Disabling the button stops further clicks while an import runs. redrawContent calls this on
// every rebuild, so it must accept the same value twice; starting a running timer only restarts
// its interval.
void CustomFontImportButton::setBusy(bool busy)
{
    busy_ = busy;
    setEnabled(!busy);
    if (busy)
        spin_->start();
    else
        spin_->stop();
    update();
}

QSize CustomFontImportButton::sizeHint() const
{
    // The vertical policy is Fixed, so 46 is the height, while the width may grow beyond 240.
    return {240, 46};
}

void CustomFontImportButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = kFontSheetRed;
    if (isHovered() && !busy_)
        fill = fill.lighter(110);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()), 12, 12);
    if (busy_) {
        // An 18 px square around the centre: at 240 by 46 its corner lies at (111, 14). The label
        // is left out while the arc turns.
        const QRectF spinner(width() / 2.0 - 9, height() / 2.0 - 9, 18, 18);
        painter.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap));
        painter.setBrush(Qt::NoBrush);
        painter.drawArc(spinner, -spinAngle_ * 16, 270 * 16);
        return;
    }
    painter.setPen(Qt::white);
    painter.setFont(fontSheetFont(15, true));
    painter.drawText(rect(), Qt::AlignCenter, text());
}

// --- the sheet ---------------------------------------------------------------------------------

CustomFontSheet::CustomFontSheet(VaskSheetScope& scope, CustomFontStore& store,
                                 std::optional<QString> selectedFile, CustomFontSheetServices services,
                                 VaskStyle style, QWidget* parent)
    : QWidget(parent)
    , scope_(scope)
    , store_(&store)
    , services_(std::move(services))
    , style_(std::move(style))
    , selected_(std::move(selectedFile))
    , content_(new QWidget(this))
    , contentLayout_(new QVBoxLayout(content_))
    , importButton_(new CustomFontImportButton(this))
{
    setObjectName(u"customFontSheet"_s);
    // A caller may supply its own picker; the file dialog is the default. toast gets no default,
    // which is why it is tested before each call.
    if (!services_.pickFile)
        services_.pickFile = pickCustomFontFile;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    contentLayout_->setContentsMargins(0, 0, 0, 0);
    contentLayout_->setSpacing(0);
    column->addWidget(content_);
    column->addWidget(importButton_);
    connect(importButton_, &QAbstractButton::clicked, this, [this] {
        if (!importing_)
            startDetached(importPicked(), kFontSheetTag);
    });
    // Drawn while fonts_ is still unset, so the sheet opens with the spinner and has a height
    // before reload brings the list.
    redraw();
    startDetached(reload(), kFontSheetTag);
}

// Gives null when no row carries the name, as during loading or with an empty list.
QWidget* CustomFontSheet::rowOf(const QString& fileName) const
{
    return content_->findChild<QWidget*>(u"customFontRow_"_s + fileName);
}

void CustomFontSheet::redraw()
{
    redrawContent();
    // Measured now, so the sheet takes its new height before it paints again.
    contentLayout_->activate();
    updateGeometry();
}

void CustomFontSheet::redrawContent()
{
    // takeAt hands over the layout item but not its widget, so the two are freed separately;
    // spacing items have no widget. deleteLater keeps a widget alive until control is back in the
    // event loop, in case one of its handlers is still on the stack, and hide takes it off the
    // screen until then.
    while (QLayoutItem* item = contentLayout_->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    const VaskStyle& style = style_;
    // Set before the early returns below, so the button matches importing_ whether the list is
    // loading, empty or filled.
    importButton_->setBusy(importing_);

    // Unset means the first load has not finished, which is different from a loaded but empty
    // list.
    if (!fonts_) {
        auto* spinner = new CustomFontSpinner(style.onSurfaceVariant, 28, content_);
        spinner->setObjectName(u"customFontLoading"_s);
        contentLayout_->addSpacing(24);
        contentLayout_->addWidget(spinner, 0, Qt::AlignHCenter);
        contentLayout_->addSpacing(24);
        return;
    }
    if (fonts_->isEmpty()) {
        auto* empty = new QWidget(content_);
        empty->setObjectName(u"customFontEmpty"_s);
        auto* layout = new QVBoxLayout(empty);
        layout->setContentsMargins(0, 20, 0, 20);
        layout->setSpacing(8);
        layout->addWidget(new CustomFontEmptyMark(empty), 0, Qt::AlignHCenter);
        layout->addSpacing(4);
        auto* line = new PaintedText(u"还没有导入字体"_s, fontSheetFont(15), style.onSurface,
                                     Qt::AlignHCenter, PaintedText::Fit::Elide, empty);
        line->setObjectName(u"customFontEmptyTitle"_s);
        auto* hint =
            new PaintedText(u"支持 ttf / otf / woff 格式"_s, fontSheetFont(12), style.onSurfaceVariant,
                            Qt::AlignHCenter, PaintedText::Fit::Elide, empty);
        hint->setObjectName(u"customFontEmptyHint"_s);
        layout->addWidget(line);
        layout->addWidget(hint);
        contentLayout_->addWidget(empty);
        return;
    }
    QColor divider = style.onSurface;
    divider.setAlphaF(0.08f);
    for (qsizetype i = 0; i < fonts_->size(); ++i) {
        const CustomFontMeta meta = fonts_->at(i);
        // A divider goes before each row but the first, so three fonts get two dividers.
        if (i > 0)
            contentLayout_->addWidget(new CustomFontDivider(divider, content_));
        // The callbacks hold a guarded pointer and their own copies of the font's data, so one
        // that runs after the sheet is gone does nothing.
        const QPointer<CustomFontSheet> self(this);
        auto* row = new CustomFontRow(
            meta, selected_ == meta.fileName, style,
            [self, file = meta.fileName] {
                if (self)
                    self->choose(file);
            },
            [self, meta] {
                if (self)
                    startDetached(self->confirmDelete(meta), kFontSheetTag);
            },
            content_);
        contentLayout_->addWidget(row);
    }
}

// Tapping the font that is already current takes the same path and closes the sheet with its name
// again.
void CustomFontSheet::choose(const QString& fileName)
{
    selected_ = fileName;
    UnifiedLog::behavior(u"custom_font_applied"_s,
                         {.input = nlohmann::ordered_json{{"fileName", utf8(fileName)}}});
    scope_.close(fileName);
}

// Builds the new list aside and publishes it at the end. During a later reload the old rows
// therefore stay visible instead of the spinner.
QCoro::Task<> CustomFontSheet::reload()
{
    if (!store_)
        co_return;
    QCoro::Task<QList<CustomFontMeta>> reading = store_->list();
    const QList<CustomFontMeta> fonts = co_await boundTo(this, std::move(reading));
    // Previews load one after another, and rows appear only when all are done, so each sample is
    // first drawn in its final font. If the store goes away midway, fonts_ stays as it was.
    for (const CustomFontMeta& meta : fonts) {
        if (!store_)
            co_return;
        QCoro::Task<> loading = store_->ensurePreviewLoaded(meta);
        co_await boundTo(this, std::move(loading));
    }
    fonts_ = fonts;
    redraw();
}

QCoro::Task<> CustomFontSheet::importPicked()
{
    if (importing_ || !store_)
        co_return;
    QCoro::Task<std::optional<QString>> picking = services_.pickFile(this);
    const std::optional<QString> picked = co_await boundTo(this, std::move(picking));
    // A cancelled pick ends here quietly, without a toast. The empty path is tested again because
    // a supplied picker need not filter it as pickCustomFontFile does.
    if (!picked || picked->isEmpty() || !store_)
        co_return;
    // Set only once a file is chosen, so cancelling the picker leaves the button unchanged. The
    // redraw turns the label into the spinner before the work begins.
    importing_ = true;
    redraw();

    bool failed = false;
    bool formatRejected = false;
    CustomFontMeta meta;
    try {
        QCoro::Task<CustomFontMeta> importing = store_->importFont(*picked);
        CustomFontMeta imported = co_await boundTo(this, std::move(importing));
        meta = imported;
        // The preview is loaded before the sheet closes, so previewFont can already find the new
        // font when the caller gets its name.
        if (store_) {
            QCoro::Task<> loading = store_->ensurePreviewLoaded(meta);
            co_await boundTo(this, std::move(loading));
        }
        UnifiedLog::behavior(u"custom_font_imported"_s,
                             {.input = nlohmann::ordered_json{{"fileName", utf8(meta.fileName)},
                                                              {"displayName", utf8(meta.displayName)}}});
    } catch (const OwnerGone&) {
        throw;
    } catch (const CustomFontFormatError&) {
        // A rejected format is kept apart from other failures so that the toast can tell the user
        // which it was. Both are logged inside their handlers, while the exception is still the
        // current one.
        formatRejected = true;
        logCaught(kFontSheetTag, u"custom font import rejected: "_s, {.level = LogLevel::Warn});
    } catch (...) {
        failed = true;
        logCaught(kFontSheetTag, u"custom font import failed: "_s, {.level = LogLevel::Warn});
    }
    if (formatRejected || failed) {
        // Cleared before redraw, which passes importing_ on to the button; in the other order the
        // button would stay disabled and spinning.
        importing_ = false;
        redraw();
        if (services_.toast)
            services_.toast(this, formatRejected ? kFormatToast : kFailedToast);
        co_return;
    }
    importing_ = false;
    // An import also chooses the font. No redraw or reload follows, because the sheet closes with
    // the new name as its answer.
    selected_ = meta.fileName;
    scope_.close(meta.fileName);
}

// Takes meta by value because the coroutine waits for an answer, and the row whose callback held
// the data may be deleted by a redraw meanwhile.
QCoro::Task<> CustomFontSheet::confirmDelete(CustomFontMeta meta)
{
    QCoro::Task<bool> asking = confirmDestructiveAction(this, u"删除「"_s + meta.displayName + u"」？"_s,
                                                        u"字体文件将从本机删除，需要时可重新导入。"_s);
    const bool confirmed = co_await boundTo(this, std::move(asking));
    if (!confirmed || !store_)
        co_return;
    // The log entry and the reload come after the delete has finished, so an exception from
    // deleteFont skips both. selected_ needs no change, since the current row offers no delete
    // button.
    QCoro::Task<> deleting = store_->deleteFont(meta.fileName);
    co_await boundTo(this, std::move(deleting));
    UnifiedLog::behavior(u"custom_font_deleted"_s,
                         {.input = nlohmann::ordered_json{{"fileName", utf8(meta.fileName)}}});
    QCoro::Task<> reloading = reload();
    // Awaited without boundTo, as reload binds its own waits to the sheet.
    co_await std::move(reloading);
}

QCoro::Task<std::optional<QString>> showCustomFontSheet(QWidget* context, std::optional<QString> selectedFile,
                                                        CustomFontStore& store,
                                                        CustomFontSheetServices services)
{
    // Taken before the first wait, while the reference is still good, so a store destroyed later
    // reads as null instead of dangling.
    QPointer<CustomFontStore> held(&store);
    // The kit draws the sheet in the style of the window it opens over.
    const VaskStyle style = VaskStyle::of(context ? context->window() : nullptr);
    // Captures copies, so building the body does not depend on this function's parameters.
    const VaskBodyBuilder body = [held, selectedFile, services, style](VaskSheetScope& scope) -> QWidget* {
        // The builder has to return a widget, so a vanished store yields a blank body.
        if (!held)
            return new QWidget();
        return new CustomFontSheet(scope, *held, selectedFile, services, style);
    };
    QCoro::Task<std::optional<QString>> showing =
        showVaskSheet<QString>(context, body,
                               {.title = u"我的字体"_s,
                                .subtitle = u"导入的字体仅保存在本机，不占用云空间"_s,
                                .maxHeightRatio = kFontSheetHeightRatio});
    std::optional<QString> chosen = co_await std::move(showing);
    co_return chosen;
}
