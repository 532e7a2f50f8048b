/*
 * Checks how an article becomes something to share: text rules first, then the card's layout, its
 * PNG image, the share sheet and last the way in from the reader screen. Markdown is split into
 * paragraphs, ShareCardLayout arranges these with quotes and notes, and renderShareCardPng paints
 * the result. The sheet passes the finished image or the link text to a ShareService, whose
 * desktop side is played by a test class that records suggested names and answers the save dialog.
 * Sheet tests share one fixture that holds the clock, toast, service and host window, and an open
 * sheet has to be deleted before the next one is opened.
 */
#include "account/src/async/detached_task.h"
#include "account/src/utils/share_service.h"
#include "app/features/reader/options/reader_skin.h"
#include "app/features/reader/reader_chrome.h"
#include "app/features/reader/share/article_share_card.h"
#include "app/features/reader/share/article_share_sheet.h"
#include "app/features/reader/share/reader_share.h"
#include "app/ui/app_toast.h"
#include "app/ui/toggle_switch.h"
#include "tests/app/features/reader/reader_screen_fixture.h"
#include "tests/support/event_loop_gaps.h"
#include "tests/support/fake_clock.h"
#include "tests/support/temp_home.h"
#include "tests/support/wait_for.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QScrollArea>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct ParagraphCase {
    // Also used as the test's name suffix, so it must be unique and made of letters, digits and
    // underscores.
    const char* name;
    QString markdown;
    // Empty when the text holds nothing but blanks: the result is then no paragraph at all, not
    // one empty paragraph.
    QStringList paragraphs;
};

class ShareParagraphs : public testing::TestWithParam<ParagraphCase> {};

TEST_P(ShareParagraphs, AreThePiecesBetweenBlankLinesWithoutTheirLeadingMarks)
{
    EXPECT_EQ(extractShareParagraphs(GetParam().markdown), GetParam().paragraphs);
}

// Marks are stripped only at the very start of a piece: "- a\n- b" becomes "a\n- b", and "**粗**"
// loses its opening stars but keeps the closing ones. An image is dropped when it begins the piece
// and stays when text comes before it. Only "\n\n" separates pieces, so "\r\n\r\n" leaves the text
// whole.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShareParagraphs,
    testing::Values(
        ParagraphCase{"blank", u"  \n\n \n"_s, {}},
        ParagraphCase{"marks", u"## 标题\n\n> 引文\n\n- a\n- b"_s, {u"标题"_s, u"引文"_s, u"a\n- b"_s}},
        ParagraphCase{"inlineMarkdownStays", u"**粗** 与 *斜*\n\n\n\n尾"_s, {u"粗** 与 *斜*"_s, u"尾"_s}},
        ParagraphCase{
            "imageFirstIsDropped", u"![图](a.png)\n\n文字 ![图](b.png)"_s, {u"文字 ![图](b.png)"_s}},
        ParagraphCase{"carriageReturnsDoNotSplit", u"一\r\n\r\n二"_s, {u"一\r\n\r\n二"_s}}),
    [](const testing::TestParamInfo<ParagraphCase>& info) { return std::string(info.param.name); });

TEST(ShareFileName, ReplacesWhatAFileNameCannotHoldAndFitsOneFileName)
{
    // Each forbidden character becomes one underscore and runs are not merged, so "a/b:c?" gives
    // "a_b_c_".
    EXPECT_EQ(shareCardFileName(ShareFormat::full, u"a/b:c?"_s), u"Lumora_全文长图_《a_b_c_》.png"_s);
    EXPECT_EQ(shareCardFileName(ShareFormat::digest, QString()), u"Lumora_精读长卷_《》.png"_s);
    EXPECT_EQ(shareCardFileName(ShareFormat::digest, u"a\tb\nc\\d*e\"f<g>h|i"_s),
              u"Lumora_精读长卷_《a_b_c_d_e_f_g_h_i》.png"_s);

    // Three bytes a character: a title of 200 would make a name of over 600 bytes.
    const QString longTitle = QString(200, QChar(u'读'));
    const QString name = shareCardFileName(ShareFormat::digest, longTitle);
    EXPECT_LE(name.toUtf8().size(), 255);
    // The fixed parts take 30 bytes in UTF-8, which leaves 225 of the 255, or 75 characters of
    // three bytes. The lower bound catches a cut that throws away more of the title than it has
    // to.
    EXPECT_GT(name.toUtf8().size(), 250);
    EXPECT_TRUE(name.startsWith(u"Lumora_精读长卷_《读读"_s));
    // The title is what gets shortened; the closing bracket and the extension must survive, or the
    // file would lose its type.
    EXPECT_TRUE(name.endsWith(u"读》.png"_s));

    // A character outside the basic plane is never cut in half.
    const QString emojiName = shareCardFileName(ShareFormat::full, QString(300, u'a') + u"😀😀"_s);
    EXPECT_LE(emojiName.toUtf8().size(), 255);
    EXPECT_EQ(QString::fromUtf8(emojiName.toUtf8()), emojiName);
}

