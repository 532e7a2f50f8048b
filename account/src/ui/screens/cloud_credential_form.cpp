/*
 * Turns what is typed into a storage form into a credential and back, and words a credential for
 * the settings. Both conversions walk the adapter's fields and handle the path-style switch apart
 * from the texts. The display functions look the type up in CloudProviderRegistry and use the
 * credential's own data when no adapter is found.
 */
#include "account/src/ui/screens/cloud_credential_form.h"

#include "account/src/cloud/transport/s3_backend.h"

using namespace Qt::StringLiterals;

namespace {

const QString kDefaultRegion = u"us-east-1"_s;

bool isPathStyleKey(const QString& key)
{
    return key == QStringView(kCloudPathStyleKey);
}

} // namespace

QString cloudFieldInitialText(const QString& key)
{
    return key == u"region"_s ? kDefaultRegion : QString();
}

std::optional<CloudCredential> cloudCredentialFromForm(const CloudProviderAdapter& adapter,
                                                       const CloudFormInput& input)
{
    Json fields = Json::object();
    for (const CloudFieldDescriptor& field : adapter.fields) {
        if (isPathStyleKey(field.key))
            continue;
        const QString typed = input.texts.value(field.key);
        // A secret of blanks alone is not empty and is kept; any other field of blanks is dropped
        // like an unfilled one.
        const QString value = field.obscure ? typed : typed.trimmed();
        if (!value.isEmpty())
            fields[field.key.toStdString()] = value.toStdString();
    }
    const bool s3 = adapter.id == u"s3"_s;
    if (s3) {
        const QString endpoint = input.texts.value(u"endpoint"_s).trimmed();
        // The switch can only turn path style on: left off, the endpoint still decides.
        fields["pathStyle"] = input.pathStyleOn || S3Backend::detectPathStyle(endpoint);
        if (!fields.contains("region"))
            fields["region"] = kDefaultRegion.toStdString();
    }
    CloudCredential credential(s3 ? u"s3"_s : u"webdav"_s, std::move(fields));
    if (!credential.isComplete())
        return std::nullopt;
    return credential;
}

CloudFormInput cloudFormFromCredential(const CloudProviderAdapter& adapter, const CloudCredential& credential)
{
    CloudFormInput input;
    for (const CloudFieldDescriptor& field : adapter.fields) {
        if (isPathStyleKey(field.key))
            continue;
        const std::optional<QString> stored = credential[field.key.toUtf8().constData()];
        // Only a missing value gets the initial text; one returned as empty stays empty.
        input.texts.insert(field.key, stored.value_or(cloudFieldInitialText(field.key)));
    }
    input.pathStyleOn = credential["pathStyle"] == u"true"_s;
    return input;
}

QString cloudCredentialPlace(const CloudCredential& credential)
{
    // A type without an adapter shows no account at all, not even masked.
    if (!CloudProviderRegistry::byId(credential.type()))
        return credential.host();
    const QString host = CloudProviderAdapter::hostOf(credential);
    const QString account = CloudProviderAdapter::maskAccount(credential.account());
    if (host.isEmpty())
        return account;
    if (account.isEmpty())
        return host;
    return host + u" · "_s + account;
}

QString cloudCredentialTypeName(const CloudCredential& credential)
{
    const std::optional<CloudProviderAdapter> adapter = CloudProviderRegistry::byId(credential.type());
    return adapter ? adapter->displayName : credential.type();
}
