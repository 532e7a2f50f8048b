/*
 * Defines the behaviour a cloud transport must show, as test cases that run against whatever peer
 * an opener supplies. Registration pairs each case body with a name and gives gtest a factory for
 * it. For each run the fixture opens a peer, picks a unique work folder, lets the body create
 * transports through the context, and disposes of them afterwards. The bodies use only the general
 * backend interface, and they accept a transport that returns no ETag from an upload as long as
 * its listing has one.
 */
#include "tests/account/cloud/cloud_backend_contract.h"

#include "tests/support/qt_printers.h"
#include "tests/support/task_runner.h"

#include <QUuid>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// What one case works with: the peer and a work folder nobody else writes to.
class ContractContext {
public:
    // Declared before the devices, so the transports are destroyed while the peer, and whatever
    // its maker keeps alive, still exists.
    CloudContractPeer peer;
    QString workDir;
    std::vector<std::unique_ptr<CloudBackend>> devices;

    // A new transport on the peer's storage, initialised on this case's work folder.
    CloudBackend& device()
    {
        std::unique_ptr<CloudBackend> backend = peer.makeBackend();
        // Thrown because gtest's ASSERT macros need a function that returns void.
        if (!backend)
            throw std::logic_error("the peer made no transport");
        // A transport joins the list only after init succeeds, so TearDown never disposes of one
        // that failed to initialise. The returned reference stays valid when a second device is
        // added, because the vector moves the pointers and not the transports.
        runTask(backend->init(peer.credential, workDir));
        devices.push_back(std::move(backend));
        return *devices.back();
    }

    // The failure text of `call`, which must throw; checked to hold none of the credential's
    // secrets.
    template <typename T>
    QString failureOf(QCoro::Task<T> call)
    {
        try {
            runTask(std::move(call));
        } catch (const std::exception& error) {
            const QString text = QString::fromUtf8(error.what());
            for (const char* key : {"password", "secretKey", "accessToken", "refreshToken"}) {
                // A credential without this key yields an empty string, which every text contains,
                // so the check below has to skip it.
                const QString secret = peer.credential[key].value_or(QString());
                EXPECT_TRUE(secret.isEmpty() || !text.contains(secret))
                    << key << " in: " << text.toStdString();
            }
            return text;
        }
        // The empty text returned next also fails callers that expect a message.
        ADD_FAILURE() << "the call did not fail";
        return {};
    }
};

using ContractBody = void (*)(ContractContext&);

// The names of a listing, sorted; each must be a bare name.
QStringList namesOf(const QList<CloudFile>& files)
{
    QStringList names;
    for (const CloudFile& file : files) {
        EXPECT_FALSE(file.name.isEmpty() || file.name.contains(u'/'))
            << "not a bare name: " << file.name.toStdString();
        names.append(file.name);
    }
    // Services may list in differing orders; sorting lets cases compare whole lists.
    names.sort();
    return names;
}

// Returns a copy, since callers pass temporary listings that are gone after the call.
std::optional<CloudFile> entryOf(const QList<CloudFile>& files, const QString& name)
{
    for (const CloudFile& file : files) {
        if (file.name == name)
            return file;
    }
    return std::nullopt;
}

// Accepts an absent tag. A present one must be the plain value, abc, and not the HTTP header forms
// "abc" or W/"abc", so that tags from uploads and listings compare equal as strings.
void expectBareTag(const std::optional<QString>& etag)
{
    if (etag) {
        EXPECT_FALSE(etag->isEmpty());
        EXPECT_FALSE(etag->contains(u'"')) << etag->toStdString();
        EXPECT_FALSE(etag->startsWith(u"W/"_s)) << etag->toStdString();
    }
}

// A folder that does not exist is an empty listing and not an error, whether the work folder, one
// level or several levels are absent.
void missingFolderListsEmpty(ContractContext& context)
{
    CloudBackend& device = context.device();
    EXPECT_TRUE(runTask(device.listFiles(QString())).isEmpty()) << "the work folder itself is not made yet";
    EXPECT_TRUE(runTask(device.listFiles(u"articles"_s)).isEmpty());
    EXPECT_TRUE(runTask(device.listFiles(u"content/42/images"_s)).isEmpty());

    runTask(device.uploadBytes("{}", u"articles/1.json"_s));
    EXPECT_TRUE(runTask(device.listFiles(u"collections"_s)).isEmpty()) << "a sibling of a made folder";
}