TEST(ShareLinkText, IsTheTitleInBracketsAndTheUrlOrTheTitleAlone)
{
    Article article;
    article.title = u"慢读"_s;
    article.url = u"https://example.com/a"_s;
    EXPECT_EQ(shareLinkText(article), u"《慢读》\nhttps://example.com/a"_s);
    // Without a URL the line break goes too, so the text does not end in an empty line.
    article.url.clear();
    EXPECT_EQ(shareLinkText(article), u"《慢读》"_s);
}

TEST(ShareCardTheme, FollowsTheReaderSkin)
{
    EXPECT_EQ(shareCardThemeForSkin(ReaderSkin::byId(u"night")), ShareCardTheme::dark);
    EXPECT_EQ(shareCardThemeForSkin(ReaderSkin::byId(u"rice")), ShareCardTheme::sepia);
    EXPECT_EQ(shareCardThemeForSkin(ReaderSkin::byId(u"green")), ShareCardTheme::mint);
    // Gray has no card theme of its own and shares paperWhite with the paper skin.
    EXPECT_EQ(shareCardThemeForSkin(ReaderSkin::byId(u"gray")), ShareCardTheme::paperWhite);
    EXPECT_EQ(shareCardThemeForSkin(ReaderSkin::byId(u"paper")), ShareCardTheme::paperWhite);
}

// The ids are built from the text, so highlights with different quotes and thoughts with different
// texts get different ids without any counter.
Highlight shareHighlight(const QString& quote, const QStringList& thoughts = {})
{
    Highlight highlight;
    highlight.id = u"hl-"_s + quote;
    highlight.quote = quote;
    for (const QString& thought : thoughts)
        highlight.notes.append(HighlightNote{.id = u"note-"_s + thought, .content = thought});
    return highlight;
}

// The digest and notes switches stay at their defaults, and the layout tests count on these being
// a digest with notes included. The seven one-character paragraphs are two more than a digest
// shows.
ArticleShareCard shareCard()
{
    ArticleShareCard card;
    card.article.title = u"慢读的理由"_s;
    card.article.author = u"林间"_s;
    card.article.savedAt = QDateTime(QDate(2026, 3, 5), QTime(9, 0));
    card.markdown = u"一\n\n二\n\n三\n\n四\n\n五\n\n六\n\n七"_s;
    card.articleNotes = {ArticleNote{.id = u"anote-1"_s,
                                     .content = u"读完想到的"_s,
                                     .createdAt = QDateTime(QDate(2026, 3, 6), QTime(21, 5))}};
    return card;
}

TEST(ShareCardLayout, ADigestWithoutHighlightsShowsFiveParagraphsThenTheEllipsis)
{
    ArticleShareCard card = shareCard();
    QStringList texts = ShareCardLayout(card).texts();
    EXPECT_TRUE(texts.contains(u"五"_s));
    EXPECT_FALSE(texts.contains(u"六"_s));
    EXPECT_TRUE(texts.contains(u"· · ·"_s));
    // Either form passes, so the test does not depend on whether the separator is part of the
    // date's own text.
    EXPECT_TRUE(texts.contains(u"2026.03.05"_s) || texts.contains(u"· 2026.03.05"_s));

    // Exactly five paragraphs is the edge: all of them fit, nothing is left out and so no ellipsis
    // may appear.
    card.markdown = u"一\n\n二\n\n三\n\n四\n\n五"_s;
    texts = ShareCardLayout(card).texts();
    EXPECT_TRUE(texts.contains(u"五"_s));
    EXPECT_FALSE(texts.contains(u"· · ·"_s));

    // Back to seven paragraphs, so that the missing ellipsis comes from the full format and not
    // from a short text.
    card.isDigest = false;
    card.markdown = u"一\n\n二\n\n三\n\n四\n\n五\n\n六\n\n七"_s;
    texts = ShareCardLayout(card).texts();
    EXPECT_TRUE(texts.contains(u"七"_s)) << "the full text shows every paragraph";
    EXPECT_FALSE(texts.contains(u"· · ·"_s));
}

