// The reader screen's side of its notes, which ReaderNotesController keeps: the note sheet and the
// panel as ReaderHost offers them, and the slots that have not arrived.

#include "account/src/log/unified_log.h"
#include "app/features/reader/notes/reader_notes_controller.h"
#include "app/features/reader/reader_screen.h"
#include "app/ui/app_toast.h"

using namespace Qt::StringLiterals;

namespace {

const QString kNotesTag = u"Reader"_s;
// What an empty slot says: the screen behind it arrives later.
const QString kNotArrivedText = u"即将推出"_s;

} // namespace

QCoro::Task<std::optional<QString>> ReaderScreen::askForNote(QString quote, QString initialText,
                                                             QString confirmLabel)
{
    return tools_.notes->askForNote(std::move(quote), std::move(initialText), std::move(confirmLabel));
}

void ReaderScreen::slotMissing(const QString& name)
{
    UnifiedLog::info(kNotesTag, name + u" is not available yet"_s);
    services_.toast->show(this, kNotArrivedText);
}

void ReaderScreen::closeNotePanel()
{
    tools_.notes->closeNotePanel();
}

bool ReaderScreen::notePanelOpen() const
{
    return tools_.notes->notePanelOpen();
}
