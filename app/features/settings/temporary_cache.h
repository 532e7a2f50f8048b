#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <functional>

class AppToast;
class QWidget;

// The size text of the cache rows: "0 KB" below one byte, whole mebibytes and more in "MB" with one
// decimal, the rest in "KB" with one decimal (100 bytes read "0.1 KB").
QString formatCacheBytes(qint64 bytes);

// The bytes of every file below `folder`, links not followed and not counted; 0 when the folder
// does not exist. Blocking; throws UserFacingError when a part of it cannot be read or `folder` is
// empty (the app's folder could not be made private).
qint64 measureFolderBytes(const QString& folder);

// Deletes each direct entry of `folder` with everything below it; a link goes as a link, its target
// untouched, and an entry that cannot be deleted is skipped. A missing folder has nothing to clear.
// Blocking; throws UserFacingError when the folder cannot be listed or `folder` is empty.
void clearFolderEntries(const QString& folder);

// The app's temporary cache as a settings page shows it: its size, measured off the UI thread,
// and the clearing that the user confirms first. Belongs to the page that shows it; work that ends
// after the page has gone changes nothing.
class TemporaryCache : public QObject {
    Q_OBJECT

public:
    // `folder` names the cache folder each time it is measured or cleared; empty: it is unavailable.
    TemporaryCache(std::function<QString()> folder, AppToast& toast, QObject* parent = nullptr);

    qint64 bytes() const { return bytes_; }
    bool measuring() const { return measuring_; }
    // "计算中…" while measuring, else the formatted size.
    QString sizeText() const;

    // Measures again; a failure keeps the last size. Either way the measuring has ended.
    [[nodiscard]] QCoro::Task<> measure();
    // Asks over the window of `context`; on yes clears, measures again and toasts the outcome.
    [[nodiscard]] QCoro::Task<> clear(QWidget* context);

Q_SIGNALS:
    void changed();

private:
    void toast(QWidget* context, const QString& text);

    std::function<QString()> folder_;
    AppToast& toast_;
    qint64 bytes_ = 0;
    bool measuring_ = true;
};
