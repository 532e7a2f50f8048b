#pragma once

#include <QColor>
#include <QRgb>
#include <QString>
#include <QStringView>
#include <array>

// One of the reader's five fixed colour skins. Skins are compared by id only.
class ReaderSkin {
public:
    static const ReaderSkin paper;
    static const ReaderSkin rice;
    static const ReaderSkin green;
    static const ReaderSkin gray;
    static const ReaderSkin night;

    // The five skins in the order the typography panel shows them.
    static const std::array<ReaderSkin, 5>& all();
    // The skin with this id; any other text (the empty text too) gives paper.
    static const ReaderSkin& byId(QStringView id);

    // The stored form of the skin.
    QString id() const { return id_.toString(); }
    // The name under the skin's swatch.
    QString label() const { return label_.toString(); }
    QColor background() const { return QColor::fromRgba(background_); }
    QColor textColor() const { return QColor::fromRgba(textColor_); }
    bool isDark() const { return isDark_; }

    friend bool operator==(const ReaderSkin& a, const ReaderSkin& b) { return a.id_ == b.id_; }

private:
    constexpr ReaderSkin(QStringView id, QStringView label, QRgb background, QRgb textColor, bool isDark)
        : id_(id)
        , label_(label)
        , background_(background)
        , textColor_(textColor)
        , isDark_(isDark)
    {}

    QStringView id_;
    QStringView label_;
    QRgb background_;
    QRgb textColor_;
    bool isDark_;
};

// The reader's accent: warm red on a light skin, a softer one on a dark skin.
QColor readerAccentColor(bool dark);

inline constexpr ReaderSkin ReaderSkin::paper{u"paper", u"纸白", 0xFFFFFFFF, 0xFF171717, false};
inline constexpr ReaderSkin ReaderSkin::rice{u"rice", u"米黄", 0xFFF7F1E3, 0xFF171717, false};
inline constexpr ReaderSkin ReaderSkin::green{u"green", u"豆绿", 0xFFE8F4EB, 0xFF171717, false};
inline constexpr ReaderSkin ReaderSkin::gray{u"gray", u"灰蓝", 0xFFF3F4F2, 0xFF171717, false};
inline constexpr ReaderSkin ReaderSkin::night{u"night", u"夜间", 0xFF000000, 0xFFD1D1D1, true};
