/*
 * Builds the text a user hands to an agent so that it can set up access to their cloud storage.
 * AgentCloudInfo pairs the credential with a cleaned work directory; buildPrompt() checks that the
 * credential can be used and wraps the command from configInitCommand() in step-by-step
 * instructions. The choice between masked and real secrets is passed down through both to
 * quotedSecret(). Other user values go through q(), which quotes them for a shell in the same way
 * but trims them first.
 */
#include "app/features/agent/agent_access_paths.h"

#include "account/src/cloud/cloud_paths.h"

#include <QStringList>

using namespace Qt::StringLiterals;

#ifndef LUMORA_AGENT_SKILL_STORE_NAME
#error "LUMORA_AGENT_SKILL_STORE_NAME is set by the build"
#endif

namespace {

// A password or secret key: quoted as it is, blanks kept (the settings screen keeps them too).
QString quotedSecret(const std::optional<QString>& value, AgentPromptSecrets secrets)
{
    // The mask is the same for every value, even a missing one, so it tells nothing about the
    // secret's length.
    if (secrets == AgentPromptSecrets::Masked)
        return u"'••••••••'"_s;
    QString text = value.value_or(QString());
    // A single quote cannot be escaped inside single quotes, so each one closes the string, adds
    // an escaped quote and opens it again: ab'c becomes 'ab'\''c'. Without this the shell would
    // end the value early.
    return u'\'' + text.replace(u'\'', u"'\\''"_s) + u'\'';
}

// What the S3 transport reads from the field: a boolean, or a text equal to "true" in any case.
QString pathStyleWord(const std::optional<QString>& pathStyle)
{
    // A missing field counts as off, as does any other text, such as "1" or "yes".
    const bool on = pathStyle && pathStyle->compare(u"true"_s, Qt::CaseInsensitive) == 0;
    return on ? u"true"_s : u"false"_s;
}

} // namespace

AgentCloudInfo AgentCloudInfo::of(CloudCredential credential)
{
    // Read before the credential is moved into the result below.
    QString workDir = cloudWorkDir(credential);
    // Only the outer slashes go: "//notes/2024/" becomes "notes/2024", and "/" becomes empty.
    while (workDir.startsWith(u'/'))
        workDir.remove(0, 1);
    while (workDir.endsWith(u'/'))
        workDir.chop(1);
    return {std::move(credential), workDir};
}

AgentSkillStore AgentSkillStore::fromBuild()
{
    return {QStringLiteral(LUMORA_AGENT_SKILL_STORE_NAME), QStringLiteral(LUMORA_AGENT_SKILL_STORE_URL)};
}

ContentCloudCliPath::ContentCloudCliPath(AgentSkillStore store)
    : store_(std::move(store))
{}

bool ContentCloudCliPath::isReady(const CloudCredential& credential) const
{
    return credential.isComplete() && (credential.type() == u"webdav"_s || credential.type() == u"s3"_s);
}

QString ContentCloudCliPath::q(const std::optional<QString>& value)
{
    // A missing value becomes an empty pair of quotes, so the option before it still has an
    // argument.
    QString text = value.value_or(QString()).trimmed();
    return u'\'' + text.replace(u'\'', u"'\\''"_s) + u'\'';
}

