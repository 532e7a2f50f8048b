#pragma once

#include "account/src/cloud/cloud_provider_adapter.h"
#include "account/src/ui/screens/cloud_credential_form.h"
#include "account/src/ui/screens/cloud_settings_parts.h"

#include <QMap>

class AuthEyeButton;
class AuthField;
class AuthText;
class VaskButton;
class VaskSwitch;

// The form of one storage type, in a card: its quick-fill chips, its fields in order (labels above,
// hints inside, help under, an eye on each secret field, the path-style switch as a row) and the
// note on changing the type. It holds what is typed; the screen reads it back through input().
class CloudCredentialFormView : public CloudPanel {
    Q_OBJECT

public:
    CloudCredentialFormView(const CloudProviderAdapter& adapter, const CloudFormInput& initial,
                            bool typeLocked, QWidget* parent = nullptr);

    const CloudProviderAdapter& adapter() const { return adapter_; }
    CloudFormInput input() const;

    // Null when the type has no such field, chip or switch.
    AuthField* field(const QString& key) const { return fields_.value(key); }
    AuthEyeButton* eye(const QString& key) const { return eyes_.value(key); }
    VaskButton* chip(const QString& label) const { return chips_.value(label); }
    VaskSwitch* pathStyleSwitch() const { return pathStyle_; }
    AuthText* note() const { return note_; }

private:
    void applyPreset(const CloudFieldPreset& preset);

    CloudProviderAdapter adapter_;
    QMap<QString, AuthField*> fields_;
    QMap<QString, AuthEyeButton*> eyes_;
    QMap<QString, VaskButton*> chips_;
    VaskSwitch* pathStyle_ = nullptr;
    AuthText* note_ = nullptr;
};
