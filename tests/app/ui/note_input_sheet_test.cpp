// The note input sheet over a plain window: the count and the enabled state follow the text, the
// text comes back as typed, and the quote strip folds only a quote longer than 2 lines.

#include "app/core/theme/app_theme.h"
#include "app/ui/note_input_sheet.h"
#include "tests/support/wait_for.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Shows one sheet at a time over window_. open() starts the collect() coroutine, the test works
// the sheet, and collect() stores the outcome in answer_ and then raises answered_, which the
// tests wait for.
class NoteInputSheetTest : public ::testing::Test {
protected:
    NoteInputSheetTest()
    {
        window_.resize(600, 700);
        window_.show();
    }

    // A sheet still open answers before the fixture it writes to goes.
    ~NoteInputSheetTest() override
    {
        for (NoteInputSheet* sheet : window_.findChildren<NoteInputSheet*>())
            sheet->close();
        // task_ is null if no sheet was opened. Otherwise collect() has to finish here, because it
        // writes to members of this fixture.
        waitFor([&] { return !task_ || answered_; });
        // Events posted by the close are handled while the window and the other members still
        // exist.
        waitForPostedEvents();
    }

    // Fields not named here, such as confirmLabel, keep their own defaults, which is how the first
    // test sees the standard button text.
    NoteInputRequest request(const QString& quote = u"慢一点读"_s, const QString& initial = QString())
    {
        return {.quote = quote,
                .accent = QColor::fromRgba(0xFFC33E2B),
                .background = Qt::white,
                .ink = QColor::fromRgba(0xFF171717),
                .initialText = initial};
    }

    // Opens the sheet; the answer lands in `answer_`.
    NoteInputSheet* open(NoteInputRequest request)
    {
        // Lowered before the new task starts, or the answer of an earlier sheet would satisfy the
        // next wait at once.
        answered_ = false;
        // A QCoro task runs at once up to its first suspension, so the sheet can be looked up
        // right after this call.
        task_ = std::make_unique<QCoro::Task<>>(collect(std::move(request)));
        // An earlier sheet still among the window's children could be found instead, so tests that
        // open several let posted events run after each close.
        auto* sheet = window_.findChild<NoteInputSheet*>();
        if (sheet)
            waitForPostedEvents();
        return sheet;
    }

    // The request is taken by value so that it lives in the coroutine's frame and not in a caller
    // that has already returned.
    QCoro::Task<> collect(NoteInputRequest request)
    {
        QCoro::Task<std::optional<QString>> showing = showNoteInputSheet(&window_, std::move(request));
        const std::optional<QString> answer = co_await std::move(showing);
        answer_ = answer;
        // Raised last, so whoever sees it true finds answer_ already filled.
        answered_ = true;
    }

    QWidget window_;
    // answer_ and answered_ are declared after the task and destroyed before it, so the task must
    // have finished with them by then.
    std::unique_ptr<QCoro::Task<>> task_;
    std::optional<QString> answer_;
    // answer_ alone cannot tell a sheet still open from one closed without text, as both leave it
    // nullopt.
    bool answered_ = false;
};

} // namespace

TEST_F(NoteInputSheetTest, CountAndConfirmFollowTheTextAndTheTextComesBackAsTyped)
{
    NoteInputSheet* sheet = open(request());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->confirmButton()->text(), u"发布"_s);
    EXPECT_EQ(sheet->field()->placeholderText(), u"这一刻的想法..."_s);
    EXPECT_TRUE(sheet->field()->hasFocus());

    // The counts are QString lengths. In the second case two spaces, a break, a space and a break
    // make 5; the emoji is a surrogate pair, so with its space it makes 3; the last case is 2 + 2
    // + 1 + 3 + 2 = 10.
    struct Case {
        QString text;
        QString count;
        bool enabled;
    };
    // UTF-16 units, spaces and line breaks included; blank text keeps the button off.
    const Case cases[] = {{u""_s, u"0 字"_s, false},
                          {u"  \n \n"_s, u"5 字"_s, false},
                          {u"好"_s, u"1 字"_s, true},
                          {u"😀 "_s, u"3 字"_s, true},
                          {u"  要点\n第二行  "_s, u"10 字"_s, true}};
    for (const Case& entry : cases) {
        sheet->field()->setPlainText(entry.text);
        // Read straight after setPlainText() with no event loop in between, so the count and the
        // button must update within the text change itself.
        EXPECT_EQ(sheet->countText(), entry.count) << entry.text.toStdString();
        EXPECT_EQ(sheet->confirmButton()->isEnabled(), entry.enabled) << entry.text.toStdString();
    }
    // A disabled button answers nothing.
    sheet->field()->clear();
    QTest::mouseClick(sheet->confirmButton(), Qt::LeftButton);
    EXPECT_FALSE(answered_);

    sheet->field()->setPlainText(u"  要点\n第二行  "_s);
    QTest::mouseClick(sheet->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return answered_; }));
    // Blankness decides only whether the button is on. The outer spaces must survive into the
    // answer untrimmed.
    EXPECT_EQ(answer_, u"  要点\n第二行  "_s);
}

