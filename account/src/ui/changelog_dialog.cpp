/*
 * Shows a release's changelog in a sheet and copies it as text after a long press on the version.
 * showChangelogSheet passes a builder to the sheet, and ChangelogDialog lays out the header, the
 * sections and the buttons. The long press runs copyReleaseText, which starts a detached fetch of
 * the server's config, waits a limited time for the download address and copies with or without
 * it. A NoticePill then tells the outcome until the clock hides it. The dialog can be destroyed
 * during either wait, so both coroutines check a QPointer before they touch it or its children.
 */
#include "account/src/ui/changelog_dialog.h"

#include "account/src/async/detached_task.h"
#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"
#include "account/src/services/config_service.h"
#include "account/src/ui/browser/tovani_browser.h"
#include "account/src/ui/show_vask_sheet.h"
#include "account/src/ui/vask_bullet_list.h"
#include "account/src/ui/vask_buttons.h"
#include "account/src/ui/vask_style.h"
#include "account/src/ui/vask_text.h"

#include <QClipboard>
#include <QCoro/QCoroSignal>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString kChangelogTag = u"ChangelogDialog"_s;
constexpr double kChangelogHeightRatio = 0.72;
constexpr auto kChangelogLongPress = 500ms;

// The small square that marks a section in its colour.
class SectionMark : public QWidget {
public:
    SectionMark(QColor color, QWidget* parent)
        : QWidget(parent)
        , color_(std::move(color))
    {
        setFixedSize(7, 7);
    }

    QColor color() const { return color_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 2, 2);
        painter.fillPath(shape, color_);
    }

private:
    QColor color_;
};

// The copy's outcome, a dark pill over the top of the dialog.
class NoticePill : public QWidget {
public:
    explicit NoticePill(QWidget* parent)
        : QWidget(parent)
    {
        // The pill lies over the header, so clicks pass through it to whatever it covers.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        QFont small = font();
        small.setPixelSize(13);
        setFont(small);
        hide();
    }

    void setText(const QString& text)
    {
        text_ = text;
        setAccessibleName(text);
        const QFontMetrics metrics(font());
        // The pill stands in no layout and sizes itself: 16 px on either side of the text, 8 px
        // above and below.
        resize(metrics.horizontalAdvance(text) + 32, metrics.height() + 16);
        update();
    }
    const QString& text() const { return text_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // A radius of half the height makes the ends full half circles.
        shape.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        painter.fillPath(shape, QColor(0x1F, 0x29, 0x37, 235));
        painter.setPen(Qt::white);
        painter.drawText(rect(), Qt::AlignCenter, text_);
    }

private:
    QString text_;
};

// The address of the release as the server names it, handed over by a signal so the copy can stop
// waiting for it.
class ReleaseAddressFetch : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    // Stays empty when the config names no version or could not be read.
    QString address;
    // Tells a late listener that finished() has already been sent, since a signal is not kept for
    // those who connect afterwards.
    bool done = false;

Q_SIGNALS:
    void finished();
};

// Works on its own copy of `configs` and not on the dialog's member, so it can go on when the
// dialog has been closed.
QCoro::Task<> fetchReleaseAddress(ChangelogConfigSource configs, QPointer<ReleaseAddressFetch> fetch)
{
    QString address;
    try {
        QCoro::Task<AppServerConfig> fetching = configs();
        const AppServerConfig config = co_await std::move(fetching);
        if (config.version)
            address = config.version->downloadUrl();
    } catch (...) {
        // The failure stops here and the address stays empty. The signal below is still sent, so
        // the copy need not wait out its time limit.
        logCaught(kChangelogTag, u"release address unavailable: "_s, {.level = LogLevel::Info});
    }
    // The fetch object is a child of the dialog and may have gone with it during the wait.
    if (!fetch)
        co_return;
    // Both fields are set before the signal, because the listener reads the address once it hears
    // it.
    fetch->address = address;
    fetch->done = true;
    Q_EMIT fetch->finished();
}

