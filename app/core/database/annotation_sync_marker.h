#pragma once

#include <QCoro/QCoroTask>
#include <QString>

class AppDatabase;
class DbSession;

// Marks an article's annotations as changed for the annotation sync: its sync state row gets
// status "pending", revision + 1 (1 for a new row) and updated_at now in UTC; remote_etag and
// remote_mtime stay. An empty id marks nothing. Database failures reach the caller.
QCoro::Task<> markArticleAnnotationsDirty(AppDatabase& database, QString articleId);
// The same inside a transaction the caller holds; `nowUtc` is the ISO text of now in UTC.
void markArticleAnnotationsDirty(DbSession& session, const QString& articleId, const QString& nowUtc);