TEST(ShareCardLayout, TheDigestShowsQuotesWithTheirThoughtsAndTheNotesOnlyWhenIncluded)
{
    ArticleShareCard card = shareCard();
    // The second thought is only spaces, which lets the same card check quotes, thoughts and the
    // hiding of blank ones.
    card.highlights = {shareHighlight(u"第一句"_s, {u"想法甲"_s, u"   "_s}), shareHighlight(u"第二句"_s)};
    QStringList texts = ShareCardLayout(card).texts();
    EXPECT_TRUE(texts.contains(u"精读划线 (2)"_s));
    // contains() compares whole entries, so the quotation marks must be part of the painted text
    // and not a separate entry.
    EXPECT_TRUE(texts.contains(u"“第一句”"_s));
    EXPECT_TRUE(texts.contains(u"“第二句”"_s));
    EXPECT_TRUE(texts.contains(u"想法甲"_s));
    EXPECT_FALSE(texts.contains(u"   "_s)) << "a blank thought is hidden";
    EXPECT_TRUE(texts.contains(u"读后记 (1)"_s));
    EXPECT_TRUE(texts.contains(u"读完想到的"_s));
    // The note's time, 6 March 21:05, is shown as month-day and hour:minute, without the year that
    // the article's date carries.
    EXPECT_TRUE(texts.contains(u"03-06 21:05"_s));
    EXPECT_FALSE(texts.contains(u"一"_s)) << "a digest with highlights shows no paragraphs";

    // The switch hides the thoughts under the quotes as well as the article notes, while the
    // quotes themselves stay.
    card.includeNotes = false;
    texts = ShareCardLayout(card).texts();
    EXPECT_TRUE(texts.contains(u"“第一句”"_s));
    EXPECT_FALSE(texts.contains(u"想法甲"_s));
    EXPECT_FALSE(texts.contains(u"读后记 (1)"_s));

    card.isDigest = false;
    // Notes are switched on again, so the missing quotes below can only be due to the full format.
    card.includeNotes = true;
    texts = ShareCardLayout(card).texts();
    EXPECT_FALSE(texts.contains(u"“第一句”"_s)) << "the full text never shows the highlights";
    EXPECT_TRUE(texts.contains(u"七"_s));
}

TEST(ShareCardLayout, AnEmptyTitleReadsUntitledAndAnEmptyAuthorAddsNoLine)
{
    // Everything but the saved date stays at its default: no title, author, body, highlights or
    // notes.
    ArticleShareCard card;
    card.article.savedAt = QDateTime(QDate(2026, 1, 2), QTime(8, 0));
    const QStringList texts = ShareCardLayout(card).texts();
    EXPECT_TRUE(texts.contains(u"无标题"_s));
    EXPECT_TRUE(texts.contains(u"Lumora · 存的是文章，读的是自己"_s));
    // Source, date, title, mark and motto: nothing for the author or the body.
    EXPECT_EQ(texts.size(), 5) << texts.join(u" | "_s).toStdString();
}

