#pragma once

#include "account/src/network/json_kit.h"

#include <QString>

enum class FeedbackStatus { Pending, Processing, Done };

// One feedback of this installation as the server keeps it, with the maker's reply.
struct FeedbackItem {
    QString title;
    QString content;
    qint64 status = 0;
    QString reply;
    // Epoch milliseconds.
    qint64 createdAt = 0;

    // 0 pending, 1 processing, anything else done.
    FeedbackStatus statusKind() const;
    // "待处理", "处理中" or "已处理".
    QString statusLabel() const;

    static FeedbackItem fromJson(const Json& object);
};
