#pragma once

#include "account/src/services/feedback_item.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>
#include <optional>

class ProviderContainer;
class QVBoxLayout;

// The feedback this installation sent, with its state and the maker's reply, newest as the server
// orders them. It loads when opened, from the refresh button of its bar and from "重试"; the last
// list stays while it reloads.
class FeedbackHistoryScreen : public QWidget {
    Q_OBJECT

public:
    // What the body shows, first match wins.
    enum class Body { Loading, Error, Empty, List };

    // `account` is the launched library's container; it outlives the screen.
    explicit FeedbackHistoryScreen(ProviderContainer& account, QWidget* parent = nullptr);

    Body body() const;
    bool isLoading() const { return loading_; }
    const std::optional<QString>& error() const { return error_; }
    const std::optional<QList<FeedbackItem>>& items() const { return items_; }

    [[nodiscard]] QCoro::Task<> loadHistory();

private:
    void render();

    ProviderContainer& account_;
    std::optional<QList<FeedbackItem>> items_;
    bool loading_ = false;
    std::optional<QString> error_;
    QVBoxLayout* column_;
    QWidget* shown_ = nullptr;
};
