#pragma once

#include <QHash>
#include <QLabel>

// A word-wrapped label that remembers the height of its text at each width it was asked about.
// QLabel lays its text out again on every question, and a column of many cards asks all of them
// again on every layout pass, which made a long column cost more with each card added.
class WrappedLabel final : public QLabel {
public:
    explicit WrappedLabel(const QString& text, QWidget* parent = nullptr);

    int heightForWidth(int width) const override;

protected:
    bool event(QEvent* event) override;

private:
    mutable QHash<int, int> heights_;
    // The text the heights belong to; a new text (setText is not virtual) starts over.
    mutable QString measuredText_;
};