QWidget* sectionRows(const Changelog& changelog, const VaskStyle& style, bool dark, QWidget* parent)
{
    auto* list = new VaskBulletList(vaskPixelFont(style.body(), 14), style.onSurface,
                                    vaskFaded(style.onSurface, 0.4), parent);
    list->setObjectName(u"changelogBody"_s);
    // A changelog without sections gets one general sentence, so the body is not blank; the loop
    // below then adds nothing.
    if (changelog.changes.isEmpty())
        list->addParagraph(u"本次更新包含稳定性与体验优化。"_s);
    for (const ChangeSection& section : changelog.changes) {
        auto* heading = new QHBoxLayout;
        heading->setSpacing(8);
        auto* mark =
            new SectionMark(TovaniAccountTheme::changelogSectionColor(section.type, dark), list->widget());
        mark->setObjectName(u"changelogSectionMark"_s);
        heading->addWidget(mark, 0, Qt::AlignVCenter);
        heading->addWidget(new VaskText(section.title, vaskPixelFont(style.body(), 15, QFont::Bold),
                                        style.onSurface, 1, list->widget()),
                           1);
        list->addRow(heading, 4);
        for (const QString& item : section.items)
            list->addLine(item);
    }
    return list;
}

} // namespace

ChangelogDialog::ChangelogDialog(VaskSheetScope& sheet, Changelog changelog, QString changelogUrl,
                                 TovaniAccountConfig config, ChangelogConfigSource configs, Clock& clock,
                                 bool dark, QWidget* parent)
    : QWidget(parent)
    , changelog_(std::move(changelog))
    , config_(std::move(config))
    , configs_(std::move(configs))
    , clock_(clock)
{
    setObjectName(u"changelogDialog"_s);
    const TovaniAccountTheme& theme = config_.theme;
    const VaskStyle style = VaskStyle::from(theme, dark);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 0, 4, 0);
    column->setSpacing(14);

    auto* header = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addWidget(new VaskText(u"更新日志"_s, vaskPixelFont(style.body(), 12, QFont::DemiBold, 2),
                                   theme.textTertiary(dark), 1, this));
    auto* versionRow = new QHBoxLayout;
    versionRow->setSpacing(10);
    auto* version = new VaskText(u"v"_s + changelog_.version, vaskPixelFont(style.body(), 28, QFont::Black),
                                 style.onSurface, 1, this);
    version->setObjectName(u"changelogVersion"_s);
    version->setToolTip(u"长按复制更新日志"_s);
    // The long press is made from the title's plain mouse events, which reach eventFilter()
    // through this.
    version->installEventFilter(this);
    versionTitle_ = version;
    versionRow->addWidget(version, 0, Qt::AlignBottom);
    if (!changelog_.date.isEmpty()) {
        auto* date =
            new VaskText(changelog_.date, vaskPixelFont(style.body(), 12), theme.textTertiary(dark), 1, this);
        date->setObjectName(u"changelogDate"_s);
        versionRow->addWidget(date, 0, Qt::AlignBottom);
    }
    // Takes up the rest of the row, so the date stays beside the version.
    versionRow->addStretch();
    titles->addLayout(versionRow);
    header->addLayout(titles, 1);
    auto* close = new VaskCloseButton(style.onSurfaceVariant, this);
    close->setObjectName(u"changelogClose"_s);
    close->setAccessibleName(u"关闭"_s);
    // Closes without a value, as the button at the bottom does; showChangelogSheet does not look
    // at the result.
    connect(close, &QAbstractButton::clicked, this, [&sheet] { sheet.close(); });
    header->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(header);

    column->addWidget(vaskDivider(theme.softBorder(dark), this));
    column->addWidget(sectionRows(changelog_, style, dark, this), 1);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    // Without an address this button is missing and the one below fills the row. With both, equal
    // stretch gives each the same share.
    if (!changelogUrl.isEmpty()) {
        auto* full = new VaskButton(u"查看完整更新日志"_s, VaskButton::Kind::Outlined, style.primary,
                                    Qt::transparent, style.onSurface, this);
        full->setObjectName(u"changelogOpenFull"_s);
        full->setFont(style.label());
        full->setFixedHeight(46);
        connect(full, &QAbstractButton::clicked, this,
                [this, changelogUrl] { TovaniBrowser::open(this, changelogUrl, u"更新日志"_s); });
        buttons->addWidget(full, 1);
    }
    auto* done = new VaskButton(u"知道了"_s, VaskButton::Kind::Filled, style.onPrimary, style.primary,
                                style.onSurface, this);
    done->setObjectName(u"changelogDone"_s);
    done->setFont(style.label());
    done->setFixedHeight(46);
    connect(done, &QAbstractButton::clicked, this, [&sheet] { sheet.close(); });
    buttons->addWidget(done, 1);
    column->addLayout(buttons);

    auto* pill = new NoticePill(this);
    // notice(), showNotice() and placeNotice() find the pill by this name. NoticePill declares no
    // Q_OBJECT, so its type alone would match any QWidget, and the name must stay the same in all
    // of them and unique in the dialog.
    pill->setObjectName(u"changelogNotice"_s);
    // One hold gives one copy, however long the button stays down.
    longPress_.setSingleShot(true);
    longPress_.setInterval(kChangelogLongPress);
    // A slot cannot wait for a coroutine, so the copy runs detached.
    connect(&longPress_, &QTimer::timeout, this, [this] { startDetached(copyReleaseText(), kChangelogTag); });
}

