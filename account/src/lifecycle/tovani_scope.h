#pragma once

#include <QWidget>

class ProviderContainer;

// The provider scope of the root view: every screen below it reaches the process's one container
// through it. The container is not owned: it lives for the whole process.
class TovaniScope : public QWidget {
    Q_OBJECT

public:
    // Takes `root` as its only child, edge to edge.
    TovaniScope(ProviderContainer& container, QWidget* root, QWidget* parent = nullptr);

    ProviderContainer& container() const { return container_; }
    QWidget* root() const { return root_; }

    // The container of the nearest scope above `widget` (or `widget` itself); null outside one.
    static ProviderContainer* containerOf(const QWidget* widget);

private:
    ProviderContainer& container_;
    QWidget* root_;
};
