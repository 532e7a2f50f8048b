/*
 * Turns the account service's answers into one published session state. The stored session is
 * loaded from the constructor; after that each operation awaits the service and publishes once the
 * service has finished, so watchers react to a state the storage already reflects. Sign-in and
 * registration share one path that publishes either the session or the failure. Captcha and
 * password changes only pass through and leave the state alone.
 */
#include "account/src/providers/session_notifier.h"

#include "account/src/async/detached_task.h"
#include "account/src/log/caught_exception.h"
#include "account/src/services/account_service.h"

#include <QPointer>

using namespace Qt::StringLiterals;

SessionNotifier::SessionNotifier(AccountService& service)
    : StateNotifier<SessionState>(SessionState::loading())
    , service_(service)
{
    startDetached(loadStored(), u"SessionNotifier"_s);
}

QCoro::Task<> SessionNotifier::loadStored()
{
    // The notifier can be destroyed while the storage read is suspended; the guarded pointer turns
    // null then, and nothing is published.
    QPointer<SessionNotifier> self(this);
    try {
        std::optional<AccountSession> stored = co_await service_.getLocalSession();
        if (self)
            publish(std::move(stored));
    } catch (...) {
        logCaught(u"SessionNotifier"_s, u"stored session not loaded: "_s,
                  {.level = LogLevel::Warn, .detail = CaughtDetail::TypeOnly});
        if (self)
            publishFailure();
    }
}

std::optional<AccountSession> SessionNotifier::session() const
{
    // Null while loading or after a failure, so both read as no session, just like a data state
    // holding nullopt.
    const auto* value = state().value();
    return value != nullptr ? *value : std::nullopt;
}

void SessionNotifier::publish(std::optional<AccountSession> session)
{
    setState(SessionState::data(std::move(session)));
}

void SessionNotifier::publishFailure()
{
    // Must run inside a catch block: std::current_exception() is null elsewhere, and the state
    // would carry no error.
    setState(SessionState::error(std::current_exception()));
}

QCoro::Task<AccountSession> SessionNotifier::signIn(QCoro::Task<ApiResponse<AccountSession>> request,
                                                    QString password, QString fallback)
{
    try {
        // A refusal and a success without data both end in the throw below, so the caller gets a
        // session or an exception.
        ApiResponse<AccountSession> reply = co_await std::move(request);
        if (!reply.succeeded() || !reply.data)
            throw UserFacingError(reply.msg.isEmpty() ? fallback : reply.msg);
        // Set before the session is published: the watchers of a sign-in read it.
        lastPassword_ = password;
        publish(reply.data);
        co_return *reply.data;
    } catch (...) {
        publishFailure();
        throw;
    }
}

QCoro::Task<AccountSession> SessionNotifier::login(QString email, QString password)
{
    // The password is passed twice: once for the request, once to be kept if the server accepts
    // it.
    return signIn(service_.login(email, password), password, u"登录失败"_s);
}

QCoro::Task<AccountSession> SessionNotifier::registerAccount(QString email, QString password,
                                                             QString nickname)
{
    return signIn(service_.registerAccount(email, password, std::move(nickname)), password, u"注册失败"_s);
}

QCoro::Task<bool> SessionNotifier::sendCaptcha(QString email)
{
    return service_.sendCaptcha(std::move(email));
}

QCoro::Task<bool> SessionNotifier::modifyPassword(QString email, QString password, QString captcha)
{
    return service_.modifyPassword(std::move(email), std::move(password), std::move(captcha));
}

QCoro::Task<std::optional<AccountSession>> SessionNotifier::updateNickname(QString nickname)
{
    // An empty answer means nothing was renamed; the state keeps its session and no change is
    // signalled.
    std::optional<AccountSession> renamed = co_await service_.updateNickname(std::move(nickname));
    if (renamed)
        publish(renamed);
    co_return renamed;
}

QCoro::Task<> SessionNotifier::logout()
{
    // Dropped before the first await, so nobody can read it while the sign-out is under way.
    lastPassword_.reset();
    if (const std::optional<AccountSession> current = session(); current && !current->objectId.isEmpty())
        co_await service_.signout(current->objectId);
    // Runs whatever signout() answered, since that result is ignored.
    co_await service_.logout();
    publish(std::nullopt);
}

QCoro::Task<bool> SessionNotifier::deleteAccount()
{
    const std::optional<AccountSession> current = session();
    if (!current || current->email.isEmpty())
        co_return false;
    const ApiResponse<Json> reply = co_await service_.deleteAccount(current->email, current->token);
    if (!reply.succeeded())
        throw UserFacingError(reply.msg.isEmpty() ? u"注销失败"_s : reply.msg);
    // Reached only after the server confirmed, so a refusal leaves storage, password and state
    // untouched.
    co_await service_.logout();
    lastPassword_.reset();
    publish(std::nullopt);
    co_return true;
}

QCoro::Task<> SessionNotifier::setSession(AccountSession session)
{
    // If saving throws, the publish is skipped and the state keeps its former session.
    co_await service_.saveSession(session);
    publish(std::move(session));
}

QCoro::Task<std::optional<AccountSession>> SessionNotifier::refreshSession()
{
    std::optional<AccountSession> answer = co_await service_.refreshSession();
    // setState() does not compare values, so `changed` fires even for an equal session and
    // restarts the app configuration load.
    publish(answer);
    co_return answer;
}
