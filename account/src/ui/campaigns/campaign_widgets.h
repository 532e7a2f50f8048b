#pragma once

#include "account/src/models/campaign_config.h"
#include "account/src/ui/vask_glyphs.h"
#include "account/src/ui/vask_pill.h"

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QWidget>

class QNetworkAccessManager;
class RemoteImage;
struct VaskStyle;

// A campaign's picture over the sheet's width at a fixed width-to-height ratio, cropped to fill.
// A soft tile stands in while it loads; when it fails the widget hides, and with it the room it took.
class CampaignHeroImage : public QWidget {
    Q_OBJECT

public:
    CampaignHeroImage(QNetworkAccessManager& network, const QString& url, double aspectRatio, qreal radius,
                      QColor placeholder, QWidget* parent = nullptr);

    RemoteImage* image() const { return image_; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void settle();

    double aspectRatio_;
    RemoteImage* image_;
};

// One highlight: a dot in the accent colour, the title in bold and the description below it.
class CampaignHighlightRow : public QWidget {
    Q_OBJECT

public:
    // `large` is the detail sheet's size of dot and type.
    CampaignHighlightRow(const HighlightItem& item, QColor accent, const VaskStyle& style, QColor secondary,
                         bool large, QWidget* parent = nullptr);
};

// A square rounded tile with a glyph, painted by itself.
class CampaignGlyphTile : public QWidget {
    Q_OBJECT

public:
    CampaignGlyphTile(VaskGlyph glyph, QColor ink, QColor fill, int side, qreal radius,
                      QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    VaskGlyph glyph_;
    QColor ink_;
    QColor fill_;
    qreal radius_;
};
