#pragma once

#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

// Records the addresses the system would have opened, by scheme, while it lives.
class UrlRecorder : public QObject {
    Q_OBJECT

public:
    explicit UrlRecorder(const QStringList& schemes);
    ~UrlRecorder() override;

    QList<QUrl> opened;

public Q_SLOTS:
    void record(const QUrl& url) { opened.append(url); }

private:
    QStringList schemes_;
};
