#pragma once

#include <QWidget>

// The application root. It keeps the whole window in the paper theme in force (dark exactly for
// night) and holds, outermost first, the credential confirmation, privacy consent and account
// start-up gates around the app shell. Until those screens exist, each gate lets its child through.
class ContentApp : public QWidget {
    Q_OBJECT
public:
    explicit ContentApp(QWidget* parent = nullptr);

private:
    void applyCurrentTheme();
};
