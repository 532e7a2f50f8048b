/*
 * Builds the two Chinese system prompts, each from a fixed list of instructions joined by line
 * breaks, with the trimmed article title worked in. A blank title switches to wording that names
 * no article, so empty title brackets never appear. The suggestion markers asked for here are the
 * ones AiService::parseSuggestions looks for, so both must change together.
 */
#include "app/features/ai/ai_prompts.h"

#include <QStringList>

using namespace Qt::StringLiterals;

QString AiPrompts::buildExplainSystemPrompt(const QString& articleTitle)
{
    const QString title = articleTitle.trimmed();
    const QString opening =
        title.isEmpty() ? u"当前读者正在精读一篇文章。"_s : u"当前读者正在精读文章《"_s + title + u"》。"_s;
    const QStringList instructions{
        u"你是一个博学、严谨且克制的精读伴读助手。请对读者选中的文本或追问进行解答："_s,
        u"- 若为专业术语/概念：输出【核心定义】（通俗易懂），并结合本文语境说明作者在此处的意图；"_s,
        u"- 若为长难句/晦涩论述：输出【核心主旨】，剖析其背后的论证逻辑或前置假设；"_s,
        u"- 若为读者追问：结合上下文直接回答核心，不偏离文章主题；"_s,
        u"- 语言风格素雅克制，分段清晰，篇幅尽量控制在 180 字以内，切勿出现任何寒暄、打招呼或多余客套；"_s,
        u"- 每次回答末尾，可另起一行以 <<<SUGGESTIONS>>>追问1|追问2<<<END>>> 输出 1~2 "
        u"个深度延伸思考追问（每个限14字内，紧扣选文）。无合适问题可不输出。"_s,
    };
    return opening + instructions.join(u'\n');
}

QString AiPrompts::buildOutlineSystemPrompt(const QString& articleTitle)
{
    const QString title = articleTitle.trimmed();
    const QStringList instructions{
        u"的全文骨架与论证脉络："_s,
        u"1. 【一句话主旨】：用极精炼的一句话提炼作者的核心观点；"_s,
        u"2. 【论点脉络】：列出 3 条关键论证推演支柱，指出各部分是如何层层递进支撑主旨的；"_s,
        u"3. 【适读视角】：说明适合什么背景的读者阅读，或作者立论的关键前提与边界；"_s,
        u"语言极简客观，分条列项清晰，总字数控制在 350 字以内，杜绝空话套话。"_s,
    };
    // The first instruction starts in mid-sentence and completes this opening, so it has to stay
    // first in the list.
    return u"你是一个精通深度阅读与批判性思维的导读助手。请为读者梳理"_s +
           (title.isEmpty() ? u"本文"_s : u"《"_s + title + u"》"_s) + instructions.join(u'\n');
}
