/*
 * Checks what an annotation edit does besides its write: the message, the offer to undo, the
 * failure callback, the log entry and the announcement to the store's listeners. The fixture plays
 * the screen by recording each callback in a member, and edit() ties those callbacks to an
 * operation name. Tests seed and read back through annotationStore_ and make the edits under test
 * through annotations_. Two things decide whether the screen is still called: the life of screen_
 * and the value of showing_.
 */
#include "app/core/database/database_error.h"
#include "tests/app/features/library/repository_fixture.h"
#include "tests/support/qt_printers.h"

#include <QObject>
#include <gmock/gmock.h>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Green on purpose: the tests change it to blue, so a write that slipped through would show.
Highlight editedPassage(const QString& id, QList<HighlightNote> notes = {})
{
    return {.id = id,
            .articleId = u"a1"_s,
            .quote = u"引文"_s,
            .startPos = {1, 0},
            .endPos = {1, 4},
            .type = HighlightType::Marker,
            .color = HighlightColor::Green,
            .createdAt = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000),
            .notes = std::move(notes)};
}

HighlightNote editedThought(const QString& id, const QString& content)
{
    return {.id = id, .content = content, .createdAt = QDateTime::fromMSecsSinceEpoch(1'700'000'000'100)};
}

QStringList editedNoteTexts(const QList<ArticleNote>& notes)
{
    QStringList texts;
    for (const ArticleNote& note : notes)
        texts.append(note.content);
    return texts;
}

// A screen as the editor sees it: what it was told, the undo it was offered, its failures.
class AnnotationEditorTest : public RepositoryTest {
protected:
    AnnotationEditorTest()
    {
        // Annotations hang on an article, so its row comes first. The listener is added afterwards
        // and counts from there.
        insert(liveRow(u"a1"_s));
        repository_.store().addChangeListener([this] { ++announcements_; });
    }

    AnnotationEdit edit(const QString& operation)
    {
        // The callbacks capture the fixture, not the screen, so a call made after the screen is
        // gone would be recorded and fail the test instead of touching a deleted object. Once
        // screen_ is reset, the owner passed here is null.
        AnnotationEditSite site{
            .owner = screen_.get(),
            .logTag = u"Screen"_s,
            .toast = [this](const QString& text) { told_.append(text); },
            .showing = [this] { return showing_; },
            .offerUndo =
                [this](const QString& text, std::function<void()> undo) {
                    offered_.append(text);
                    // Kept, not run: the test decides when the user presses undo, and a later
                    // offer replaces an earlier one.
                    undo_ = std::move(undo);
                },
            .afterFailure = [this] { ++afterFailures_; },
        };
        // The operation and the subject make up the log text, as in "add highlight failed (a1)".
        // The message texts and the undo are left for each test to set.
        return {.site = std::move(site), .operation = operation, .subject = u"a1"_s};
    }

    QList<Highlight> highlights() { return await(annotationStore_.highlightsOf(u"a1"_s)); }
    QStringList notes() { return editedNoteTexts(await(annotationStore_.articleNotesOf(u"a1"_s))); }

    std::unique_ptr<QObject> screen_ = std::make_unique<QObject>();
    bool showing_ = true;
    QStringList told_;
    QStringList offered_;
    std::function<void()> undo_;
    int afterFailures_ = 0;
    int announcements_ = 0;
};

