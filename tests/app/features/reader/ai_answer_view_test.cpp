// The answer view: Markdown rendered the reader's safe way, nothing loaded, links not followed,
// and a growing answer rendered at most once per frame.

#include "app/features/reader/ai/ai_answer_view.h"
#include "tests/support/qt_printers.h"
#include "tests/support/temp_home.h"
#include "tests/support/wait_for.h"

#include <QImage>
#include <QTextDocument>
#include <QUrl>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Two tests drive an AiAnswerView on its own, with no reader around it. The first queues many
// growing texts and checks that a single render shows the last of them; the second renders
// Markdown mixed with raw HTML and reads back the HTML, the image lookups and the interaction
// flags. Text reaches the document only through a render, so both wait for one or call renderNow()
// before they read it.
AiAnswerView::Look plainLook()
{
    return {.text = Qt::black, .secondary = Qt::gray, .codeBackground = Qt::lightGray, .accent = Qt::blue};
}

} // namespace

TEST(AiAnswerViewTest, AGrowingAnswerIsRenderedOncePerFrameWithItsLatestText)
{
    AiAnswerView view(plainLook());
    view.resize(400, 100);
    view.show();
    QString grown;
    for (int i = 0; i < 200; ++i) {
        grown += u"字"_s;
        view.setMarkdown(grown);
    }
    // The loop above never returns to the event loop, so no frame has passed and all 200 texts are
    // still pending.
    EXPECT_EQ(view.renderCount(), 0);
    ASSERT_TRUE(waitFor([&] { return view.renderCount() > 0; }));
    EXPECT_EQ(view.renderCount(), 1);
    EXPECT_EQ(view.toPlainText().trimmed(), grown);
    // Taller text makes a taller view.
    const int oneLine = view.height();
    view.setMarkdown(grown + u"\n\n第二段\n\n第三段"_s);
    // Renders within the call, so the new height can be compared without waiting for a frame.
    view.renderNow();
    EXPECT_GT(view.height(), oneLine);
}

TEST(AiAnswerViewTest, RawHtmlAndUnsafeLinksAreDroppedAndNothingIsLoaded)
{
    TempHome home;
    const QString picture = home.path() + u"/photo.png"_s;
    // A real 64 x 48 file, so a loader that did read it would return a size other than the 1 x 1
    // expected below.
    QImage big(64, 48, QImage::Format_ARGB32);
    big.fill(Qt::red);
    ASSERT_TRUE(big.save(picture));

    AiAnswerView view(plainLook());
    view.setMarkdown(
        u"**要点**\n\n<script>alert(1)</script><img src=\"%1\">\n\n[坏链接](javascript:alert(1)) "
        u"[好链接](https://example.com) ![图](photo.png)"_s.arg(picture));
    view.renderNow();
    const QString html = view.toHtml();
    EXPECT_FALSE(html.contains(u"<script"_s, Qt::CaseInsensitive));
    EXPECT_FALSE(html.contains(u"javascript:"_s, Qt::CaseInsensitive));
    EXPECT_FALSE(html.contains(picture));
    EXPECT_TRUE(view.toPlainText().contains(u"坏链接"_s));

    // Every resource is an empty image: no file is read, nothing is fetched.
    view.document()->setBaseUrl(QUrl::fromLocalFile(home.path() + u"/"_s));
    const QVariant local =
        view.document()->resource(QTextDocument::ImageResource, QUrl::fromLocalFile(picture));
    const QVariant relative = view.document()->resource(QTextDocument::ImageResource, QUrl(u"photo.png"_s));
    const QVariant remote =
        view.document()->resource(QTextDocument::ImageResource, QUrl(u"https://example.com/a.png"_s));
    for (const QVariant& loaded : {local, relative, remote})
        EXPECT_EQ(loaded.value<QImage>().size(), QSize(1, 1));

    // Selectable, never followed.
    EXPECT_TRUE(view.isReadOnly());
    EXPECT_TRUE(view.textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_FALSE(view.textInteractionFlags() & Qt::LinksAccessibleByMouse);
}
