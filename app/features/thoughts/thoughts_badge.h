#pragma once

#include <QObject>

// The count of thoughts written since the user last looked at them, as the sidebar, the tab bar
// and the "我的" tab show it.
class ThoughtsBadge : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual int newCount() const = 0;
    // Resets the count; the screen that shows the thoughts calls it when it is opened.
    virtual void markSeen() = 0;

Q_SIGNALS:
    void changed();
};