TEST_F(AnnotationEditorTest, AFailedWriteIsLoggedAndToldOnceAndChangesNothing)
{
    // Both are stored before the trigger exists, because the cases below need something to update,
    // remove, edit and delete.
    const Highlight stored = await(annotationStore_.addHighlight(u"a1"_s, editedPassage(u"hl-1"_s)));
    const ArticleNote note = await(annotationStore_.addArticleNote(u"a1"_s, u"原文"_s));
    // Every annotation write marks the article for sync in its transaction: refusing the mark
    // refuses each write.
    await(database_->execute(u"CREATE TRIGGER refuse_mark BEFORE UPDATE ON article_annotation_sync_states "
                             u"BEGIN SELECT RAISE(ABORT, 'refused'); END"_s));
    // Seeding may have been announced too, so counting restarts here.
    announcements_ = 0;

    // Brings the editor's different results to one bool: calls that return an optional count as
    // stored when it has a value.
    struct Case {
        QString operation;
        std::function<bool(AnnotationEdit)> write;
    };
    // The order is checked: the first and the last entry must match the first and the last line of
    // the log.
    const QList<Case> cases{
        {u"add highlight"_s,
         [&](AnnotationEdit made) {
             return await(annotations_.addHighlight(u"a1"_s, editedPassage(u"hl-2"_s), made));
         }},
        {u"update highlight"_s,
         [&](AnnotationEdit made) {
             return await(
                 annotations_.updateHighlight(stored.copyWith({.color = HighlightColor::Blue}), made));
         }},
        {u"change highlight"_s,
         [&](AnnotationEdit made) {
             return await(annotations_.changeHighlight(
                              u"a1"_s, u"hl-1"_s,
                              [](const Highlight& found) -> std::optional<Highlight> {
                                  return found.copyWith({.color = HighlightColor::Blue});
                              },
                              made))
                 .has_value();
         }},
        {u"remove highlight"_s,
         [&](AnnotationEdit made) {
             return await(annotations_.removeHighlight(u"hl-1"_s, made));
         }},
        {u"add note"_s,
         [&](AnnotationEdit made) {
             return await(annotations_.addArticleNote(u"a1"_s, u"新的"_s, made)).has_value();
         }},
        {u"edit note"_s,
         [&](AnnotationEdit made) {
             return await(annotations_.updateArticleNote(note.id, u"改过"_s, made));
         }},
        {u"delete note"_s,
         [&](AnnotationEdit made) {
             return await(annotations_.deleteArticleNote(note.id, made));
         }},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.operation.toStdString());
        // Messages and failure callbacks are counted per case. The offers and announcements are
        // not reset, so the checks after the loop cover all the cases together.
        told_.clear();
        afterFailures_ = 0;
        AnnotationEdit made = edit(entry.operation);
        made.failureText = u"操作失败，请重试"_s;
        // A success text and an undo are given as well, to show that a refused write uses neither.
        made.doneText = u"已保存"_s;
        made.undo = AnnotationUndo{.text = u"已删除"_s, .restore = [] {
                                   }};
        EXPECT_FALSE(entry.write(made));
        EXPECT_EQ(told_, QStringList{u"操作失败，请重试"_s});
        EXPECT_EQ(afterFailures_, 1);
    }
    EXPECT_TRUE(offered_.isEmpty());
    EXPECT_EQ(announcements_, 0);
    ASSERT_EQ(highlights().size(), 1);
    EXPECT_EQ(highlights().front().color, HighlightColor::Green);
    EXPECT_EQ(notes(), QStringList{u"原文"_s});
    const std::vector<std::string> logged = messages("Screen", "error");
    ASSERT_EQ(logged.size(), 7u);
    EXPECT_EQ(logged.front(), "add highlight failed (a1)");
    EXPECT_EQ(logged.back(), "delete note failed (a1)");
}

TEST_F(AnnotationEditorTest, AStoredDeleteIsAnnouncedOnceAndItsUndoRestoresIt)
{
    const ArticleNote note = await(annotationStore_.addArticleNote(u"a1"_s, u"留下"_s));
    announcements_ = 0;
    AnnotationEdit deleting = edit(u"delete note"_s);
    deleting.doneText = u"已删除想法"_s;
    // The note is captured by value because the undo runs after the stored one is gone. The
    // restore is an edit of its own without a success text, and runTask() finishes it before
    // undo_() returns, so the notes can be read straight away.
    deleting.undo = AnnotationUndo{
        .text = u"已删除想法"_s, .restore = [this, note] {
            runTask(annotations_.addArticleNote(u"a1"_s, note.content, edit(u"restore note"_s)));
        }};

    EXPECT_TRUE(await(annotations_.deleteArticleNote(note.id, deleting)));
    EXPECT_EQ(announcements_, 1);
    EXPECT_TRUE(notes().isEmpty());
    EXPECT_EQ(told_, QStringList{u"已删除想法"_s});
    EXPECT_EQ(offered_, QStringList{u"已删除想法"_s});

    ASSERT_TRUE(undo_);
    undo_();
    EXPECT_EQ(notes(), QStringList{u"留下"_s});
    // One announcement for the delete and one for the restore.
    EXPECT_EQ(announcements_, 2);
    EXPECT_EQ(afterFailures_, 0);
}

