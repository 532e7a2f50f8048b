#pragma once

#include "account/src/cloud/cloud_provider_adapter.h"
#include "account/src/services/cloud_credential.h"

#include <QMap>
#include <QString>
#include <optional>

// What a storage type's form holds: one text per field key and the S3 path-style switch.
struct CloudFormInput {
    QMap<QString, QString> texts;
    bool pathStyleOn = false;

    bool operator==(const CloudFormInput&) const = default;
};

// The key of the S3 field shown as a switch rather than a text.
inline constexpr char16_t kCloudPathStyleKey[] = u"pathStyle";

// The text a field starts with before the user types: "us-east-1" for "region", else empty.
QString cloudFieldInitialText(const QString& key);

// The credential the form describes, or none when it is incomplete. Secret fields are taken exactly
// as typed (a leading blank is part of a password); every other text is trimmed; empty fields are
// left out. For S3 "pathStyle" is true when the switch is on, else what the endpoint needs, and a
// missing region is "us-east-1".
std::optional<CloudCredential> cloudCredentialFromForm(const CloudProviderAdapter& adapter,
                                                       const CloudFormInput& input);

// The form filled from a stored credential, for updating it: every text field of the type (a
// missing region reads "us-east-1"), and the switch on when the stored "pathStyle" reads "true".
CloudFormInput cloudFormFromCredential(const CloudProviderAdapter& adapter,
                                       const CloudCredential& credential);

// The credential's place as the settings show it: for a type with a form, its host and masked
// account joined by " · " (either alone when the other is empty); else the credential's host.
QString cloudCredentialPlace(const CloudCredential& credential);

// The name of the credential's type: its adapter's display name, or the type text itself.
QString cloudCredentialTypeName(const CloudCredential& credential);
