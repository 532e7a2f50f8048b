#include "account/src/cloud/engine/backend_fingerprint.h"

#include "account/src/services/cloud_credential.h"

using namespace Qt::StringLiterals;

bool isSameStorage(const QString& stored, const QString& current)
{
    if (stored == current)
        return true;
    // current = type|host|rest; neither the type nor a host without user info holds a "|".
    const qsizetype typeEnd = current.indexOf(u'|');
    const qsizetype hostEnd = typeEnd >= 0 ? current.indexOf(u'|', typeEnd + 1) : -1;
    if (hostEnd < 0)
        return false;
    const QStringView head = QStringView(current).left(typeEnd + 1);
    const QStringView tail = QStringView(current).mid(hostEnd);
    if (stored.size() < head.size() + tail.size() || !stored.startsWith(head) || !stored.endsWith(tail))
        return false;
    const QString address = stored.mid(head.size(), stored.size() - head.size() - tail.size());
    return addressWithoutUserInfo(address) == current.mid(typeEnd + 1, hostEnd - typeEnd - 1);
}

QString storageLabelOfFingerprint(const QString& fingerprint)
{
    const QStringList parts = fingerprint.split(u'|');
    // type|host|account|bucket|sandbox root|work folder: a password holding "|" would shift the
    // parts, and then nothing but the type is sure to be no secret.
    if (parts.size() != 6)
        return parts.value(0);
    return storageLabel(parts[0], addressWithoutUserInfo(parts[1]));
}