TEST(ShareCardImage, IsTheWholeCardNineHundredPixelsWideInTheThemesBackground)
{
    for (ShareCardTheme theme : kShareCardThemes) {
        SCOPED_TRACE(shareCardThemeName(theme).toStdString());
        ArticleShareCard card = shareCard();
        card.theme = theme;
        card.isDigest = false;
        const ShareCardLayout layout(card);
        QImage image;
        ASSERT_TRUE(image.loadFromData(renderShareCardPng(card), "PNG"));
        EXPECT_EQ(image.width(), 900);
        // The layout works in logical units and the image has 2.5 pixels for each, so 900 pixels
        // are 360 units. A fractional height is rounded up, for example 100.3 units to 251 pixels,
        // because rounding down would cut the last row.
        EXPECT_EQ(image.height(), qCeil(layout.height() * 2.5));
        // Inside the left margin halfway down: the card's own background.
        EXPECT_EQ(image.pixelColor(25, image.height() / 2).rgb(), shareCardPalette(theme).background.rgb());
        // The rounded corner leaves the outermost pixel clear.
        EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);

        // Painted in bands, the card is the same as painted whole: no seam where bands meet.
        QImage whole(image.size(), QImage::Format_ARGB32_Premultiplied);
        // Lets the painter take the layout's logical coordinates while it fills all device pixels.
        // Without it the card would be painted at its logical size in one corner.
        whole.setDevicePixelRatio(2.5);
        whole.fill(Qt::transparent);
        {
            // The inner scope ends the painter before the image is read for the comparison.
            QPainter painter(&whole);
            layout.paint(painter);
        }
        // QImage equality also compares formats, and the decoded PNG may differ from the
        // premultiplied canvas, so both are brought to RGBA8888 first.
        EXPECT_EQ(image.convertToFormat(QImage::Format_RGBA8888),
                  whole.convertToFormat(QImage::Format_RGBA8888).copy())
            << "bands differ from the whole";
    }
}

// The desktop's save dialog, answered by the test.
class ShareSaveDesktop final : public ShareDesktop {
public:
    // An empty optional is the user cancelling the dialog, and that is the state a new fixture
    // starts in.
    std::optional<QString> answer;
    // One entry for each dialog, so its size also tells how often the sheet asked.
    QStringList suggested;
    // Runs while the dialog counts as open, which lets a test look at the sheet in the middle of a
    // share.
    std::function<void()> whileAsking;
    void copyText(const QString& text) override { QGuiApplication::clipboard()->setText(text); }
    std::optional<QString> chooseSavePath(const QString& name, QWidget*) override
    {
        suggested.append(name);
        if (whileAsking)
            whileAsking();
        return answer;
    }
    void showFolder(const QString&) override {}
};

// The members are declared in the order they depend on each other: the clock before the toast, the
// desktop before the service. Destruction runs the other way, so nothing outlives what it was
// built on.
class ShareSheetTest : public testing::Test {
protected:
    ShareSheetTest()
    {
        host_.resize(800, 900);
        host_.show();
        // Messages from the service are collected here, apart from those the sheet shows through
        // the toast, so a test can tell which of the two spoke.
        share_.setToastHandler([this](const QString& text) { shared_.append(text); });
    }
    ~ShareSheetTest() override
    {
        // The sheet goes first, while the service, toast and host it was given are still alive.
        // The QPointer is null if the sheet is already gone, which rules out a second delete.
        if (sheet_)
            delete sheet_.data();
    }

    ArticleShareInputs inputs(const QString& skin = u"paper"_s)
    {
        ArticleShareInputs inputs;
        inputs.article.id = u"a1"_s;
        // Holds three characters a file name cannot take, so the tests see them replaced in the
        // suggested name but kept in the link text.
        inputs.article.title = u"a/b:c?"_s;
        inputs.article.url = u"https://example.com/a"_s;
        inputs.article.savedAt = QDateTime(QDate(2026, 3, 5), QTime(9, 0));
        inputs.markdown = u"第一段\n\n第二段"_s;
        inputs.highlights = {shareHighlight(u"第一句"_s, {u"想法"_s})};
        // Stores the address of the skin that byId refers to, not a copy of it.
        inputs.skin = &ReaderSkin::byId(skin);
        return inputs;
    }

    // Overwrites the pointer without deleting an earlier sheet, so a test that opens a second one
    // deletes the first itself. Otherwise the old sheet would stay behind where the destructor no
    // longer reaches it.
    ArticleShareSheet& open(ArticleShareInputs in)
    {
        sheet_ = new ArticleShareSheet(host_, std::move(in),
                                       {.share = &share_, .toast = &toast_, .tempDir = home_.path()});
        // Lets the events posted during construction run, so that tests see the sheet in its
        // settled state.
        waitForPostedEvents();
        return *sheet_;
    }

