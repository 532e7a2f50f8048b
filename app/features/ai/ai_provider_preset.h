#pragma once

#include "app/features/ai/ai_config.h"

#include <QList>
#include <QString>

// A chat service the AI settings offer with one click: its address, model and protocol.
struct AiProviderPreset {
    QString id;
    // The card's label.
    QString name;
    QString baseUrl;
    QString model;
    AiProtocol protocol = AiProtocol::openaiCompatible;

    // DeepSeek, Kimi and Claude, in the order their cards show.
    static const QList<AiProviderPreset>& all();
    // The id of the first preset whose address equals the trimmed `baseUrl`; else "custom".
    static QString idFor(const QString& baseUrl);
    // The protocol of the first preset whose address equals the trimmed `baseUrl`; else `fallback`.
    static AiProtocol protocolFor(const QString& baseUrl, AiProtocol fallback);

    static inline const QString kCustomId = QStringLiteral("custom");
};
