/*
 * Checks the shell command and the prompt that hand a user's cloud storage settings to the
 * tovani-content tool. Helpers build complete S3 and WebDAV credentials that a test can alter
 * field by field. Some tests compare the generated text directly; the last one cuts the command
 * out of the prompt and runs it under bash with a stub in place of the tool, so quoting is judged
 * by what a shell really does. Other tests cover which storage types are accepted, how the work
 * folder is trimmed and when the secret is masked.
 */
#include "app/features/agent/agent_access_paths.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Builds a credential with the four basic S3 fields. Fields in extra are added, or replace a basic
// field of the same name.
CloudCredential s3(Json extra = Json::object())
{
    Json fields{{"endpoint", "https://s3.example.com"},
                {"bucket", "books"},
                {"accessKey", "AK"},
                {"secretKey", "SK"}};
    fields.update(extra);
    return CloudCredential(u"s3"_s, fields);
}

// The password is a parameter because the tests turn on it: empty, padded with blanks, or full of
// shell syntax.
CloudCredential webdav(const std::string& password, Json extra = Json::object())
{
    Json fields{
        {"serverUrl", "https://dav.example.com/dav/"}, {"username", "reader"}, {"password", password}};
    fields.update(extra);
    return CloudCredential(u"webdav"_s, fields);
}

// The configuration command of a prompt: the lines between the step 3 heading and the empty line.
QString commandOf(const QString& prompt)
{
    const QString heading = u"第 3 步 — 写入云盘配置\n"_s;
    // Moves past the heading, so the result starts at the command's first character. Both the
    // heading and the step 4 marker must be in the prompt word for word; if the wording changes,
    // change it here too.
    const qsizetype start = prompt.indexOf(heading) + heading.size();
    return prompt.mid(start, prompt.indexOf(u"\n\n第 4 步"_s) - start);
}

// Runs `command` under bash in a fresh folder, with a `tovani-content` on PATH that writes each of
// its arguments followed by a NUL; the arguments it got, and the folder's files besides its own.
struct ShellRun {
    QStringList arguments;
    QStringList strayFiles;
};

// Gives the command a temporary folder as its working directory, so a file created by an injected
// touch turns up there. The arguments come back through a file the stub writes, and the folder is
// deleted on return.
ShellRun runUnderBash(const QString& command)
{
    QTemporaryDir dir;
    const QString bin = dir.filePath(u"bin"_s);
    QDir().mkpath(bin);
    QFile stub(bin + u"/tovani-content"_s);
    EXPECT_TRUE(stub.open(QIODevice::WriteOnly));
    // Quoting "$@" keeps the arguments separate and unsplit. They end in NUL because an argument
    // can hold blanks or line breaks but never a NUL.
    stub.write("#!/bin/sh\nprintf '%s\\0' \"$@\" > \"$ARGS_OUT\"\n");
    stub.close();
    // Without the execute permission the shell would not run the stub when it finds it on PATH.
    stub.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QProcess bash;
    bash.setWorkingDirectory(dir.path());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The stub's folder comes first, so it wins over an installed tool of the same name, while
    // touch and other system commands stay reachable. An injected command could therefore really
    // run and be caught.
    environment.insert(u"PATH"_s, bin + u":/usr/bin:/bin"_s);
    environment.insert(u"ARGS_OUT"_s, dir.filePath(u"bin/args"_s));
    bash.setProcessEnvironment(environment);
    bash.start(u"bash"_s, {u"-c"_s, command});
    EXPECT_TRUE(bash.waitForFinished(10000));
    // An unknown command would end bash with 127, so this also shows that the stub was found.
    EXPECT_EQ(bash.exitCode(), 0) << bash.readAllStandardError().toStdString();

    ShellRun run;
    QFile out(dir.filePath(u"bin/args"_s));
    // If the stub never ran there is no file, and the empty argument list makes the caller's
    // comparison fail.
    if (out.open(QIODevice::ReadOnly)) {
        QByteArray all = out.readAll();
        // Drops the NUL after the last argument. Without this, "a", NUL, "b", NUL would split into
        // three items, the last one empty.
        all.chop(1);
        for (const QByteArray& argument : all.split('\0'))
            run.arguments.append(QString::fromUtf8(argument));
    }
    // Folders are listed as well as files; only the bin folder made above is expected and taken
    // out.
    run.strayFiles = QDir(dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    run.strayFiles.removeOne(u"bin"_s);
    return run;
}

} // namespace

