#include "account/src/services/feedback_item.h"

using namespace Qt::StringLiterals;

FeedbackStatus FeedbackItem::statusKind() const
{
    if (status == 0)
        return FeedbackStatus::Pending;
    if (status == 1)
        return FeedbackStatus::Processing;
    return FeedbackStatus::Done;
}

QString FeedbackItem::statusLabel() const
{
    switch (statusKind()) {
    case FeedbackStatus::Pending:
        return u"待处理"_s;
    case FeedbackStatus::Processing:
        return u"处理中"_s;
    case FeedbackStatus::Done:
        break;
    }
    return u"已处理"_s;
}

FeedbackItem FeedbackItem::fromJson(const Json& object)
{
    FeedbackItem item;
    item.title = jsonString(jsonField(object, "title"));
    item.content = jsonString(jsonField(object, "content"));
    item.status = jsonInt(jsonField(object, "status"));
    item.reply = jsonString(jsonField(object, "reply"));
    item.createdAt = jsonInt(jsonField(object, "createdAt"));
    return item;
}
