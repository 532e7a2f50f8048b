#include "account/src/ui/screens/cloud_sync_entry_tile.h"

#include "account/src/async/detached_task.h"
#include "account/src/log/unified_log.h"
#include "account/src/ui/screens/cloud_credential_form.h"
#include "account/src/ui/screens/cloud_sync_settings_screen.h"
#include "account/src/ui/tovani_page_stack.h"
#include "account/src/ui/vask_bullet_list.h"
#include "account/src/ui/vask_glyphs.h"
#include "account/src/ui/vask_style.h"
#include "account/tovani_account.h"

#include <QPainter>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace {

const QString kEntryTag = u"CloudSyncSettings"_s;
constexpr int kEntryIconBox = 40;

} // namespace

QString cloudSyncEntrySubtitle(const std::optional<CloudCredential>& credential)
{
    if (!credential)
        return u"配置你的 WebDAV / S3 网盘，开启云同步"_s;
    return cloudCredentialTypeName(*credential) + u" · "_s + cloudCredentialPlace(*credential);
}

CloudSyncEntryTile::CloudSyncEntryTile(CloudConnectionTester test, QString title, QWidget* parent)
    : HoverButton(parent)
    , test_(std::move(test))
{
    setObjectName(u"cloudSyncEntryTile"_s);
    setText(title);
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(sizeHint().height());
    connect(this, &QAbstractButton::clicked, this, &CloudSyncEntryTile::openSettings);
    startDetached(reload(), kEntryTag);
}

QCoro::Task<> CloudSyncEntryTile::reload()
{
    const QPointer<CloudSyncEntryTile> self(this);
    std::optional<CloudCredential> found;
    try {
        QCoro::Task<std::optional<CloudCredential>> reading = TovaniAccount::currentCredential();
        found = co_await std::move(reading);
    } catch (const std::exception& error) {
        UnifiedLog::warn(kEntryTag, u"reload credential error: "_s + LogError::from(error).type);
    }
    if (!self)
        co_return;
    if (found && !found->isComplete())
        found.reset();
    credential_ = std::move(found);
    ++loads_;
    setToolTip(subtitle());
    update();
}

void CloudSyncEntryTile::openSettings()
{
    auto* screen = new CloudSyncSettingsScreen(test_);
    connect(screen, &QObject::destroyed, this, [this] { startDetached(reload(), kEntryTag); });
    TovaniPageHost::open(this, screen);
}

QSize CloudSyncEntryTile::sizeHint() const
{
    return {320, kEntryIconBox + 2 * 12};
}

void CloudSyncEntryTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const VaskStyle style = VaskStyle::of(this);
    if (isHovered() || isDown())
        painter.fillRect(rect(), vaskFaded(style.onSurface, isDown() ? 0.08 : 0.04));
    const int left = 16;
    const QRectF box(left, (height() - kEntryIconBox) / 2.0, kEntryIconBox, kEntryIconBox);
    painter.setPen(Qt::NoPen);
    painter.setBrush(vaskFaded(style.primary, 0.08));
    painter.drawRoundedRect(box, 12, 12);
    drawVaskGlyph(painter, VaskGlyph::CloudSync, QRectF(box.center() - QPointF(11, 11), QSizeF(22, 22)),
                  style.primary);

    const int textLeft = left + kEntryIconBox + 14;
    const int textWidth = width() - textLeft - 40;
    const QFont titleFont = vaskPixelFont(style.body(), 15, QFont::DemiBold);
    const QFont subtitleFont = vaskPixelFont(style.body(), 12);
    const int titleHeight = QFontMetrics(titleFont).height();
    const int subtitleHeight = QFontMetrics(subtitleFont).height();
    const int top = (height() - titleHeight - 3 - subtitleHeight) / 2;
    painter.setFont(titleFont);
    painter.setPen(style.onSurface);
    painter.drawText(QRect(textLeft, top, textWidth, titleHeight), Qt::AlignLeft | Qt::AlignVCenter, text());
    painter.setFont(subtitleFont);
    painter.setPen(style.onSurfaceVariant);
    const QString line = QFontMetrics(subtitleFont).elidedText(subtitle(), Qt::ElideRight, textWidth);
    painter.drawText(QRect(textLeft, top + titleHeight + 3, textWidth, subtitleHeight),
                     Qt::AlignLeft | Qt::AlignVCenter, line);
    drawVaskGlyph(painter, VaskGlyph::Chevron, QRectF(width() - 34, (height() - 18) / 2.0, 18, 18),
                  style.onSurfaceVariant);
}