TEST_F(NoteInputSheetTest, EnterStartsALineAndCtrlEnterPublishes)
{
    NoteInputSheet* sheet = open(request());
    ASSERT_NE(sheet, nullptr);
    // Nothing to publish yet: the keys do nothing.
    QTest::keyClick(sheet->field(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_FALSE(answered_);
    sheet->field()->insertPlainText(u"第一行"_s);
    // Return without Ctrl supplies the line break between the two insertions, which the answer
    // below must contain.
    QTest::keyClick(sheet->field(), Qt::Key_Return);
    sheet->field()->insertPlainText(u"第二行"_s);
    EXPECT_FALSE(answered_);
    // The keypad's Enter too.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier);
    // Qt reports the keypad key as Key_Enter and the main one as Key_Return, so a sheet that
    // checks for just one of them would fail here.
    QApplication::sendEvent(sheet->field(), &press);
    ASSERT_TRUE(waitFor([&] { return answered_; }));
    EXPECT_EQ(answer_, u"第一行\n第二行"_s);
}

// Checks the field in two ways: its contents rectangle must fill the whole widget, and a picture
// of it must have no accent-like pixels along the top and bottom edges.
TEST_F(NoteInputSheetTest, TheFocusedFieldDrawsNoBorderUnderTheAppsStyleSheet)
{
    // The app's sheet gives text fields a border that turns accent on focus.
    const AppTheme theme = AppTheme::light(PaperTheme::pureWhite);
    // Style sheet, palette and font belong to the whole application, so they are read before the
    // theme is applied and put back at the end.
    const QString sheetBefore = qApp->styleSheet();
    const QPalette paletteBefore = QApplication::palette();
    const QFont fontBefore = QApplication::font();
    theme.applyTo(*qApp);
    NoteInputSheet* sheet = open(request(QString()));
    ASSERT_NE(sheet, nullptr);
    QPlainTextEdit* field = sheet->field();
    ASSERT_TRUE(waitFor([field] { return field->hasFocus(); }));
    waitForPostedEvents();

    EXPECT_EQ(field->contentsRect(), field->rect()) << "no border or padding around the text";
    const QImage shot = field->grab().toImage();
    const QColor accent = theme.roles().accent;
    int accentPixels = 0;
    for (int x = 0; x < shot.width(); ++x) {
        // Samples the two outermost rows at top and bottom: for a field 100 px high these are 0,
        // 1, 98 and 99. A pixel counts as accent only if all three channels are within 40 of it.
        for (const int y : {0, 1, shot.height() - 2, shot.height() - 1}) {
            const QColor pixel = shot.pixelColor(x, y);
            if (qAbs(pixel.red() - accent.red()) < 40 && qAbs(pixel.green() - accent.green()) < 40 &&
                qAbs(pixel.blue() - accent.blue()) < 40)
                ++accentPixels;
        }
    }
    EXPECT_EQ(accentPixels, 0) << "the focused field's edge is drawn in the accent";
    qApp->setStyleSheet(sheetBefore);
    QApplication::setPalette(paletteBefore);
    QApplication::setFont(fontBefore);
}

TEST_F(NoteInputSheetTest, InitialTextStartsTheFieldAndReturnsUnchanged)
{
    NoteInputRequest asked = request(u"慢一点读"_s, u" 旧的想法 "_s);
    asked.confirmLabel = u"保存"_s;
    NoteInputSheet* sheet = open(asked);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->field()->toPlainText(), u" 旧的想法 "_s);
    // Four characters and the two outer spaces make 6, so the initial text is counted just like
    // typed text.
    EXPECT_EQ(sheet->countText(), u"6 字"_s);
    EXPECT_TRUE(sheet->confirmButton()->isEnabled());
    EXPECT_EQ(sheet->confirmButton()->text(), u"保存"_s);
    QTest::mouseClick(sheet->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return answered_; }));
    EXPECT_EQ(answer_, u" 旧的想法 "_s);
}