    // Finds a widget by its object name in the current sheet. The result is null when the name or
    // the type does not fit, and the tests use it unchecked, so a renamed widget crashes the test
    // instead of failing an expectation.
    template <typename T = QAbstractButton>
    T* child(const QString& name)
    {
        return sheet_->findChild<T*>(name);
    }

    // An empty string means that no toast is visible; otherwise the text is taken from the
    // accessible name.
    QString toastText() const
    {
        const QWidget* visible = toast_.visibleToast();
        return visible ? visible->accessibleName() : QString();
    }

    TempHome home_;
    FakeClock clock_;
    AppToast toast_{clock_};
    ShareSaveDesktop desktop_;
    ShareService share_{desktop_};
    QStringList shared_;
    QWidget host_;
    QPointer<ArticleShareSheet> sheet_;
};

TEST_F(ShareSheetTest, OpensOnTheSkinsThemeAndKeepsItsChoicesAcrossTheLinkTab)
{
    ArticleShareSheet& gray = open(inputs(u"gray"_s));
    EXPECT_EQ(gray.theme(), ShareCardTheme::paperWhite);
    EXPECT_TRUE(child(u"share_theme_paperWhite"_s)->isChecked());
    delete sheet_.data();

    ArticleShareSheet& sheet = open(inputs(u"night"_s));
    EXPECT_EQ(sheet.theme(), ShareCardTheme::dark);
    EXPECT_TRUE(child(u"share_theme_dark"_s)->isChecked());
    // The theme buttons exclude each other: the dark one being checked means that the paper one is
    // not.
    EXPECT_FALSE(child(u"share_theme_paperWhite"_s)->isChecked());

    // From here on the choices differ from what the night skin and the defaults give, so the
    // checks after the tab changes can tell a kept choice from a reset one.
    QTest::mouseClick(child(u"share_theme_mint"_s), Qt::LeftButton);
    child<ToggleSwitch>(u"shareIncludeNotes"_s)->click();
    EXPECT_EQ(sheet.theme(), ShareCardTheme::mint);
    EXPECT_FALSE(sheet.includeNotes());
    // The card that is actually previewed is checked too, not just the sheet's own state, so a
    // change that fails to reach the view is noticed.
    const ArticleShareCard shown = child<ArticleShareCardView>(u"shareCardView"_s)->card();
    EXPECT_EQ(shown.theme, ShareCardTheme::mint);
    EXPECT_FALSE(shown.includeNotes);

    // Tab 2 is the link. It has no card, so the theme and notes controls and the card preview give
    // way to the link preview and the copy button.
    QTest::mouseClick(child(u"shareFormatTab_2"_s), Qt::LeftButton);
    EXPECT_EQ(sheet.format(), ShareFormat::link);
    EXPECT_FALSE(child<QWidget>(u"shareControlsRow"_s)->isVisible());
    EXPECT_FALSE(child<QScrollArea>(u"shareCardPreview"_s)->isVisible());
    EXPECT_TRUE(child<QWidget>(u"shareLinkPreview"_s)->isVisible());
    EXPECT_TRUE(child(u"shareCopyUrl"_s)->isVisible());
    EXPECT_EQ(child(u"shareMainButton"_s)->text(), u"分享链接"_s);

    // Tab 1 is the full text. The controls come back with the mint theme and the notes still off.
    QTest::mouseClick(child(u"shareFormatTab_1"_s), Qt::LeftButton);
    EXPECT_TRUE(child<QWidget>(u"shareControlsRow"_s)->isVisible());
    EXPECT_FALSE(child(u"shareCopyUrl"_s)->isVisible());
    EXPECT_TRUE(child(u"share_theme_mint"_s)->isChecked());
    EXPECT_FALSE(child<ToggleSwitch>(u"shareIncludeNotes"_s)->isChecked());
    EXPECT_FALSE(child<ArticleShareCardView>(u"shareCardView"_s)->card().isDigest);
    EXPECT_EQ(child(u"shareMainButton"_s)->text(), u"分享全文长图"_s);
}

