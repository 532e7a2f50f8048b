#pragma once

#include <QColor>
#include <QString>
#include <utility>

// The tones of the account header; the gradient follows the tone's position.
enum class TovaniAccountTone { Ink, Coral, Peach, Utility };

// The look of the account screens. Colour getters answer for a dark or light colour scheme.
struct TovaniAccountTheme {
    QColor primary;
    QColor secondary;
    QColor success;
    QColor accent;
    double cornerRadius = 18.0;
    TovaniAccountTone tone = TovaniAccountTone::Utility;
    // The name of the account icon of the UI's icon set.
    QString accountIcon;
    // (light, dark)
    std::pair<QColor, QColor> firstBackground;
    std::pair<QColor, QColor> secondBackground;

    QColor textSecondary(bool dark) const;
    QColor textTertiary(bool dark) const;
    QColor subtleFill(bool dark) const;
    QColor softBorder(bool dark) const;
    // The two colours of the account header's gradient.
    std::pair<QColor, QColor> heroGradient() const;

    // The colour of a changelog section by its type ("feature", "improvement", "fix", other).
    static QColor changelogSectionColor(const QString& type, bool dark);
};