TEST_F(AnnotationEditorTest, AScreenThatLeftIsToldNothingAndItsUndoDoesNothing)
{
    const Highlight stored = await(annotationStore_.addHighlight(u"a1"_s, editedPassage(u"hl-1"_s)));
    int restores = 0;
    AnnotationEdit removing = edit(u"remove highlight"_s);
    removing.undo = AnnotationUndo{.text = u"已删除划线"_s, .restore = [&restores] {
                                       ++restores;
                                   }};
    // Removed while the screen still shows, otherwise there would be no undo to hold on to.
    ASSERT_TRUE(await(annotations_.removeHighlight(stored.id, removing)));
    ASSERT_TRUE(undo_);

    // Leaving: the offered undo no longer runs, and the next edit is stored but not told.
    showing_ = false;
    // The guard is around the restore: undo_ can still be called, but the counter behind it does
    // not move.
    undo_();
    EXPECT_EQ(restores, 0);
    AnnotationEdit adding = edit(u"add highlight"_s);
    adding.doneText = u"已保存"_s;
    EXPECT_TRUE(await(annotations_.addHighlight(u"a1"_s, editedPassage(u"hl-2"_s), adding)));
    // hl-1 stays removed and hl-2 is stored, so leaving the screen stops the messages and not the
    // write.
    EXPECT_EQ(highlights().size(), 1);

    // Gone: a failure is logged, nothing of the screen is called.
    screen_.reset();
    // Showing again, so the silence below can only come from the missing owner.
    showing_ = true;
    await(database_->execute(u"CREATE TRIGGER refuse_notes BEFORE INSERT ON article_notes "
                             u"BEGIN SELECT RAISE(ABORT, 'refused'); END"_s));
    EXPECT_FALSE(await(annotations_.addArticleNote(u"a1"_s, u"没存上"_s, edit(u"add note"_s))).has_value());
    // Empty for the whole test: the removal had no success text, the added highlight came after
    // leaving, and the failed note came after the screen was gone.
    EXPECT_TRUE(told_.isEmpty());
    EXPECT_EQ(afterFailures_, 0);
    EXPECT_EQ(messages("Screen", "error"), std::vector<std::string>{"add note failed (a1)"});
}

TEST_F(AnnotationEditorTest, AnUpdateOfAHighlightNoLongerStoredFailsOnlyWhenTheScreenHeldIt)
{
    const Highlight stored = await(
        annotationStore_.addHighlight(u"a1"_s, editedPassage(u"hl-1"_s, {editedThought(u"n1"_s, u"一"_s)})));
    // Removed behind the editor's back, so both updates below find nothing to change.
    await(annotationStore_.removeHighlight(stored.id));
    const Highlight changed = stored.copyWith({.color = HighlightColor::Blue});

    AnnotationEdit listed = edit(u"update highlight notes"_s);
    listed.doneText = u"已更新想法"_s;
    // Without goneIsFailure, a highlight that is gone counts as done: the result is true and the
    // success text is shown.
    EXPECT_TRUE(await(annotations_.updateHighlight(changed, listed)));
    EXPECT_EQ(told_, QStringList{u"已更新想法"_s});
    EXPECT_EQ(afterFailures_, 0);

    AnnotationEdit held = edit(u"update highlight"_s);
    held.goneIsFailure = true;
    EXPECT_FALSE(await(annotations_.updateHighlight(changed, held)));
    // No failure text was set on this edit, so the default one is told.
    EXPECT_EQ(told_, (QStringList{u"已更新想法"_s, AnnotationEdit::kSaveFailedText}));
    EXPECT_EQ(afterFailures_, 1);
    // Neither update brings the removed highlight back.
    EXPECT_TRUE(highlights().isEmpty());
}

TEST_F(AnnotationEditorTest, AChangeOfAHighlightStoresWhatTheChangeMakesOfTheStoredOne)
{
    await(
        annotationStore_.addHighlight(u"a1"_s, editedPassage(u"hl-1"_s, {editedThought(u"n1"_s, u"一"_s)})));
    AnnotationEdit clearing = edit(u"clear thoughts"_s);
    clearing.doneText = u"已清除想法"_s;
    // Works on the stored highlight it is handed, not on a copy the screen kept. An empty list
    // given to copyWith() replaces the notes, while the fields not named keep their values.
    const auto clear = [](const Highlight& found) -> std::optional<Highlight> {
        return found.copyWith({.notes = QList<HighlightNote>{}});
    };

    // A highlight that is not there, or a change that declines, is no edit: nothing is told.
    EXPECT_FALSE(await(annotations_.changeHighlight(u"a1"_s, u"hl-none"_s, clear, clearing)).has_value());
    const auto decline = [](const Highlight&) -> std::optional<Highlight> {
        return std::nullopt;
    };
    EXPECT_FALSE(await(annotations_.changeHighlight(u"a1"_s, u"hl-1"_s, decline, clearing)).has_value());
    EXPECT_TRUE(told_.isEmpty());
    ASSERT_EQ(highlights().front().notes.size(), 1);

    const std::optional<Highlight> cleared =
        await(annotations_.changeHighlight(u"a1"_s, u"hl-1"_s, clear, clearing));
    ASSERT_TRUE(cleared.has_value());
    EXPECT_TRUE(cleared->notes.isEmpty());
    EXPECT_TRUE(highlights().front().notes.isEmpty());
    // The same edit was passed three times, yet its text was told once, for the call that stored
    // something.
    EXPECT_EQ(told_, QStringList{u"已清除想法"_s});
}

} // namespace
