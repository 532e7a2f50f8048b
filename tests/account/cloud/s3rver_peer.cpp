/*
 * Runs the S3 emulator as a child node process for as long as one object lives, and wraps it as a
 * contract peer. The constructor blocks until the child has printed a line or ended, and leaves a
 * reason in startError_ rather than throwing. endpoint() and credential() build on the port read
 * there, so they are of use only while startError() is empty. openS3rverContractPeer() turns a
 * failed start into an exception.
 */
#include "tests/account/cloud/s3rver_peer.h"

#include "account/src/cloud/transport/s3_backend.h"
#include "account/src/utils/clock.h"
#include "tests/support/wait_for.h"

#include <QFileInfo>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

S3rverPeer::S3rverPeer()
{
    const QString launcher = QStringLiteral(LUMORA_S3RVER_DIR) + u"/start_s3rver.js"_s;
    if (!QFileInfo::exists(QStringLiteral(LUMORA_S3RVER_DIR) + u"/node_modules/s3rver"_s)) {
        startError_ = u"s3rver is not installed: run scripts/setup"_s;
        return;
    }
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(u"node"_s, {launcher, folder_.path(), QString::fromLatin1(kBucket),
                               QString::fromLatin1(kAccessKey), QString::fromLatin1(kSecretKey)});
    // Output may come in pieces, so it is gathered until a newline shows the line is whole; a
    // child that ends early stops the wait too.
    QByteArray output;
    waitFor(
        [&] {
            output += process_.readAllStandardOutput();
            return output.contains('\n') || process_.state() == QProcess::NotRunning;
        },
        std::chrono::seconds(30), "s3rver to listen");
    static const QRegularExpression listening(u"listening (\\d+)"_s);
    const QRegularExpressionMatch match = listening.match(QString::fromUtf8(output));
    if (!match.hasMatch()) {
        startError_ = u"s3rver did not start: "_s + QString::fromUtf8(output);
        return;
    }
    port_ = match.captured(1).toInt();
}

S3rverPeer::~S3rverPeer()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    // A child that outlasts the closed input by five seconds is killed, so it is stopped before
    // folder_ is deleted.
    process_.closeWriteChannel();
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

QString S3rverPeer::endpoint() const
{
    return u"http://127.0.0.1:%1"_s.arg(port_);
}

CloudCredential S3rverPeer::credential(const QString& secretKey) const
{
    return CloudCredential(u"s3"_s, Json{{"endpoint", endpoint().toStdString()},
                                         {"accessKey", kAccessKey},
                                         {"secretKey", secretKey.toStdString()},
                                         {"bucket", kBucket}});
}

CloudContractPeer openS3rverContractPeer()
{
    auto peer = std::make_shared<S3rverPeer>();
    if (!peer->startError().isEmpty())
        throw std::runtime_error(peer->startError().toStdString());
    // The lambda owns the peer, so the emulator and its network manager last as long as any copy
    // of it.
    return CloudContractPeer{
        peer->credential(),
        [peer] { return std::make_unique<S3Backend>(peer->network(), Clock::system()); },
    };
}