TEST_F(NoteInputSheetTest, ClosingAnyOtherWayGivesNothingEvenAfterTyping)
{
    // The first pass clicks the sheet outside its panel, the second presses Escape in the field.
    for (const bool byEscape : {false, true}) {
        NoteInputSheet* sheet = open(request());
        ASSERT_NE(sheet, nullptr);
        QTest::keyClicks(sheet->field(), u"half"_s);
        EXPECT_EQ(sheet->countText(), u"4 字"_s);
        if (byEscape)
            QTest::keyClick(sheet->field(), Qt::Key_Escape);
        else
            QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(10, 10)); // above the panel
        ASSERT_TRUE(waitFor([&] { return answered_; })) << byEscape;
        // Must be nullopt and not the typed text: leaving the sheet drops what was written.
        EXPECT_EQ(answer_, std::nullopt) << byEscape;
        waitForPostedEvents();
    }
}

TEST_F(NoteInputSheetTest, QuoteStripFoldsOnlyALongQuote)
{
    // Blank: no strip at all.
    NoteInputSheet* sheet = open(request(u"  "_s));
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->quoteStrip(), nullptr);
    sheet->close();
    // The old task has to be done before the next open() replaces it in task_.
    ASSERT_TRUE(waitFor([&] { return answered_; }));
    waitForPostedEvents();

    // One line: whole, no arrow, a tap changes nothing.
    sheet = open(request(u"《慢读的理由》"_s));
    ASSERT_NE(sheet->quoteStrip(), nullptr);
    EXPECT_FALSE(sheet->quoteFolds());
    // The arrow exists for a short quote as well and is merely hidden, so the check asks for its
    // visibility and not for a null pointer.
    EXPECT_FALSE(sheet->quoteStrip()->findChild<QWidget*>(u"noteInputQuoteArrow"_s)->isVisible());
    QTest::mouseClick(sheet->quoteStrip(), Qt::LeftButton);
    EXPECT_FALSE(sheet->quoteExpanded());
    sheet->close();
    ASSERT_TRUE(waitFor([&] { return answered_; }));
    waitForPostedEvents();

    // Three lines: 2 shown with an arrow; a tap unfolds, another folds again.
    sheet = open(request(u"第一行\n第二行\n第三行"_s));
    EXPECT_TRUE(sheet->quoteFolds());
    QWidget* arrow = sheet->quoteStrip()->findChild<QWidget*>(u"noteInputQuoteArrow"_s);
    EXPECT_TRUE(arrow->isVisible());
    // quoteLines() gives the lines on show, not the whole quote: 2 while folded, all 3 once
    // unfolded.
    EXPECT_EQ(sheet->quoteLines().size(), 2);
    QTest::mouseClick(sheet->quoteStrip(), Qt::LeftButton);
    EXPECT_TRUE(sheet->quoteExpanded());
    EXPECT_EQ(sheet->quoteLines(), QStringList({u"第一行"_s, u"第二行"_s, u"第三行"_s}));
    QTest::mouseClick(sheet->quoteStrip(), Qt::LeftButton);
    EXPECT_FALSE(sheet->quoteExpanded());
    // This last sheet stays open, and the fixture's destructor closes it and waits for its answer.
    EXPECT_EQ(sheet->quoteLines().size(), 2);
}
