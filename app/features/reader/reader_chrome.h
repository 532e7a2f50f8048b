#pragma once

#include "account/src/ui/hover_button.h"
#include "app/features/reader/options/reader_options.h"
#include "app/ui/line_icons.h"

#include <QAbstractButton>
#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <array>
#include <functional>

class QVariantAnimation;

// A round icon button of the reader's bar, in the skin's colours. `active` draws it in the
// highlight colour on a tinted disc; a badge text follows the icon.
class ReaderIconButton final : public HoverButton {
    Q_OBJECT
public:
    ReaderIconButton(LineIcon icon, const QString& tooltip, QWidget* parent = nullptr);

    LineIcon icon() const { return icon_; }
    void setIcon(LineIcon icon);
    void setColors(const QColor& foreground, const QColor& highlight);
    void setActive(bool active);
    bool isActive() const { return active_; }
    void setBadge(const QString& badge);
    QString badge() const { return badge_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    LineIcon icon_;
    QColor foreground_;
    QColor highlight_;
    bool active_ = false;
    QString badge_;
};

// What the top bar shows; the screen hands it a new one on every change.
struct ReaderTopBarState {
    ReaderOptions options; // effective
    double topInset = 0;
    int assetsCount = 0;
    QString title;
    // The page has scrolled past the title's edge.
    bool showTitle = false;
    bool inspectorOpen = false;
    bool navigationCollapsed = false;
    // The application's primary colour, for the open inspector's toggle.
    QColor primary;
};

// What the bar's buttons do. Back, typography and details are always given; an empty find,
// inspector or navigation callback leaves that button out.
struct ReaderTopBarActions {
    std::function<void()> back;
    std::function<void()> typography;
    std::function<void()> details;
    std::function<void()> titleTap;
    std::function<void()> find;
    std::function<void()> toggleInspector;
    std::function<void()> toggleNavigation;
};

// The reader's top bar: a 48 px bar below the top inset in the skin's background, with a hairline
// below, the title fading in once the page has scrolled past it, back (pushed) or the navigation
// toggle (embedded) on the left, and on the right the desktop's find, typography and inspector
// buttons (embedded only) and "more".
class ReaderTopBar final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBarHeight = 48;
    static constexpr int kTitleFadeMs = 200;

    enum class Button { back, navigation, find, typography, inspector, more };

    ReaderTopBar(bool embedded, ReaderTopBarActions actions, QWidget* parent = nullptr);

    void setState(const ReaderTopBarState& state);
    const ReaderTopBarState& state() const { return state_; }

    // Null when the bar has no such button.
    ReaderIconButton* button(Button which) const;
    // The title's opacity now (it fades) and where a tap on it lands.
    double titleOpacity() const { return titleOpacity_; }
    bool titleTargetShown() const { return titleShown_; }
    QRect titleArea() const;

    // The bar's colour, also painted over the top inset.
    static QColor barColor(const ReaderOptions& options);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    ReaderIconButton* addButton(Button which, LineIcon icon, const QString& tooltip,
                                const std::function<void()>& action);
    void layoutButtons();
    void restyle();
    void fadeTitle(bool shown);

    bool embedded_;
    ReaderTopBarActions actions_;
    ReaderTopBarState state_;
    std::array<ReaderIconButton*, 6> buttons_{};
    bool titleShown_ = false;
    double titleOpacity_ = 0;
    QVariantAnimation* titleFade_;
};

// What the capsule's three segments do.
struct ReaderCapsuleActions {
    std::function<void()> typography;
    std::function<void()> writeNote;
    std::function<void()> share;
};

// The pushed reader's floating pill with "排版", "写想法" and "分享". Hidden, it lets touches
// through, fades (180 ms), shrinks to 0.92 (200 ms) and slides down by 1.8 of its height
// (220 ms); showing runs the same way back.
class ReaderInspirationCapsule final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPillHeight = 42;
    static constexpr int kHideMs = 220;

    enum class Segment { typography, writeNote, share };

    explicit ReaderInspirationCapsule(ReaderCapsuleActions actions, QWidget* parent = nullptr);

    void setOptions(const ReaderOptions& options);
    // A dot after "写想法" when the article has notes.
    void setHasNotes(bool hasNotes);
    bool hasNotes() const { return hasNotes_; }
    // Animates to shown or hidden; `animate` false jumps there.
    void setShown(bool shown, bool animate = true);
    bool isShownState() const { return shown_; }
    // Places the pill with its bottom edge centred on `bottomCenter` (before any slide).
    void placeAt(QPoint bottomCenter);

    // The pill and each segment in this widget's coordinates.
    QRectF pillRect() const;
    QRectF segmentRect(Segment segment) const;
    QString segmentLabel(Segment segment) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    struct Look {
        double opacity = 1;
        double scale = 1;
        double slide = 0;
    };

    std::optional<Segment> segmentAt(QPointF point) const;
    void applyLook(Look look);
    double segmentWidth(Segment segment) const;

    ReaderCapsuleActions actions_;
    ReaderOptions options_;
    bool hasNotes_ = false;
    bool shown_ = true;
    Look look_;
    QPoint anchor_;
    std::optional<Segment> hovered_;
    QVariantAnimation* motion_;
};
