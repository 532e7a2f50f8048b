#pragma once

#include <QColor>
#include <QString>
#include <QTextDocument>

// A rich-text document that fetches and reads nothing a text names: every image is blank.
class InertTextDocument final : public QTextDocument {
public:
    using QTextDocument::QTextDocument;

protected:
    QVariant loadResource(int type, const QUrl& name) override;
};

// Rendered Markdown with each quotation drawn with a 3-pixel bar of `bar` on its left.
QString withQuotationBars(QString html, const QColor& bar);