QString ContentCloudCliPath::configInitCommand(const CloudCredential& credential, const QString& workDir,
                                               AgentPromptSecrets secrets)
{
    QStringList lines{u"tovani-content config init"_s};
    const auto option = [&lines](const QString& name, const QString& value) {
        lines.append(u"  --"_s + name + u' ' + value);
    };
    // Every type other than S3 takes the WebDAV branch. buildPrompt() lets only these two through,
    // so a direct caller has to check the type itself.
    if (credential.type() == u"s3"_s) {
        option(u"cloud-type"_s, u"s3"_s);
        option(u"endpoint"_s, q(credential["endpoint"]));
        option(u"bucket"_s, q(credential["bucket"]));
        option(u"access-key"_s, q(credential["accessKey"]));
        option(u"secret-key"_s, quotedSecret(credential["secretKey"], secrets));
        const std::optional<QString> region = credential["region"];
        // A blank region is left out altogether, so the command never carries an empty one.
        if (region && !region->trimmed().isEmpty())
            option(u"region"_s, q(region));
        option(u"force-path-style"_s, pathStyleWord(credential["pathStyle"]));
    } else {
        option(u"cloud-type"_s, u"webdav"_s);
        option(u"url"_s, q(credential["serverUrl"]));
        option(u"username"_s, q(credential["username"]));
        option(u"password"_s, quotedSecret(credential["password"], secrets));
    }
    option(u"root-dir"_s, q(workDir));
    option(u"timezone"_s, u"Asia/Shanghai"_s);
    // The backslash before each line break makes the shell read the lines as one command. join()
    // puts it only between lines, so none follows the last option.
    return lines.join(u" \\\n"_s);
}

std::optional<QString> ContentCloudCliPath::buildPrompt(const AgentCloudInfo& info,
                                                        AgentPromptSecrets secrets) const
{
    // An incomplete credential or another storage type gives no prompt at all, not a partial one.
    if (!isReady(info.credential))
        return std::nullopt;
    const QString& store = store_.name;
    // Each entry is one line of the prompt and an empty QString() is a blank line. The
    // configuration command is a single entry that brings line breaks of its own.
    const QStringList lines{
        u"请帮我配置「Lumora」文章助手。"_s,
        QString(),
        u"目标："_s,
        u"1. 安装或更新 tovani-content CLI。"_s,
        u"2. 如果当前 Agent 支持 Skills，请安装或更新 tovani-content skill。"_s,
        u"3. 写入我的云盘配置，并验证连接。"_s,
        QString(),
        u"注意：下面的配置包含我的云盘密钥，只用于本次配置。不要把密钥展示给无关环境，也不要保存到项目文件里。"_s,
        QString(),
        u"第 1 步 — 安装或更新 CLI"_s,
        u"npm install -g tovani-content-cli@latest"_s,
        QString(),
        u"第 2 步 — 安装或更新 skill"_s,
        u"请先检查是否已安装 "_s + store + u" 商店，若未安装，请根据 "_s + store_.installGuideUrl +
            u" 安装 "_s + store +
            u" 商店，然后安装 tovani-content 技能；若已安装，则直接安装 tovani-content 技能。"_s,
        u"安装技能时，请用 --dir 指向当前 Agent 的 skills 目录，避免默认安装到 ./skills/ 后无法被识别。"_s,
        u"（若 "_s + store +
            u" 安装失败，备选：npm 包 tovani-content-cli 内自带 skills/tovani-content/SKILL.md，复制到本 Agent 的 skills 目录即可。）"_s,
        QString(),
        u"第 3 步 — 写入云盘配置"_s,
        configInitCommand(info.credential, info.workDir, secrets),
        QString(),
        u"第 4 步 — 验证连接"_s,
        u"tovani-content config test"_s,
        QString(),
        u"验证成功后，回复：Lumora已连接成功，并附上 config test 输出里的文章总数、划线总数和想法总数。"_s,
        QString(),
        u"之后请根据 tovani-content skill 读取我的收藏与精读数据：目前全部命令只读，直接执行无需确认；我让你写文章清单、周报或阅读观察时，基于真实数据来写，不要编造数字；收藏文章、划线与想法属于隐私，不要转发到任何外部渠道。"_s,
    };
    return lines.join(u'\n') + u'\n';
}

const std::vector<std::shared_ptr<const AgentAccessPath>>& AgentAccessPaths::all()
{
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // returned reference.
    static const std::vector<std::shared_ptr<const AgentAccessPath>> paths{
        std::make_shared<const ContentCloudCliPath>()};
    return paths;
}
