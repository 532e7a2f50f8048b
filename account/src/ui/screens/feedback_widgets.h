#pragma once

#include "account/src/services/feedback_item.h"
#include "account/src/ui/hover_button.h"

#include <QWidget>

class QLineEdit;
class QPlainTextEdit;

// One of the two kind cards of the feedback form; the selected one is tinted with the primary
// colour and its label is semi-bold in that colour.
class FeedbackKindCard : public HoverButton {
    Q_OBJECT

public:
    explicit FeedbackKindCard(const QString& label, QWidget* parent = nullptr);

    bool isSelected() const { return selected_; }
    void setSelected(bool selected);

    QSize sizeHint() const override { return {160, 52}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool selected_ = false;
};

// An outlined input of the feedback form with its label above and a hint inside: one line, or
// several (`lines` > 1). Text beyond `maxLength` characters is not taken; no counter is shown.
class FeedbackField : public QWidget {
    Q_OBJECT

public:
    FeedbackField(const QString& label, const QString& hint, int maxLength, int lines = 1,
                  QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    // The input itself: a QLineEdit, or a QPlainTextEdit for several lines.
    QWidget* input() const { return input_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void restyle();
    void keepWithinLength();

    QLineEdit* line_ = nullptr;
    QPlainTextEdit* area_ = nullptr;
    QWidget* input_;
    int maxLength_;
};

// The chip of a feedback's status: its label on the status colour at 12 %.
class FeedbackStatusChip : public QWidget {
    Q_OBJECT

public:
    explicit FeedbackStatusChip(const FeedbackItem& item, QWidget* parent = nullptr);

    const QString& label() const { return label_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color() const;

    FeedbackStatus status_;
    QString label_;
};

// One feedback of the history: status and time, the title, the content and the maker's reply.
class FeedbackEntryCard : public QWidget {
    Q_OBJECT

public:
    explicit FeedbackEntryCard(const FeedbackItem& item, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
