/*
 * Checks how text captured from a web page is accepted and which navigations a page view may make.
 * Small builders make a valid result object and copies with one key changed, which are turned into
 * compact JSON text and passed to the decoder. A second group of tests drives the script loader
 * through a fake reader that records each name and can fail on demand, then once with the real
 * bundled scripts. The last test is a table of addresses, navigation types and frames with the
 * decision expected for each.
 */
#include "app/features/reader/original/capture_extractor.h"
#include "app/features/reader/original/original_web_page.h"
#include "tests/support/task_runner.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

QString repeated(const QString& piece, int times)
{
    QString text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

// 50 characters that are not white space, with white space of every kind between them.
const QString kFiftyVisible =
    u"  "_s + repeated(u"字"_s, 25) + u"\n\t\u3000 "_s + repeated(u"a"_s, 25) + u"\r\n"_s;
// 24 + 25 = 49 visible characters, one short of the limit. The string is 98 characters long with
// its white space, so a check on plain length would wrongly accept it.
const QString kFortyNineVisible = repeated(u"字 "_s, 24) + repeated(u"a\n"_s, 25);

struct DecodeCase {
    const char* name;
    QVariant raw;
    bool decoded;
};

// The decoder takes a QVariant, so the JSON goes in as a string, not as a ready-made map.
QVariant resultText(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// The base for the decode cases: each case changes one key, so a wrong result points at that key.
// The spaces around the date are deliberate, as a later test expects them back untouched.
QJsonObject validObject()
{
    return {{u"ok"_s, true},
            {u"title"_s, u"慢读的理由"_s},
            {u"markdown"_s, kFiftyVisible},
            {u"author"_s, u"林间"_s},
            {u"published"_s, u" 2024-03-05 "_s}};
}

// Takes the object by value, so the caller's copy stays as it was and calls can be nested. An
// existing key has its value replaced.
QJsonObject with(QJsonObject object, const QString& key, const QJsonValue& value)
{
    object.insert(key, value);
    return object;
}

QJsonObject without(QJsonObject object, const QString& key)
{
    object.remove(key);
    return object;
}

} // namespace

TEST(CaptureExtractorTest, ATitleAndFiftyVisibleCharactersMakeAValidBody)
{
    EXPECT_TRUE(CaptureExtractor::looksValid(kFiftyVisible, u"题"_s));
    EXPECT_FALSE(CaptureExtractor::looksValid(kFortyNineVisible, u"题"_s));
    EXPECT_FALSE(CaptureExtractor::looksValid(kFiftyVisible, QString()));
    // 160 characters, none of them visible: length alone does not make a body.
    EXPECT_FALSE(CaptureExtractor::looksValid(repeated(u" \n"_s, 80), u"题"_s));
}

TEST(CaptureExtractorTest, OnlyAnObjectWithOkTrueAndAValidBodyDecodes)
{
    // QJsonDocument writes only an object or array at the top level, so the text is first stored
    // under a key. Cutting after the first colon and dropping the closing brace leaves just the
    // quoted, escaped string.
    const QString quoted =
        QString::fromUtf8(QJsonDocument(QJsonObject{{u"v"_s, resultText(validObject()).toString()}})
                              .toJson(QJsonDocument::Compact));
    // The page's text wrapped once more in quotes, as some web views hand it over.
    const QString wrapped = quoted.mid(quoted.indexOf(u':') + 1).chopped(1);
    // The flag must be the JSON boolean true; the text "true" and the number 1 are both refused.
    const DecodeCase cases[] = {
        {"valid", resultText(validObject()), true},
        {"wrapped in quotes once more", wrapped, true},
        {"ok as the text true", resultText(with(validObject(), u"ok"_s, u"true"_s)), false},
        {"ok false", resultText(with(validObject(), u"ok"_s, false)), false},
        {"ok missing", resultText(without(validObject(), u"ok"_s)), false},
        {"ok as 1", resultText(with(validObject(), u"ok"_s, 1)), false},
        {"empty title", resultText(with(validObject(), u"title"_s, u""_s)), false},
        {"title null", resultText(with(validObject(), u"title"_s, QJsonValue::Null)), false},
        {"49 visible characters", resultText(with(validObject(), u"markdown"_s, kFortyNineVisible)), false},
        {"markdown missing", resultText(without(validObject(), u"markdown"_s)), false},
        {"an array", u"[1,2]"_s, false},
        {"not JSON", u"{ok: true"_s, false},
        {"nothing", QVariant(), false},
        {"a plain text", u"hello"_s, false},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decodeCaptureResult(c.raw).has_value(), c.decoded);
    }
}

