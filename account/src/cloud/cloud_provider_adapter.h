#pragma once

#include "account/src/services/cloud_credential.h"

#include <QList>
#include <QMap>
#include <QString>
#include <optional>

// The keyboard a form field asks for.
enum class CloudFieldKeyboard { Text, Url };

// The icon of a storage type's card; the screens draw it.
enum class CloudProviderIcon { Server, Cloud };

// One field of a storage type's editing form.
struct CloudFieldDescriptor {
    // The credential field it edits.
    QString key;
    QString label;
    QString hint;
    // Masked input.
    bool obscure = false;
    CloudFieldKeyboard keyboard = CloudFieldKeyboard::Text;
    // Shown under the field.
    std::optional<QString> help;
};

// A quick-fill button of a form: the values it fills in, by field key.
struct CloudFieldPreset {
    QString label;
    QMap<QString, QString> values;
};

// How the user configures one storage type by form, and how its account and host are shown.
class CloudProviderAdapter {
public:
    // The credential type.
    QString id;
    QString displayName;
    // The services it fits, under the name on the type card.
    QString tagline;
    CloudProviderIcon icon = CloudProviderIcon::Cloud;
    // In form order.
    QList<CloudFieldDescriptor> fields;
    QList<CloudFieldPreset> presets;

    // "" → ""; fewer than 5 characters → the first + "***"; else the first two + "***" + the
    // text from the "@" on (an e-mail) or the last two characters.
    static QString maskAccount(const QString& account);
    // The host name of the credential's address (scheme optional, no port, no user info); the
    // address as it stands when it does not parse; "" when there is none. An address without
    // "http://" or "https://" is read as https ("httpbin.org" too, which names a host).
    static QString hostOf(const CloudCredential& credential);
};

// WebDAV services (坚果云, Nextcloud, NAS…), with a quick fill for 坚果云.
class WebDavProviderAdapter : public CloudProviderAdapter {
public:
    // The WebDAV address of the quick-fill service.
    static QString presetServerUrl();

    WebDavProviderAdapter();
};

// S3-compatible object stores.
class S3ProviderAdapter : public CloudProviderAdapter {
public:
    S3ProviderAdapter();
};

// The storage types the user can configure by form: WebDAV, then S3. Baidu Pan has no form.
namespace CloudProviderRegistry {

QList<CloudProviderAdapter> all();
// The first adapter whose id is exactly `id`.
std::optional<CloudProviderAdapter> byId(const QString& id);

} // namespace CloudProviderRegistry
