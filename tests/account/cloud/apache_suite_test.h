#pragma once

#include "tests/account/cloud/dav_test_server.h"

#include <QString>
#include <gtest/gtest.h>

// A suite of tests over one real Apache WebDAV server, started before any test home exists
// (Apache's workers, www-data under root, cannot enter a home's private folder) and shared by the
// suite's tests. `Base`: testing::Test, or a TestWithParam for a table of cases.
template <class Base = testing::Test>
class ApacheSuite : public Base {
protected:
    static void SetUpTestSuite()
    {
        sharedServer_ = DavTestServer::start(DavTestServer::Kind::Apache, &whyMissing_).release();
    }
    static void TearDownTestSuite()
    {
        delete sharedServer_;
        sharedServer_ = nullptr;
    }

    // Hands the test the suite's server; false where Apache could not start (whyMissing_ says why).
    bool takeServer()
    {
        server_ = sharedServer_;
        return server_ != nullptr;
    }

    static inline DavTestServer* sharedServer_ = nullptr;
    static inline QString whyMissing_;
    DavTestServer* server_ = nullptr;
};

using ApacheSuiteTest = ApacheSuite<>;
