/*
 * Picks the inspector's tab labels, button caption and delete question from the counts and flags
 * passed in, keeping no state.
 */
#include "app/features/desktop/inspector/desktop_inspector_texts.h"

using namespace Qt::StringLiterals;

QString inspectorAnnotationsPillText(int highlights, int notes)
{
    const int total = highlights + notes;
    return total == 0 ? u"批注"_s : u"批注 "_s + QString::number(total);
}

QString inspectorThreadsPillText(int explained)
{
    return explained == 0 ? u"AI 释义"_s : u"释义 "_s + QString::number(explained);
}

QString inspectorOutlineButtonText(bool hasKey, bool generating, bool hasOutline)
{
    // A missing key outranks a running generation, so the setup caption shows even when both
    // apply.
    if (!hasKey)
        return u"配置你自己的 API Key"_s;
    if (generating)
        return u"正在梳理脉络…"_s;
    return hasOutline ? u"重新生成"_s : u"生成全文导读"_s;
}

QString inspectorDeleteHighlightMessage(bool explained)
{
    return explained ? u"确定要删除整条划线吗？想法与伴读释义对话将一并删除。"_s
                     : u"确定要删除整条划线及所有想法吗？"_s;
}
