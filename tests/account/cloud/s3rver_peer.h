#pragma once

#include "tests/account/cloud/cloud_backend_contract.h"

#include <QNetworkAccessManager>
#include <QProcess>
#include <QTemporaryDir>
#include <memory>

// The S3 emulator (npm s3rver, installed by scripts/setup from the lock file next to its
// launcher) on a free loopback port over a temporary folder, with signature checks on and one
// bucket. It stops when this object goes.
class S3rverPeer {
public:
    static constexpr const char* kAccessKey = "LUMORATESTKEY";
    static constexpr const char* kSecretKey = "s3-SECRET-lumora-4f1c";
    static constexpr const char* kBucket = "notes";

    S3rverPeer();
    ~S3rverPeer();
    S3rverPeer(const S3rverPeer&) = delete;
    S3rverPeer& operator=(const S3rverPeer&) = delete;

    // Empty unless the emulator is up; the reason otherwise.
    const QString& startError() const { return startError_; }
    QString endpoint() const;
    // The credential of this emulator, with another secret when one is given.
    CloudCredential credential(const QString& secretKey = QString::fromLatin1(kSecretKey)) const;
    QNetworkAccessManager& network() { return network_; }

private:
    QTemporaryDir folder_;
    QProcess process_;
    QNetworkAccessManager network_;
    int port_ = 0;
    QString startError_;
};

// A contract peer over a new emulator: every transport it makes is an S3Backend on the system
// clock.
CloudContractPeer openS3rverContractPeer();
