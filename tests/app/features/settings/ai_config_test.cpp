#include "app/features/ai/ai_config.h"
#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(AiConfigTest, TheMaskedKeyShowsAtMostTheLastFourCharacters)
{
    const QList<std::pair<QString, QString>> cases = {
        {u""_s, u"未配置"_s},     {u"   "_s, u"未配置"_s},    {u"abc"_s, u"****"_s},
        {u" abcd "_s, u"****"_s}, {u"abcde"_s, u"...bcde"_s}, {u"sk-1234567890"_s, u"...7890"_s},
    };
    for (const auto& [key, masked] : cases)
        EXPECT_EQ((AiConfig{key, {}, {}, AiProtocol::openaiCompatible}.maskedKey()), masked)
            << key.toStdString();
}

TEST(AiConfigTest, ProtocolsCarryTheirWireNamesAndLabels)
{
    for (const AiProtocol protocol : {AiProtocol::openaiCompatible, AiProtocol::anthropic})
        EXPECT_EQ(aiProtocolFromWire(aiProtocolWire(protocol)), protocol);
    EXPECT_EQ(aiProtocolWire(AiProtocol::openaiCompatible), u"openai"_s);
    EXPECT_EQ(aiProtocolLabel(AiProtocol::anthropic), u"Anthropic 兼容"_s);
    EXPECT_EQ(AiConfig::defaultBaseUrlFor(AiProtocol::anthropic), u"https://api.anthropic.com"_s);
}
