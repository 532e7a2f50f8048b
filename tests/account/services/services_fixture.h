#pragma once

#include "account/src/log/unified_log.h"
#include "account/src/network/http_host.h"
#include "account/src/services/device_policy.h"
#include "account/src/services/secure_store.h"
#include "account/src/services/session_storage.h"
#include "account/src/utils/preferences.h"
#include "tests/support/fake_account_server.h"
#include "tests/support/fake_clock.h"
#include "tests/support/qt_printers.h"
#include "tests/support/task_runner.h"
#include "tests/support/temp_home.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <gtest/gtest.h>

// The account services' surroundings: a temp home with its own log and preferences file, an
// in-memory secure store, a fake clock and the fake account server behind a real account client.
class ServicesFixture : public testing::Test {
protected:
    ServicesFixture()
    {
        UnifiedLog::resetForTesting(clock_);
        runTask(UnifiedLog::init(QStringLiteral("1.0"), QStringLiteral("Lumora")));
    }

    static QCoro::Task<bool> answer(bool value) { co_return value; }
    DeviceReportPolicy policy()
    {
        return [this] {
            return answer(reportDevice_);
        };
    }

    // The messages of every log record with `tag`, oldest first.
    QStringList logged(const QString& tag)
    {
        QStringList messages;
        for (const auto& record : runTask(UnifiedLog::readRecent(1000))) {
            if (QString::fromStdString(record.value("tag", "")) == tag)
                messages.append(QString::fromStdString(record.value("message", "")));
        }
        return messages;
    }

    QByteArray preferencesFile() const
    {
        QFile file(preferencesPath_);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    TempHome home_;
    FakeClock clock_;
    QNetworkAccessManager network_;
    FakeAccountServer server_;
    HttpHost host_{network_, server_.baseUrl()};
    QString preferencesPath_ = home_.path() + QStringLiteral("/config/lumora/lumora.conf");
    Preferences preferences_{preferencesPath_};
    InMemorySecureStore secureStore_;
    SessionStorage storage_{preferences_, secureStore_, QStringLiteral("1011"), clock_};
    bool reportDevice_ = true;
};
