#pragma once

#include <QWidget>

class AuthBackButton;
class QHBoxLayout;

// The top bar of the about and feedback pages: a back arrow while the page stands over another on
// its page host (it closes the page), the title, and room for actions at the end.
class AccountPageBar : public QWidget {
    Q_OBJECT

public:
    AccountPageBar(const QString& title, QWidget* page, QWidget* parent = nullptr);

    AuthBackButton* backButton() const { return back_; }
    void addAction(QWidget* action);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* page_;
    AuthBackButton* back_;
    QHBoxLayout* row_;
};