TEST_F(ShareSheetTest, ACardShareSavesTheWholeCardOnceEvenWhenPressedTwice)
{
    ArticleShareSheet& sheet = open(inputs());
    sheet.setFormat(ShareFormat::full);
    const QString target = home_.path() + u"/saved.png"_s;
    desktop_.answer = target;
    QString labelWhileAsking;
    desktop_.whileAsking = [&] {
        labelWhileAsking = child(u"shareMainButton"_s)->text();
    };

    // Starts the coroutine without waiting for it. The sheet has to be busy as soon as the call
    // returns, because the second press below relies on that state.
    startDetached(sheet.shareCurrent(), u"test"_s);
    EXPECT_TRUE(sheet.busy());
    EXPECT_EQ(child(u"shareMainButton"_s)->text(), ArticleShareSheet::kBusyLabel);
    // A press during a running share must do nothing. A single suggested name below proves that
    // the dialog was not asked for twice.
    startDetached(sheet.shareCurrent(), u"test"_s);
    ASSERT_TRUE(waitFor([&] { return !sheet.busy(); }));

    EXPECT_EQ(desktop_.suggested, QStringList{u"Lumora_全文长图_《a_b_c_》.png"_s});
    // The busy label has to last through the save dialog, not only through the painting.
    EXPECT_EQ(labelWhileAsking, ArticleShareSheet::kBusyLabel);
    QImage saved(target);
    ASSERT_FALSE(saved.isNull());
    EXPECT_EQ(saved.width(), 900);
    // The height is worked out from the layout of the same card, so an image of just the visible
    // part of the preview would fail here.
    EXPECT_EQ(saved.height(), qCeil(ShareCardLayout(sheet.currentCard()).height() * 2.5));
    EXPECT_EQ(child(u"shareMainButton"_s)->text(), u"分享全文长图"_s);
    EXPECT_TRUE(toastText().isEmpty());
}

TEST_F(ShareSheetTest, AFailedOrCancelledShareLeavesTheSheetUsable)
{
    ArticleShareSheet& sheet = open(inputs());
    desktop_.answer = std::nullopt;
    // Runs the event loop until the coroutine is done, so the checks after it need no polling.
    QCoro::waitFor(sheet.shareCurrent());
    EXPECT_EQ(desktop_.suggested.size(), 1);
    EXPECT_TRUE(toastText().isEmpty()) << "a cancelled dialog says nothing";

    // The temporary folder is a file: nothing can be written there.
    QFile blocker(home_.path() + u"/not-a-folder"_s);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The fixture's open() always uses a working temporary folder, so this sheet is replaced by
    // one built by hand.
    delete sheet_.data();
    sheet_ = new ArticleShareSheet(host_, inputs(),
                                   {.share = &share_, .toast = &toast_, .tempDir = blocker.fileName()});
    QCoro::waitFor(sheet_->shareCurrent());
    EXPECT_EQ(toastText(), ArticleShareSheet::kFailedToast);
    // The busy state must end on the failing path as well, or the button would stay locked for
    // good.
    EXPECT_FALSE(sheet_->busy());
    EXPECT_EQ(child(u"shareMainButton"_s)->text(), u"分享精读长卷"_s);
}

TEST_F(ShareSheetTest, TheLinkGoesToTheClipboardAndCopyingNeedsAUrl)
{
    ArticleShareSheet& sheet = open(inputs());
    sheet.setFormat(ShareFormat::link);
    QCoro::waitFor(sheet.shareCurrent());
    // The link text keeps the title as it is; slashes and colons are replaced only in file names.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"《a/b:c?》\nhttps://example.com/a"_s);
    // This toast comes from the service and lands in the list, whereas the one for copying the URL
    // is the sheet's own and is read through toastText().
    EXPECT_EQ(shared_, QStringList{ShareService::kCopiedToast});

    QTest::mouseClick(child(u"shareCopyUrl"_s), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"https://example.com/a"_s);
    EXPECT_EQ(toastText(), ArticleShareSheet::kUrlCopiedToast);

    delete sheet_.data();
    ArticleShareInputs bare = inputs();
    bare.article.url.clear();
    ArticleShareSheet& without = open(std::move(bare));
    without.setFormat(ShareFormat::link);
    // A known value on the clipboard makes it visible whether the click below wrote anything.
    QGuiApplication::clipboard()->setText(u"before"_s);
    clock_.advance(std::chrono::seconds(5)); // the last toast has gone
    QTest::mouseClick(child(u"shareCopyUrl"_s), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"before"_s);
    EXPECT_TRUE(toastText().isEmpty());
    // Without a URL only the copy button has nothing to do; sharing still works and gives the
    // title alone.
    QCoro::waitFor(without.shareCurrent());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"《a/b:c?》"_s);
}

