/*
 * Supplies the counts, texts and derived ids that a restore's preview and result are shown with.
 * The preview stores no totals for actions, highlights or threads: each call walks the payloads
 * again, so the numbers follow the list as it stands.
 */
#include "app/features/export/backup_restore/import_types.h"

#include <QCryptographicHash>

using namespace Qt::StringLiterals;

QString importActionText(ImportAction action)
{
    switch (action) {
    case ImportAction::add:
        return u"ImportAction.add"_s;
    case ImportAction::replace:
        return u"ImportAction.replace"_s;
    case ImportAction::skip:
        return u"ImportAction.skip"_s;
    }
    return {};
}

qsizetype ImportPreview::count(ImportAction action) const
{
    return std::count_if(payloads.cbegin(), payloads.cend(),
                         [action](const ArticleImportPayload& payload) { return payload.action == action; });
}

qsizetype ImportPreview::totalHighlights() const
{
    qsizetype total = 0;
    for (const ArticleImportPayload& payload : payloads)
        total += payload.highlights.size();
    return total;
}

qsizetype ImportPreview::totalAiThreads() const
{
    qsizetype total = 0;
    for (const ArticleImportPayload& payload : payloads)
        total += payload.aiThreads.size();
    return total;
}

qsizetype ImportPreview::willJoinSameLink() const
{
    return std::count_if(payloads.cbegin(), payloads.cend(),
                         [](const ArticleImportPayload& payload) { return !payload.sameLinkAs.isEmpty(); });
}

// Each fact is hashed as its UTF-8 byte length, a colon and its bytes: the facts "ab", "c" feed
// 2:ab1:c while "a", "bc" feed 1:a2:bc. `taken` is only read here, so the caller must add the
// returned id before asking for the next one, or two equal records get the same id.
QString derivedRecordId(const QString& prefix, const QStringList& facts, const QSet<QString>& taken)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString& fact : facts) {
        const QByteArray bytes = fact.toUtf8();
        // Length first, so that no two lists of facts hash alike.
        hash.addData(QByteArray(QByteArray::number(bytes.size()) + ':'));
        hash.addData(bytes);
    }
    const QString base = prefix + QString::fromLatin1(hash.result().toHex().left(24));
    QString id = base;
    // The first record keeps the bare id and the second gets "-2", so the suffix depends on the
    // order in which equal records are read.
    for (int occurrence = 2; taken.contains(id); ++occurrence)
        id = base + u'-' + QString::number(occurrence);
    return id;
}

QString ImportUnsupportedFormat::toString() const
{
    return u"ImportUnsupportedFormat("_s + message() + u')';
}

QString importCapText(qint64 bytes)
{
    constexpr qint64 kGigabyte = qint64(1) << 30;
    if (bytes >= kGigabyte && bytes % kGigabyte == 0)
        return QString::number(bytes / kGigabyte) + u" GB"_s;
    // 1.5 GB is no whole number of gigabytes and reads "1536 MB"; the shift drops what is left
    // below a megabyte.
    return QString::number(bytes >> 20) + u" MB"_s;
}

QString ImportResult::summaryText(const QString& lead) const
{
    QString text = lead + u"：新增 %1 · 合并 %2 · 跳过 %3"_s.arg(added).arg(replaced).arg(skipped);
    if (hasError())
        text += u"（%1 篇失败）"_s.arg(failed);
    return text;
}
