// The reader screen's side of the selection and the highlights: the sheets that work on the
// selection, the selection as ReaderHost offers it, and the stored annotations shown again after a
// failed write; the selection is the selection controller's, the highlights are ReaderHighlights'.

#include "account/src/async/detached_task.h"
#include "account/src/async/owner_bound.h"
#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"
#include "account/src/utils/share_service.h"
#include "app/features/reader/reader_chrome.h"
#include "app/features/reader/reader_screen.h"
#include "app/features/reader/reader_snack_bar.h"
#include "app/features/reader/selection/reader_selection_controller.h"
#include "app/ui/app_toast.h"

#include <QClipboard>
#include <QGuiApplication>

using namespace Qt::StringLiterals;

namespace {

const QString kSelectionTag = u"Reader"_s;

} // namespace

// The sheets that work on the selection (a thought, an AI explanation) find it still there; they
// drop it themselves.
void ReaderScreen::openSelectionSheet(const std::function<void(ReaderScreen&)>& slot, const QString& name)
{
    if (slot) {
        slot(*this);
        return;
    }
    UnifiedLog::info(kSelectionTag, name + u" for the selection is not available yet"_s);
}

// --- the selection ---------------------------------------------------------------------------

void ReaderScreen::dismissSelection()
{
    tools_.selection->dismiss();
}

bool ReaderScreen::hasSelection() const
{
    return tools_.selection->hasSelection();
}

// --- page and store --------------------------------------------------------------------------

QCoro::Task<> ReaderScreen::showStoredAnnotations()
{
    QCoro::Task<> refreshing = refreshAnnotationsFromRepo();
    co_await boundTo(this, std::move(refreshing));
    if (disposing_)
        co_return;
    // A bubble for a highlight that is not stored would offer to restyle what is not there.
    const std::optional<SelectionData>& selection = tools_.selection->selection();
    if (selection && selection->highlightId && !highlights_->byId(*selection->highlightId))
        dismissSelection();
}