QString ChangelogDialog::notice() const
{
    const auto* pill = findChild<NoticePill*>(u"changelogNotice"_s);
    // isHidden() asks whether the pill itself was hidden. isVisible() would also be false for a
    // shown pill in a dialog that is not on screen.
    return pill && !pill->isHidden() ? pill->text() : QString();
}

bool ChangelogDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == versionTitle_) {
        // Starts the count on a left press; a release after 300 ms stops it before the 500 ms are
        // up, and nothing is copied.
        if (event->type() == QEvent::MouseButtonPress &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            longPress_.start();
        else if (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::Leave)
            longPress_.stop();
    }
    // Passes the event on, so the title still handles its own mouse events and tooltip.
    return QWidget::eventFilter(watched, event);
}

void ChangelogDialog::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The pill is placed by hand, so a new width has to centre it again.
    placeNotice();
}

QCoro::Task<> ChangelogDialog::copyReleaseText()
{
    // The dialog may be closed during the wait below, and `this` must not be used then.
    QPointer<ChangelogDialog> self(this);
    auto* fetch = new ReleaseAddressFetch(this);
    startDetached(fetchReleaseAddress(configs_, fetch), kChangelogTag);
    // The fetch may have ended inside startDetached. Its signal would then be past, and waiting
    // for it would use up the whole of kAddressWait.
    if (!fetch->done) {
        auto finished = qCoro(fetch, &ReleaseAddressFetch::finished, kAddressWait);
        co_await std::move(finished);
    }
    // Reached after the signal and after the time limit alike; on a timeout the address is simply
    // still empty.
    if (!self)
        co_return;
    const QString address = fetch->address;
    // After a timeout the fetch may still be running. Its QPointer turns null with this deletion,
    // and the late answer is dropped.
    fetch->deleteLater();
    QGuiApplication::clipboard()->setText(changelog_.toShareText(config_.productName, address));
    showNotice(address.isEmpty() ? u"已复制更新日志（下载链接未获取）"_s
                                 : u"已复制更新日志与下载链接，可直接粘贴进群"_s);
}

void ChangelogDialog::showNotice(const QString& text)
{
    auto* pill = findChild<NoticePill*>(u"changelogNotice"_s);
    // The text comes before the placing because it changes the pill's width, from which the centre
    // is worked out.
    pill->setText(text);
    placeNotice();
    pill->show();
    pill->raise();
    // A second copy keeps the notice for its own two seconds.
    noticeTimer_ = clock_.startTimer(kNoticeTime, [pill] { pill->hide(); });
}

void ChangelogDialog::placeNotice()
{
    // A 200 px pill in a 400 px dialog goes to x 100. One wider than the dialog gets a negative x
    // and is cut off at both sides alike.
    if (auto* pill = findChild<NoticePill*>(u"changelogNotice"_s))
        pill->move((width() - pill->width()) / 2, 0);
}

QCoro::Task<> showChangelogSheet(QWidget* context, Changelog changelog, TovaniAccountConfig config,
                                 ConfigService& configs, Clock& clock, VaskClosable closable)
{
    const bool dark = VaskStyle::of(context).dark;
    // The service is asked when a long press calls this, so opening the sheet fetches nothing.
    // `configs` and `clock` are held by reference and must outlive the sheet.
    ChangelogConfigSource source = [&configs]() {
        return configs.getConfig();
    };
    VaskBodyBuilder body = [changelog = std::move(changelog), config = std::move(config), source, &clock,
                            dark](VaskSheetScope& sheet) -> QWidget* {
        return new ChangelogDialog(sheet, changelog, config.changelogUrl(), config, source, clock, dark);
    };
    VaskSheetOptions options;
    // The dialog has its own × in the header.
    options.showClose = false;
    options.closable = closable;
    // The dialog is not scrolled as a whole, so the header and the buttons keep their place, and
    // the section list, which has the column's stretch, takes the height that is left.
    options.contentScrolls = false;
    options.maxHeightRatio = kChangelogHeightRatio;
    QCoro::Task<std::any> showing = showVaskSheetValue(context, std::move(body), std::move(options));
    co_await std::move(showing);
}

#include "changelog_dialog.moc"
