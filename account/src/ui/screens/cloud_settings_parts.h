#pragma once

#include "account/src/cloud/cloud_connection_test.h"
#include "account/src/cloud/cloud_provider_adapter.h"
#include "account/src/ui/hover_button.h"
#include "account/src/ui/vask_glyphs.h"

#include <QWidget>

class QVariantAnimation;

// The glyph of a storage type's icon.
VaskGlyph cloudProviderGlyph(CloudProviderIcon icon);

// A rounded panel in the colours of the window it stands in: the surface with a soft border.
class CloudPanel : public QWidget {
    Q_OBJECT

public:
    explicit CloudPanel(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// One storage type to choose: its icon, name and, small and centred, the services it fits. The
// chosen card is outlined and tinted in the primary colour.
class CloudTypeCard : public HoverButton {
    Q_OBJECT

public:
    explicit CloudTypeCard(const CloudProviderAdapter& adapter, QWidget* parent = nullptr);

    const QString& typeId() const { return typeId_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString typeId_;
    QString name_;
    QString tagline_;
    VaskGlyph glyph_;
};

// The mark of a configured storage: a lock and "已锁定".
class CloudLockedBadge : public QWidget {
    Q_OBJECT

public:
    explicit CloudLockedBadge(QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The last connection test: a green check for success, an error mark otherwise, and its message.
class CloudTestResultRow : public QWidget {
    Q_OBJECT

public:
    explicit CloudTestResultRow(CloudTestResult result, QWidget* parent = nullptr);

    const CloudTestResult& result() const { return result_; }
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CloudTestResult result_;
};

// A button of the screen's action bar, 46 high: filled in the primary colour, outlined in it, or
// plain text in a given colour. While busy it is disabled and shows a small ring before its label.
class CloudActionButton : public HoverButton {
    Q_OBJECT

public:
    enum class Kind { Filled, Outlined, Text };

    CloudActionButton(const QString& label, Kind kind, QWidget* parent = nullptr);

    // A text button drawn in the error colour.
    void setDanger(bool danger);
    bool isBusy() const { return busy_; }
    void setBusy(bool busy);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Kind kind_;
    bool danger_ = false;
    bool busy_ = false;
    QVariantAnimation* spin_;
};