void uploadMakesFoldersAndReplaces(ContractContext& context)
{
    CloudBackend& device = context.device();
    runTask(device.uploadBytes(R"({"v":1})", u"content/7/images/a.png"_s));
    // This puts a file beside the images subfolder. A transport may or may not list subfolders, so
    // the check on content/7 looks for single names instead of comparing the whole list.
    runTask(device.uploadBytes("# 标题\n", u"content/7/content.md"_s));

    EXPECT_EQ(namesOf(runTask(device.listFiles(u"content/7/images"_s))), QStringList{u"a.png"_s});
    const QStringList inArticle = namesOf(runTask(device.listFiles(u"content/7"_s)));
    EXPECT_TRUE(inArticle.contains(u"content.md"_s)) << inArticle.join(u',').toStdString();
    EXPECT_FALSE(inArticle.contains(u"a.png"_s)) << "a listing holds only what is directly in the folder";
    EXPECT_EQ(runTask(device.downloadBytes(u"content/7/content.md"_s)), QByteArray("# 标题\n"));

    // The body grows from 7 to 23 bytes, so a replacement cut to the old length or appended to the
    // old content would show. The listing after it must still hold one entry, not a second copy.
    runTask(device.uploadBytes(R"({"v":2, "longer": true})", u"content/7/images/a.png"_s));
    EXPECT_EQ(runTask(device.downloadBytes(u"content/7/images/a.png"_s)),
              QByteArray(R"({"v":2, "longer": true})"));
    EXPECT_EQ(namesOf(runTask(device.listFiles(u"content/7/images"_s))), QStringList{u"a.png"_s});

    // A body of zero bytes must still make a file that can be downloaded.
    runTask(device.uploadBytes(QByteArray(), u"content/7/empty.txt"_s));
    EXPECT_EQ(runTask(device.downloadBytes(u"content/7/empty.txt"_s)), QByteArray());
}

// Checks the rule that change detection rests on: a tag stays the same between upload and listing
// and differs after a replacement. The upload's tag is optional, so the comparisons with it run
// only when it is present.
void etagFollowsTheContent(ContractContext& context)
{
    CloudBackend& device = context.device();
    const std::optional<QString> uploaded =
        runTask(device.uploadBytes(R"({"title":"aaaa"})", u"articles/1.json"_s));
    const std::optional<CloudFile> listed = entryOf(runTask(device.listFiles(u"articles"_s)), u"1.json"_s);
    ASSERT_TRUE(listed);
    expectBareTag(uploaded);
    expectBareTag(listed->etag);
    ASSERT_TRUE(uploaded || listed->etag) << "the transport reports no ETag at all";
    if (uploaded) {
        EXPECT_EQ(listed->etag, uploaded) << "the listing's ETag is what the upload returned";
    }

    // The same length, so a tag made of size and a coarse time would not change.
    const std::optional<QString> replaced =
        runTask(device.uploadBytes(R"({"title":"bbbb"})", u"articles/1.json"_s));
    const std::optional<CloudFile> relisted = entryOf(runTask(device.listFiles(u"articles"_s)), u"1.json"_s);
    ASSERT_TRUE(relisted);
    expectBareTag(replaced);
    if (replaced) {
        EXPECT_EQ(relisted->etag, replaced);
        EXPECT_NE(replaced, uploaded);
    }
    // Each side takes the listing's tag first, then the upload's, so a transport whose uploads
    // return no tag is judged by its listings alone.
    EXPECT_NE(relisted->etag.value_or(replaced.value_or(QString())),
              listed->etag.value_or(uploaded.value_or(QString())))
        << "the ETag did not change with the content";
}

// Covers an absent file in a folder that exists and one in a folder never made. Both must throw,
// unlike a listing, which comes back empty.
void missingFileFailsToDownload(ContractContext& context)
{
    CloudBackend& device = context.device();
    runTask(device.uploadBytes("{}", u"articles/1.json"_s));
    EXPECT_FALSE(context.failureOf(device.downloadBytes(u"articles/2.json"_s)).isEmpty());
    EXPECT_FALSE(context.failureOf(device.downloadBytes(u"annotations/1.json"_s)).isEmpty());
}

// The one-file question the record sync asks before it uploads a record the listing lacks: a file
// that is there answers with the listing's entry, one that is not (in a folder that exists, or
// not) with none.
void fileInfoAnswersForOneFile(ContractContext& context)
{
    CloudBackend& device = context.device();
    EXPECT_EQ(runTask(device.fileInfo(u"articles/1.json"_s)), std::nullopt) << "no folder yet";
    const std::optional<QString> uploaded =
        runTask(device.uploadBytes(R"({"id":"1"})", u"articles/1.json"_s));
    // A neighbour that also starts with 1 makes a loose name match visible.
    runTask(device.uploadBytes("{}", u"articles/10.json"_s));

    const std::optional<CloudFile> info = runTask(device.fileInfo(u"articles/1.json"_s));
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->name, u"1.json"_s);
    expectBareTag(info->etag);
    const std::optional<CloudFile> listed = entryOf(runTask(device.listFiles(u"articles"_s)), u"1.json"_s);
    ASSERT_TRUE(listed.has_value());
    EXPECT_EQ(info->etag, listed->etag);
    if (uploaded) {
        EXPECT_EQ(info->etag, uploaded);
    }
    EXPECT_EQ(runTask(device.fileInfo(u"articles/2.json"_s)), std::nullopt);
    // The name is a prefix of 1.json, so a lookup that matches by prefix would wrongly find it.
    EXPECT_EQ(runTask(device.fileInfo(u"articles/1.jso"_s)), std::nullopt);
}