TEST_F(ShareSheetTest, AVeryTallCardIsMadeWithoutStallingTheWindow)
{
    ArticleShareInputs tall = inputs();
    tall.highlights.clear();
    // The number goes into both texts, so every quote and thought is distinct and gets its own id.
    // The sentence is long enough to wrap, which adds to the height.
    for (int i = 0; i < 300; ++i)
        tall.highlights.append(shareHighlight(
            u"第 %1 句，一段足够长的划线，好让卡片折成好几行再往下排。"_s.arg(i), {u"想法 %1"_s.arg(i)}));
    ArticleShareSheet& sheet = open(std::move(tall));
    desktop_.answer = home_.path() + u"/tall.png"_s;

    // Has to start before the share, so that any blocking at its beginning is measured too.
    EventLoopGaps gaps;
    startDetached(sheet.shareCurrent(), u"test"_s);
    // The generous limit is for the whole job on a slow machine; whether the window stalls is
    // judged by the longest gap alone.
    ASSERT_TRUE(waitFor([&] { return !sheet.busy(); }, std::chrono::seconds(60)));
    gaps.stop();
    // Read from the header only: the whole image is larger than Qt decodes by default.
    const QSize saved = QImageReader(*desktop_.answer).size();
    EXPECT_EQ(saved.width(), 900);
    // More than 20000 pixels is over 8000 logical units, which makes sure that the timing was
    // taken on a really tall card.
    EXPECT_GT(saved.height(), 20000);
    EXPECT_LT(gaps.longestMs(), 200) << "the card is painted and encoded on the thread pool";
}

class ReaderShareTest : public ReaderScreenTest {};

TEST_F(ReaderShareTest, TheCapsuleOpensTheSheetWithTheBodyHighlightsAndArticleNotes)
{
    const Article article = saveArticle();
    // Stored before the screen opens, so the note can reach the sheet only by being read from the
    // store.
    await(annotationStore_.addArticleNote(article.id, u"读后记一则"_s));
    ReaderScreenServices withShare = services();
    // Puts the share sheet into the screen's slots. It must happen before the services are moved
    // into the screen, since they are not to be used afterwards.
    fillReaderShareSlots(*withShare.sheets);
    withShare.tempDir = home_.path();
    auto screen = std::make_unique<ReaderScreen>(pushed(article), std::move(withShare));
    screen->resize(900, 680);
    screen->show();
    load(*screen);

    ReaderInspirationCapsule* capsule = screen->layers().capsule;
    ASSERT_TRUE(waitFor([&] { return capsule->isVisible(); }));
    // The capsule is one widget with several segments, so the click needs the centre of the share
    // segment; the middle of the capsule might hit another.
    QTest::mouseClick(capsule, Qt::LeftButton, {},
                      capsule->segmentRect(ReaderInspirationCapsule::Segment::share).center().toPoint());
    ArticleShareSheet* sheet = nullptr;
    // The sheet may appear some time after the click, so the search is repeated, and the
    // assignment inside the condition keeps the sheet that was found.
    ASSERT_TRUE(waitFor([&] { return (sheet = screen->findChild<ArticleShareSheet*>()) != nullptr; }));
    const ArticleShareCard card = sheet->currentCard();
    EXPECT_EQ(card.article.id, article.id);
    // Looks for a sentence of the saved article, to show that the loaded body reaches the card and
    // not just the title.
    EXPECT_TRUE(card.markdown.contains(u"第一段，讲为什么要慢一点读。"_s));
    ASSERT_EQ(card.articleNotes.size(), 1);
    EXPECT_EQ(card.articleNotes.first().content, u"读后记一则"_s);
    EXPECT_EQ(sheet->theme(), ShareCardTheme::paperWhite);
    sheet->close();
}

} // namespace
