// The reader screen's side of its notes, which ReaderNotesController keeps: the slots that reach
// them, the note sheet and the panel as ReaderHost offers them, and the slots that have not arrived.

#include "account/src/async/detached_task.h"
#include "account/src/log/unified_log.h"
#include "app/features/reader/notes/reader_article_notes.h"
#include "app/features/reader/notes/reader_notes_controller.h"
#include "app/features/reader/reader_notes.h"
#include "app/features/reader/reader_screen.h"
#include "app/ui/app_toast.h"

using namespace Qt::StringLiterals;

namespace {

const QString kNotesTag = u"Reader"_s;
// What an empty slot says: the screen behind it arrives later.
const QString kNotArrivedText = u"即将推出"_s;

} // namespace

std::optional<QString> trimmedNoteText(const std::optional<QString>& typed)
{
    if (!typed)
        return std::nullopt;
    QString text = typed->trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

void fillReaderNoteSlots(ReaderScreenSheets& sheets)
{
    sheets.writeNoteFromSelection = [](ReaderScreen& reader) {
        startDetached(reader.tools().notes->startWriteNoteFromSelection(), kNotesTag);
    };
    sheets.openNotePanel = [](ReaderScreen& reader, const QString& highlightId) {
        reader.tools().notes->openNotePanel(highlightId);
    };
    sheets.writeArticleNote = [](ReaderScreen& reader) {
        startDetached(reader.tools().notes->articleNotes().writeArticleNote(), kNotesTag);
    };
}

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