TEST(AgentAccessPathsTest, QuotingTrimsAndWrapsEveryValueForTheShell)
{
    // Inside single quotes the shell expands nothing, so only an apostrophe needs care: it closes
    // the quotes, adds an escaped apostrophe and opens them again, turning it's into 'it'\''s'. An
    // absent value still gives '' so that the option keeps an argument.
    const std::vector<std::pair<std::optional<QString>, QString>> cases = {
        {u"plain"_s, u"'plain'"_s},
        {u"  blanks around  "_s, u"'blanks around'"_s},
        {u"it's"_s, u"'it'\\''s'"_s},
        {u"$(touch x) `id` \\ \" ;"_s, u"'$(touch x) `id` \\ \" ;'"_s},
        {u""_s, u"''"_s},
        {std::nullopt, u"''"_s},
    };
    for (const auto& [value, quoted] : cases)
        EXPECT_EQ(ContentCloudCliPath::q(value), quoted) << value.value_or(u"(absent)"_s).toStdString();
}

TEST(AgentAccessPathsTest, TheCommandHasOneOptionALineForEachStorageType)
{
    // Each line but the last ends in a backslash, which makes the shell read them all as one
    // command.
    EXPECT_EQ(ContentCloudCliPath::configInitCommand(webdav("pw"), u"TvContent"_s),
              u"tovani-content config init \\\n"
              "  --cloud-type webdav \\\n"
              "  --url 'https://dav.example.com/dav/' \\\n"
              "  --username 'reader' \\\n"
              "  --password 'pw' \\\n"
              "  --root-dir 'TvContent' \\\n"
              "  --timezone Asia/Shanghai"_s);
    EXPECT_EQ(
        ContentCloudCliPath::configInitCommand(s3({{"region", "cn-east-1"}, {"pathStyle", true}}), u"A/B"_s),
        u"tovani-content config init \\\n"
        "  --cloud-type s3 \\\n"
        "  --endpoint 'https://s3.example.com' \\\n"
        "  --bucket 'books' \\\n"
        "  --access-key 'AK' \\\n"
        "  --secret-key 'SK' \\\n"
        "  --region 'cn-east-1' \\\n"
        "  --force-path-style true \\\n"
        "  --root-dir 'A/B' \\\n"
        "  --timezone Asia/Shanghai"_s);

    // A blank region has no line; the path style is what the field reads as, never its text.
    const std::vector<std::pair<Json, QString>> styles = {
        {Json::object(), u"false"_s},
        {{{"pathStyle", false}}, u"false"_s},
        {{{"pathStyle", "TRUE"}}, u"true"_s},
        {{{"pathStyle", "true; touch x"}}, u"false"_s},
    };
    for (const auto& [extra, word] : styles) {
        Json fields = extra;
        // Blanks only, to show that a region is judged after trimming.
        fields["region"] = "  ";
        const QString command = ContentCloudCliPath::configInitCommand(s3(fields), u"W"_s);
        EXPECT_FALSE(command.contains(u"--region"_s));
        // The match runs from the line break to the continuation mark, so extra text such as ";
        // touch x" after the word would fail it.
        EXPECT_TRUE(command.contains(u"\n  --force-path-style "_s + word + u" \\\n"_s))
            << command.toStdString();
    }
}

TEST(AgentAccessPathsTest, TheWorkFolderLosesItsSlashesAndOnlyWebDavAndS3AreReady)
{
    // Blanks and slashes go from both ends, while the slash between notes and lumora stays.
    // Without a work folder the default TvContent is used.
    EXPECT_EQ(AgentCloudInfo::of(webdav("pw", {{"workDir", " /notes/lumora/ "}})).workDir, u"notes/lumora"_s);
    EXPECT_EQ(AgentCloudInfo::of(webdav("pw")).workDir, u"TvContent"_s);

    const ContentCloudCliPath path({u"技能商店"_s, u"https://skills.example/install"_s});
    EXPECT_TRUE(path.isReady(webdav("pw")));
    EXPECT_TRUE(path.isReady(s3()));
    EXPECT_FALSE(path.isReady(webdav("")));
    const CloudCredential baidu(u"baidu"_s, Json{{"accessToken", "a"}, {"refreshToken", "r"}});
    // Shows that the credential itself is complete, so the refusals below come from its storage
    // type and not from a missing field.
    ASSERT_TRUE(baidu.isComplete());
    EXPECT_FALSE(path.isReady(baidu));
    EXPECT_FALSE(path.buildPrompt(AgentCloudInfo::of(baidu)));
    ASSERT_EQ(AgentAccessPaths::all().size(), 1u);
    EXPECT_NE(dynamic_cast<const ContentCloudCliPath*>(AgentAccessPaths::all().front().get()), nullptr);
}

