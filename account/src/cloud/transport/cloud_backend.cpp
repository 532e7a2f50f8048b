#include "account/src/cloud/transport/cloud_backend.h"

QCoro::Task<> CloudBackend::dispose()
{
    co_return;
}
