#pragma once

#include "host/api/lumora/host_api.h"

#include <QStringList>
#include <QVariantList>

// The host's registry as a host that has only the inbox's channel answers it.
class OneChannelRegistry : public lumora::NativeChannelRegistry {
public:
    explicit OneChannelRegistry(lumora::NativeChannel* channel)
        : channel_(channel)
    {}
    lumora::NativeChannel* find(const QString& name) const override
    {
        return name == QStringLiteral("content/incoming") ? channel_ : nullptr;
    }

private:
    lumora::NativeChannel* channel_;
};

// The inbox's channel: hands over what is pending once and records every call.
class PendingUrlsChannel : public lumora::NativeChannel {
public:
    QString name() const override { return QStringLiteral("content/incoming"); }
    QVariant invoke(const QString& method, const QVariant&) override
    {
        calls.append(method);
        QVariantList reply = pending;
        pending.clear();
        return reply;
    }

    QVariantList pending;
    QStringList calls;
};
