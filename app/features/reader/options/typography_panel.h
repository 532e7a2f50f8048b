#pragma once

#include "account/src/ui/hover_button.h"
#include "app/features/reader/options/reader_options.h"

#include <QColor>
#include <QList>
#include <QPair>
#include <QVariant>
#include <QWidget>
#include <functional>

// One tap target of the typography panel: a skin's swatch, a segment of a group, "A-" or "A+".
// It paints itself in the colours it is given; a disabled one is drawn in the text colour at 25 %.
class TypographyTapTarget : public HoverButton {
    Q_OBJECT
public:
    enum class Look { Segment, Swatch };

    TypographyTapTarget(Look look, const QString& label, QWidget* parent = nullptr);

    // `current`: filled in the accent at 15 % (segment) or ringed and checked (swatch).
    void setColors(const QColor& text, const QColor& accent, const QColor& swatchFill = {});
    void setCurrent(bool current);
    bool isCurrent() const { return current_; }
    QString label() const { return label_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintSegment(QPainter& painter);
    void paintSwatch(QPainter& painter);

    Look look_;
    QString label_;
    QColor text_;
    QColor accent_;
    QColor swatchFill_;
    bool current_ = false;
};

// A bordered box with rounded corners whose children stand in equal widths, divided by thin lines.
class TypographyBox : public QWidget {
    Q_OBJECT
public:
    TypographyBox(const QColor& text, const QColor& accent, QWidget* parent = nullptr);

    void addPart(QWidget* part);
    QList<QWidget*> parts() const { return parts_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor text_;
    QColor accent_;
    QList<QWidget*> parts_;
};

// The typography sheet's content: skin row, font size, line height and font family of `options`
// (the reader's effective options). It keeps no state: every tap reports new options through
// `onChanged`, but "我的", which calls `onCustomFontTap` only. While `skinLocked` (the application
// is in night mode) the skin row is dimmed, ignores taps and a hint says where night mode ends.
class TypographyPanel : public QWidget {
    Q_OBJECT
public:
    static inline const QString kNightHint = QStringLiteral("App 夜间模式中 · 去「我的」切回");
    static constexpr double kLockedOpacity = 0.45;

    TypographyPanel(ReaderOptions options, std::function<void(ReaderOptions)> onChanged,
                    std::function<void()> onCustomFontTap, bool skinLocked, QWidget* parent = nullptr);

    const ReaderOptions& options() const { return options_; }
    bool skinLocked() const { return skinLocked_; }

    // The targets by what they stand for, for the sheet's tests and its screenshots.
    TypographyTapTarget* skinTarget(const QString& skinId) const;
    TypographyTapTarget* smallerTarget() const { return smaller_; }
    TypographyTapTarget* largerTarget() const { return larger_; }
    QString fontSizeText() const;
    TypographyTapTarget* lineHeightTarget(double lineHeight) const;
    TypographyTapTarget* familyTarget(const QString& family) const;
    // The night hint; null while the skins are free.
    QWidget* nightHint() const { return nightHint_; }

    // The accent of the panel for `options`: soft red on a dark skin, deep red on a light one.
    static QColor accentFor(const ReaderOptions& options);

private:
    QWidget* buildSkinRow();
    QWidget* buildFontSizeRow();
    QWidget* labelledRow(const QString& label, QWidget* content);
    // One segmented row; a segment is current when its value equals `current` exactly. Tapping a
    // segment, the current one too, calls `action` with its value.
    template <typename T>
    TypographyBox* buildSegmentGroup(const QList<QPair<T, QString>>& segments, const T& current,
                                     const std::function<void(const T&)>& action,
                                     QList<QPair<T, TypographyTapTarget*>>& made);

    ReaderOptions options_;
    std::function<void(ReaderOptions)> onChanged_;
    std::function<void()> onCustomFontTap_;
    bool skinLocked_;
    QColor text_;
    QColor accent_;
    QList<QPair<QString, TypographyTapTarget*>> skins_;
    QList<QPair<double, TypographyTapTarget*>> lineHeights_;
    QList<QPair<QString, TypographyTapTarget*>> families_;
    TypographyTapTarget* smaller_ = nullptr;
    TypographyTapTarget* larger_ = nullptr;
    QWidget* sizeValue_ = nullptr;
    QWidget* nightHint_ = nullptr;
};