TEST(CaptureExtractorTest, FieldsAreTakenAsText)
{
    // Null becomes an empty string, and a number becomes its plain digits, with no exponent or
    // decimals.
    const QJsonObject object =
        with(with(validObject(), u"author"_s, QJsonValue::Null), u"published"_s, QJsonValue(20240305));
    const std::optional<CaptureResult> result = decodeCaptureResult(resultText(object));
    // Stops the test here if decoding failed, since the lines below dereference the optional.
    ASSERT_TRUE(result);
    EXPECT_EQ(result->title, u"慢读的理由"_s);
    EXPECT_EQ(result->markdown, kFiftyVisible);
    EXPECT_EQ(result->author, QString());
    EXPECT_EQ(result->published, u"20240305"_s);

    const std::optional<CaptureResult> untouched = decodeCaptureResult(resultText(validObject()));
    ASSERT_TRUE(untouched);
    EXPECT_EQ(untouched->author, u"林间"_s);
    EXPECT_EQ(untouched->published, u" 2024-03-05 "_s);
}

TEST(CaptureExtractorTest, TheScriptsAreJoinedInOrderOnceAndAFailedLoadIsTriedAgain)
{
    QStringList reads;
    bool failing = true;
    // The reader captures both locals by reference, so they are declared before the extractor and
    // outlive it.
    CaptureExtractor extractor([&](const QString& name) -> QString {
        reads << name;
        if (failing && name.endsWith(u"turndown.browser.js"_s))
            throw std::runtime_error("unreadable");
        return u"/*"_s + name.section(u'/', -1) + u"*/"_s;
    });
    // The second script fails, so the first has already been read when the error reaches the
    // caller.
    EXPECT_THROW(runTask(extractor.combinedScript()), std::runtime_error);

    failing = false;
    reads.clear();
    const QString script = runTask(extractor.combinedScript());
    // The newline ends a trailing line comment and the semicolon ends an open statement, so one
    // script cannot run into the next.
    EXPECT_EQ(script, u"/*defuddle.browser.js*/\n;/*turndown.browser.js*/\n;/*capture_glue.js*/"_s);
    // All names are read again from the first; nothing is kept from the failed attempt.
    EXPECT_EQ(reads, CaptureExtractor::assetNames());

    reads.clear();
    EXPECT_EQ(runTask(extractor.combinedScript()), script);
    // The second call is answered from the kept text, without touching the reader.
    EXPECT_TRUE(reads.isEmpty());
}

TEST(CaptureExtractorTest, TheBundledScriptsDefineTheExtractFunction)
{
    // With no reader given, the real scripts are loaded. Only their text is searched; nothing is
    // run.
    CaptureExtractor extractor;
    const QString script = runTask(extractor.combinedScript());
    EXPECT_TRUE(script.contains(u"Defuddle"_s));
    EXPECT_TRUE(script.contains(u"TurndownService"_s));
    EXPECT_TRUE(script.contains(u"function __captureExtract(limits)"_s));
}

TEST(OriginalNavigationTest, OnlyWebPagesLoadAndOnlyClickedMailAndPhoneLinksGoToTheSystem)
{
    using O = OriginalNavigation;
    using P = QWebEnginePage;
    struct Case {
        const char* url;
        P::NavigationType type;
        bool mainFrame;
        O expected;
    };
    // A mail link is handed over only when clicked in the main frame; a redirect or a sub-frame
    // cannot open another program. Sub-frames may also load about: and data: addresses, but never
    // file:. The upper-case address loads because QUrl lower-cases the scheme.
    const Case cases[] = {
        {"https://example.com/a", P::NavigationTypeLinkClicked, true, O::load},
        {"http://example.com/a", P::NavigationTypeRedirect, true, O::load},
        {"HTTPS://EXAMPLE.COM/a", P::NavigationTypeTyped, true, O::load},
        {"mailto:someone@example.com", P::NavigationTypeLinkClicked, true, O::handToSystem},
        {"tel:+8610000000", P::NavigationTypeLinkClicked, true, O::handToSystem},
        {"mailto:someone@example.com", P::NavigationTypeRedirect, true, O::refuse},
        {"mailto:someone@example.com", P::NavigationTypeOther, true, O::refuse},
        {"file:///etc/passwd", P::NavigationTypeLinkClicked, true, O::refuse},
        {"lumora://add?url=https://example.com", P::NavigationTypeLinkClicked, true, O::refuse},
        {"weixin://dl/business", P::NavigationTypeLinkClicked, true, O::refuse},
        {"javascript:alert(1)", P::NavigationTypeLinkClicked, true, O::refuse},
        {"about:blank", P::NavigationTypeOther, false, O::load},
        {"data:text/html,hi", P::NavigationTypeOther, false, O::load},
        {"file:///etc/passwd", P::NavigationTypeOther, false, O::refuse},
        {"mailto:someone@example.com", P::NavigationTypeLinkClicked, false, O::refuse},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(decideOriginalNavigation(QUrl(QString::fromUtf8(c.url)), c.type, c.mainFrame), c.expected);
    }
}
