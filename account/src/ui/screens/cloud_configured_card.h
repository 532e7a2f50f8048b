#pragma once

#include "account/src/services/cloud_credential.h"
#include "account/src/ui/screens/cloud_settings_parts.h"

class AuthText;

// The configured storage: its type's icon (a cloud for a type without a form), its name, the lock
// badge, and its place and masked account on one line.
class CloudConfiguredCard : public CloudPanel {
    Q_OBJECT

public:
    explicit CloudConfiguredCard(const CloudCredential& credential, QWidget* parent = nullptr);

    AuthText* nameText() const { return name_; }
    AuthText* placeText() const { return place_; }
    CloudLockedBadge* badge() const { return badge_; }

private:
    AuthText* name_;
    AuthText* place_;
    CloudLockedBadge* badge_;
};

// The question before turning cloud sync off, in four paragraphs; the third depends on whether a
// user is signed in, the last names the type when it has a form.
QString cloudTurnOffText(const CloudCredential& credential, bool signedIn);

// Asks with the sheet "关闭云同步" (closed by its close button or the back key, not by a click
// beside it); true only for the sheet's own "关闭云同步".
[[nodiscard]] QCoro::Task<bool> askCloudTurnOff(QWidget* context, CloudCredential credential, bool signedIn);