TEST(AgentAccessPathsTest, ThePromptNamesTheSkillStoreAndMasksTheSecretOnlyWhenAsked)
{
    const ContentCloudCliPath path({u"技能商店"_s, u"https://skills.example/install"_s});
    const AgentCloudInfo info = AgentCloudInfo::of(webdav(" pw-SECRET "));
    const QString full = *path.buildPrompt(info);
    const QStringList lines = full.split(u'\n');
    EXPECT_EQ(lines.first(), u"请帮我配置「Lumora」文章助手。"_s);
    EXPECT_TRUE(full.endsWith(u"不要转发到任何外部渠道。\n"_s));
    // The text ends in a line break, so split() adds an empty last item: 32 lines of text and that
    // one.
    EXPECT_EQ(lines.size(), 33);
    EXPECT_TRUE(lines.contains(
        u"请先检查是否已安装 技能商店 商店，若未安装，请根据 https://skills.example/install 安装 技能商店 商店，然后安装 tovani-content 技能；若已安装，则直接安装 tovani-content 技能。"_s));
    // Unlike the values given to q(), the password keeps its outer blanks, since they may be part
    // of it.
    EXPECT_TRUE(full.contains(u"  --password ' pw-SECRET ' \\\n"_s));

    const QString masked = *path.buildPrompt(info, AgentPromptSecrets::Masked);
    EXPECT_FALSE(masked.contains(u"SECRET"_s));
    // The mask is eight bullets for this 11-character password and also for the two-character S3
    // key below, so it doesn't reveal the length.
    EXPECT_TRUE(masked.contains(u"  --password '••••••••' \\\n"_s));
    const QString maskedS3 = *path.buildPrompt(AgentCloudInfo::of(s3()), AgentPromptSecrets::Masked);
    EXPECT_TRUE(maskedS3.contains(u"  --secret-key '••••••••' \\\n"_s));
    // Only the secret key is masked; the access key stays readable.
    EXPECT_TRUE(maskedS3.contains(u"  --access-key 'AK' \\\n"_s));
}

// The copied command, run by a shell, hands the tool every value exactly and runs nothing else.
TEST(AgentAccessPathsTest, UnderBashTheToolGetsEveryValueAsItIsAndNothingElseRuns)
{
    const ContentCloudCliPath path;
    // Mixes an apostrophe, both forms of command substitution, a double quote, a backslash, a
    // semicolon and outer blanks. Each touch that got through would leave a file named a, b or c.
    const std::string password = "  it's $(touch a) `touch b` \"q\" \\ ;touch c  ";
    const QString webdavCommand = commandOf(*path.buildPrompt(
        AgentCloudInfo::of(webdav(password, {{"username", "o'brien $HOME"}, {"workDir", "/my dir/it's/"}}))));
    const ShellRun dav = runUnderBash(webdavCommand);
    // The username's $HOME arrives unexpanded, the password keeps its blanks, and the work folder
    // has lost only its outer slashes.
    EXPECT_EQ(dav.arguments,
              (QStringList{u"config"_s, u"init"_s, u"--cloud-type"_s, u"webdav"_s, u"--url"_s,
                           u"https://dav.example.com/dav/"_s, u"--username"_s, u"o'brien $HOME"_s,
                           u"--password"_s, QString::fromStdString(password), u"--root-dir"_s,
                           u"my dir/it's"_s, u"--timezone"_s, u"Asia/Shanghai"_s}));
    EXPECT_TRUE(dav.strayFiles.isEmpty()) << dav.strayFiles.join(u',').toStdString();

    const QString s3Command = commandOf(*path.buildPrompt(AgentCloudInfo::of(
        s3({{"secretKey", " sk`touch d` "}, {"pathStyle", "true; touch x"}, {"region", "$(touch e)"}}))));
    const ShellRun bucket = runUnderBash(s3Command);
    // The path style text is reduced to false before it reaches the command, whereas the region
    // and secret key arrive as typed, with their substitutions not run.
    EXPECT_EQ(bucket.arguments, (QStringList{u"config"_s,     u"init"_s,         u"--cloud-type"_s,
                                             u"s3"_s,         u"--endpoint"_s,   u"https://s3.example.com"_s,
                                             u"--bucket"_s,   u"books"_s,        u"--access-key"_s,
                                             u"AK"_s,         u"--secret-key"_s, u" sk`touch d` "_s,
                                             u"--region"_s,   u"$(touch e)"_s,   u"--force-path-style"_s,
                                             u"false"_s,      u"--root-dir"_s,   u"TvContent"_s,
                                             u"--timezone"_s, u"Asia/Shanghai"_s}));
    EXPECT_TRUE(bucket.strayFiles.isEmpty()) << bucket.strayFiles.join(u',').toStdString();
}