// Two transports on one storage must see each other's writes. This matters most for a transport
// that remembers entries, as its memory may be older than what the other device wrote.
void twoDevicesSeeEachOther(ContractContext& context)
{
    CloudBackend& first = context.device();
    CloudBackend& second = context.device();

    const std::optional<QString> firstTag =
        runTask(first.uploadBytes(R"({"from":"first"})", u"articles/1.json"_s));
    const QList<CloudFile> seenBySecond = runTask(second.listFiles(u"articles"_s));
    ASSERT_EQ(namesOf(seenBySecond), QStringList{u"1.json"_s});
    if (firstTag) {
        EXPECT_EQ(seenBySecond.front().etag, firstTag);
    }
    EXPECT_EQ(runTask(second.downloadBytes(u"articles/1.json"_s)), QByteArray(R"({"from":"first"})"));

    runTask(second.uploadBytes(R"({"from":"second"})", u"articles/2.json"_s));
    // Replaces a file the first device uploaded itself. The first device must then list the new
    // tag and download the new bytes, not what it knew from its own upload.
    const std::optional<QString> secondTag =
        runTask(second.uploadBytes(R"({"from":"second", "edited": true})", u"articles/1.json"_s));
    const QList<CloudFile> seenByFirst = runTask(first.listFiles(u"articles"_s));
    EXPECT_EQ(namesOf(seenByFirst), (QStringList{u"1.json"_s, u"2.json"_s}));
    const std::optional<CloudFile> edited = entryOf(seenByFirst, u"1.json"_s);
    ASSERT_TRUE(edited);
    if (secondTag) {
        EXPECT_EQ(edited->etag, secondTag);
    }
    if (firstTag && edited->etag) {
        EXPECT_NE(edited->etag, firstTag);
    }
    EXPECT_EQ(runTask(first.downloadBytes(u"articles/1.json"_s)),
              QByteArray(R"({"from":"second", "edited": true})"));
}

// The connection test must succeed both before the work folder exists and beside real files, and
// its probe file must be gone afterwards.
void probeLeavesNothingBehind(ContractContext& context)
{
    CloudBackend& device = context.device();
    EXPECT_TRUE(runTask(device.testConnection())) << "on a work folder not made yet";
    runTask(device.uploadBytes("{}", u"articles/1.json"_s));
    EXPECT_TRUE(runTask(device.testConnection()));
    EXPECT_FALSE(namesOf(runTask(device.listFiles(QString()))).contains(u".sync_test"_s));
}

// Runs one case body as a gtest test. The body is a plain function, so a fatal assertion ends only
// the body, and TearDown still disposes of the devices.
class ContractTest : public testing::Test {
public:
    ContractTest(CloudContractPeerOpener openPeer, ContractBody body, QString caseName)
        : openPeer_(std::move(openPeer))
        , body_(body)
        , caseName_(std::move(caseName))
    {}

    void SetUp() override
    {
        context_.peer = openPeer_();
        // Gives, for example, /lumora-contract/EtagFollowsTheContent- followed by 32 hex digits.
        // The random part keeps a storage that outlives the run from showing files of an earlier
        // one.
        context_.workDir =
            u"/lumora-contract/"_s + caseName_ + u'-' + QUuid::createUuid().toString(QUuid::Id128);
    }

    void TestBody() override { body_(context_); }

    void TearDown() override
    {
        // Disposal runs here because it is an asynchronous task that must finish while the peer is
        // still open.
        for (const std::unique_ptr<CloudBackend>& device : context_.devices)
            runTask(device->dispose());
    }

private:
    CloudContractPeerOpener openPeer_;
    ContractBody body_;
    QString caseName_;
    ContractContext context_;
};

} // namespace

// Has to be called before RUN_ALL_TESTS, since gtest takes no new tests after that.
bool registerCloudBackendContract(const char* suiteName, CloudContractPeerOpener openPeer)
{
    // The name is both the gtest case name and part of the work folder's path. A new case body
    // runs only once it is added here.
    const std::pair<const char*, ContractBody> cases[] = {
        {"MissingFolderListsEmpty", &missingFolderListsEmpty},
        {"UploadMakesFoldersAndReplaces", &uploadMakesFoldersAndReplaces},
        {"EtagFollowsTheContent", &etagFollowsTheContent},
        {"MissingFileFailsToDownload", &missingFileFailsToDownload},
        {"FileInfoAnswersForOneFile", &fileInfoAnswersForOneFile},
        {"TwoDevicesSeeEachOther", &twoDevicesSeeEachOther},
        {"ProbeLeavesNothingBehind", &probeLeavesNothingBehind},
    };
    for (const auto& [name, body] : cases) {
        // The factory's declared return type tells gtest the fixture class, which must be the same
        // for all tests of a suite. Each factory holds its own copy of the opener, so every run of
        // a case opens its own peer.
        testing::RegisterTest(
            suiteName, name, nullptr, nullptr, __FILE__, __LINE__,
            [openPeer, body = body, caseName = QString::fromLatin1(name)]() -> ContractTest* {
                return new ContractTest(openPeer, body, caseName);
            });
    }
    // The result lets a caller register through the initialiser of a namespace-scope constant.
    return true;
}
