#pragma once

#include "account/src/services/cloud_credential.h"

#include <QString>
#include <memory>
#include <optional>
#include <vector>

// What an agent's set-up needs of the storage: the credential and its work folder (the cloud work
// folder without its leading and trailing "/").
struct AgentCloudInfo {
    CloudCredential credential;
    QString workDir;

    static AgentCloudInfo of(CloudCredential credential);
};

// Whether a prompt carries the password or secret key as it is (for the clipboard) or masked (for
// the screen).
enum class AgentPromptSecrets { Full, Masked };

// One way for an outside agent to reach the library's data.
class AgentAccessPath {
public:
    virtual ~AgentAccessPath() = default;
    virtual bool isReady(const CloudCredential& credential) const = 0;
    // The text the user hands to the agent; absent when the credential is not ready.
    virtual std::optional<QString>
    buildPrompt(const AgentCloudInfo& info, AgentPromptSecrets secrets = AgentPromptSecrets::Full) const = 0;
};

// The outside store of agent skills the prompt names: a setting of the build.
struct AgentSkillStore {
    QString name;
    // Where the store's install instructions are.
    QString installGuideUrl;

    static AgentSkillStore fromBuild();
};

// Through the maker's command-line tool, which reads the snapshot from the user's WebDAV or S3
// storage.
class ContentCloudCliPath : public AgentAccessPath {
public:
    explicit ContentCloudCliPath(AgentSkillStore store = AgentSkillStore::fromBuild());

    // A complete credential of type "webdav" or "s3".
    bool isReady(const CloudCredential& credential) const override;
    std::optional<QString> buildPrompt(const AgentCloudInfo& info,
                                       AgentPromptSecrets secrets = AgentPromptSecrets::Full) const override;

    // The tool's "config init" command, one option a line joined by " \" line continuations. Every
    // value is single-quoted for the shell; "--force-path-style" takes "true" or "false" as the
    // credential's pathStyle reads, never its text.
    static QString configInitCommand(const CloudCredential& credential, const QString& workDir,
                                     AgentPromptSecrets secrets = AgentPromptSecrets::Full);
    // `value` (empty when absent) trimmed and wrapped in single quotes, each "'" written "'\''", so
    // the shell reads it literally.
    static QString q(const std::optional<QString>& value);

private:
    AgentSkillStore store_;
};

namespace AgentAccessPaths {
// The ways of this build, in order; the screen uses the first.
const std::vector<std::shared_ptr<const AgentAccessPath>>& all();
} // namespace AgentAccessPaths
