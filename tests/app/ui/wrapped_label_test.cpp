#include "app/ui/wrapped_label.h"

#include <QFont>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The remembered heights must follow every change that moves the text: a new text, a new font or
// new margins. A plain QLabel with the same settings gives the expected height.
TEST(WrappedLabelTest, HeightFollowsTextFontAndMarginsAtEveryWidth)
{
    const QString shortText = u"慢一点读。"_s;
    const QString longText = u"慢一点读，才能读出字里行间的意思，也才能留下自己的想法。"_s.repeated(6);
    WrappedLabel label(shortText);
    QLabel plain(shortText);
    plain.setWordWrap(true);
    const auto expectSameHeights = [&](const char* step) {
        for (const int width : {80, 200, 480}) {
            EXPECT_EQ(label.heightForWidth(width), plain.heightForWidth(width)) << step << " at " << width;
            // Asked again, the remembered answer is the same.
            EXPECT_EQ(label.heightForWidth(width), plain.heightForWidth(width)) << step << " at " << width;
        }
    };
    expectSameHeights("short text");

    label.setText(longText);
    plain.setText(longText);
    expectSameHeights("long text");
    ASSERT_GT(label.heightForWidth(200), label.heightForWidth(480));

    QFont larger = label.font();
    larger.setPixelSize(28);
    label.setFont(larger);
    plain.setFont(larger);
    expectSameHeights("larger font");

    label.setContentsMargins(0, 12, 0, 12);
    plain.setContentsMargins(0, 12, 0, 12);
    expectSameHeights("margins");

    label.setText(shortText);
    plain.setText(shortText);
    expectSameHeights("short text again");
}

} // namespace
