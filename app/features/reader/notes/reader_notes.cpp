/*
 * Sets three slots to lambdas that capture nothing and reach the note work through the reader
 * passed at each call, so they hold no reader alive or dangling; the two that write start their
 * coroutine detached, while opening the panel is a plain call.
 */
#include "app/features/reader/notes/reader_notes.h"

#include "account/src/async/detached_task.h"
#include "app/features/reader/notes/reader_article_notes.h"
#include "app/features/reader/notes/reader_notes_controller.h"
#include "app/features/reader/reader_screen.h"

using namespace Qt::StringLiterals;

namespace {

const QString kNoteSlotsTag = u"Reader"_s;

} // namespace

void fillReaderNoteSlots(ReaderScreenSheets& sheets)
{
    sheets.writeNoteFromSelection = [](ReaderScreen& reader) {
        startDetached(reader.tools().notes->startWriteNoteFromSelection(), kNoteSlotsTag);
    };
    sheets.openNotePanel = [](ReaderScreen& reader, const QString& highlightId) {
        reader.tools().notes->openNotePanel(highlightId);
    };
    sheets.writeArticleNote = [](ReaderScreen& reader) {
        startDetached(reader.tools().notes->articleNotes().writeArticleNote(), kNoteSlotsTag);
    };
}
