#pragma once

#include "account/src/network/json_kit.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QWidget>
#include <vector>

class AccountPageBar;
class ProviderContainer;
class QScrollArea;
class VaskButton;

// Whether a ledger entry's campaign runs: its end time parses and `now` is not after it.
bool campaignEntryIsActive(const Json& entry, const QDateTime& now);
// How long a running entry has left: "剩 N 小时" below 48 whole hours, else "M 月 D 日截止".
QString campaignEntryEndText(const Json& entry, const QDateTime& now);

// The page of every campaign the device has received, running ones first, each group newest first.
// Opening it marks the stored ledger read, yet the visit shows which entries were unread when it
// opened; a running entry opens in the detail sheet (and counts as read and opened from then on),
// an ended one does nothing. "全部已读" stands in the bar while an unread running entry is listed.
class CampaignCenterScreen : public QWidget {
    Q_OBJECT

public:
    // `account` is the launched library's container; it outlives the page.
    explicit CampaignCenterScreen(ProviderContainer& account, QWidget* parent = nullptr);

    bool isLoading() const { return loading_; }
    const std::vector<Json>& entries() const { return entries_; }
    // Running entries of the list whose `read` is not true.
    int unreadActiveCount() const;

Q_SIGNALS:
    // The list was (re)drawn.
    void loaded();

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // With `markStoredRead`, once the ledger is read, the stored one is marked read.
    QCoro::Task<> load(bool markStoredRead = false);
    QCoro::Task<> markAllRead();
    QCoro::Task<> openRow(Json entry);
    void rebuild();
    QWidget* card(const Json& entry, bool active, QWidget* parent);
    QWidget* sectionHeader(const QString& text, QWidget* parent);

    ProviderContainer& account_;
    std::vector<Json> entries_;
    bool loading_ = true;
    // The brightness the list was drawn for; the page may be built before it is in its window.
    bool builtDark_ = false;
    AccountPageBar* bar_;
    VaskButton* markAll_;
    QScrollArea* scroll_;
};

// The title-bar button that opens the campaign centre: a gift in the primary colour with "活动中心"
// as its tip and a red dot while a running campaign is unread. With an empty ledger it is hidden
// and takes no room. It reads the ledger when made and again after each visit of the centre.
class CampaignCenterIcon : public QWidget {
    Q_OBJECT

public:
    explicit CampaignCenterIcon(ProviderContainer& account, QWidget* parent = nullptr);

    bool hasEntries() const { return hasEntries_; }
    bool hasUnread() const { return hasUnread_; }
    QSize sizeHint() const override;

Q_SIGNALS:
    void loaded();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QCoro::Task<> load();
    QCoro::Task<> openCenter();

    ProviderContainer& account_;
    bool hasEntries_ = false;
    bool hasUnread_ = false;
};
