#pragma once

#include "account/src/cloud/cloud_provider_adapter.h"
#include "account/src/cloud/transport/cloud_backend_factory.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>

// The outcome of a connection test, as the settings screens show it.
struct CloudTestResult {
    bool ok = false;
    // Chinese text for the user.
    QString message;

    bool operator==(const CloudTestResult&) const = default;
};

// Tests the storage of a credential the user filled in with `adapter`'s form, before it is saved:
// an incomplete credential is answered at once without building a transport; otherwise a new
// transport from `makers` is initialised on cloudWorkDir(credential), runs its probe and is
// disposed whatever happened. `makers` and `adapter` are read before the call returns.
[[nodiscard]] QCoro::Task<CloudTestResult> testCloudConnection(const CloudBackendMakers& makers,
                                                               const CloudProviderAdapter& adapter,
                                                               CloudCredential credential);

// The connection test a settings screen runs: testCloudConnection over the transports the app
// registered, or a test's own.
using CloudConnectionTester = std::function<QCoro::Task<CloudTestResult>(const CloudProviderAdapter& adapter,
                                                                         CloudCredential credential)>;
