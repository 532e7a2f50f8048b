/*
 * Builds article rows by layering: a binned row starts as a live one, and a tombstone starts as a
 * binned one and loses its content path, so a change to the live defaults reaches the other two as
 * well.
 */
#include "tests/app/features/library/repository_fixture.h"

#include "app/core/database/iso_time.h"

using namespace Qt::StringLiterals;

ArticleRow liveRow(const QString& id, qint64 savedAt)
{
    ArticleRow row;
    row.id = id;
    row.url = u"https://example.com/"_s + id;
    row.title = u"文章 "_s + id;
    row.source = u"generic"_s;
    row.contentPath = u"/data/articles/"_s + id + u"/content.md"_s;
    row.savedAt = savedAt;
    row.syncStatus = u"synced"_s;
    row.revision = 3;
    row.updatedAt = u"2025-12-01T08:00:00.000"_s;
    return row;
}

ArticleRow binnedRow(const QString& id, qint64 status)
{
    ArticleRow row = liveRow(id);
    row.isRemoved = true;
    row.status = status;
    return row;
}

ArticleRow tombstoneRow(const QString& id)
{
    // Status -1 takes the place of the default 0 here.
    ArticleRow row = binnedRow(id, -1);
    row.contentPath = std::nullopt;
    return row;
}

QString RepositoryTest::nowIso() const
{
    return isoOffsetText(clock_.now());
}
