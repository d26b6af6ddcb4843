/*
 * Checks a logon and attaches the new session to a service context, and provides two test hooks
 * that act on later logons. failNextLogon arms a one-shot error. holdLogons parks logons to one
 * alias, or to all, until it is called again with nullptr or a minute passes. beginSession waits
 * out any hold, then takes the injected error. It then checks the user and password under the
 * configuration mutex, then the requested role, then the password state. Only after every check
 * passes does it build the engine session, and it returns 0 or a warning code.
 */
#include "oci/Logon.h"

#include "engine/Security.h"
#include "engine/ShowcaseSchema.h"

#include "engine/OraErrors.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace qdsi::oci {

using engine::oraFail;
using engine::PasswordState;

namespace {

// 0 means no error is armed; beginSession's exchange(0) consumes it, so only one logon fails.
std::atomic<int> injectedLogonError { 0 };

// Held logons wait here until released; the wait is bounded so a forgotten hold cannot hang.
std::mutex holdMutex;
std::condition_variable holdChanged;
bool logonsHeld = false;
std::string heldAlias; // upper case; empty: every alias
int logonsWaiting = 0;
constexpr auto MaxHold = std::chrono::seconds(60);

bool holds(const std::string &alias)
{
    return logonsHeld && (heldAlias.empty() || heldAlias == alias);
}

// Counts itself in logonsWaiting while parked, so heldLogonCount lets a test see that a logon has
// reached the hold. The predicate is rechecked on each wake, and the wait ends after MaxHold even
// if the hold stays.
void waitWhileHeld(const std::string &alias)
{
    std::unique_lock lock(holdMutex);
    if (!holds(alias))
        return;
    ++logonsWaiting;
    holdChanged.wait_for(lock, MaxHold, [&] { return !holds(alias); });
    --logonsWaiting;
}

// Case-insensitive comparison checks sizes first and then folds each byte with toupper, so "Tiger"
// matches "TIGER" but not "Tigers".
bool samePassword(const std::string &a, const std::string &b, bool caseSensitive)
{
    if (caseSensitive)
        return a == b;
    // Without regard to case, as with case-insensitive logons on the server.
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(),
            [](unsigned char x, unsigned char y) { return std::toupper(x) == std::toupper(y); });
}

} // namespace

void failNextLogon(int code)
{
    injectedLogonError = code;
}

// A null alias lifts the hold. Waiters are notified after the lock is dropped, and each rechecks
// holds() against the new setting.
void holdLogons(const char *alias)
{
    {
        std::lock_guard lock(holdMutex);
        logonsHeld = alias != nullptr;
        heldAlias = alias ? std::string(alias) : std::string();
        std::transform(heldAlias.begin(), heldAlias.end(), heldAlias.begin(),
            [](unsigned char c) { return std::toupper(c); });
    }
    holdChanged.notify_all();
}

int heldLogonCount()
{
    std::lock_guard lock(holdMutex);
    return logonsWaiting;
}

// A quoted name keeps its case without the quotes: "\"Scott\"" gives Scott, while scott gives
// SCOTT. A lone quote character is shorter than 2 and is only upper-cased.
std::string foldUserName(const std::string &written)
{
    if (written.size() >= 2 && written.front() == '"' && written.back() == '"')
        return written.substr(1, written.size() - 2);
    std::string name = written;
    std::transform(
        name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::toupper(c); });
    return name;
}

int beginSession(SvcCtxHandle &service, SessionHandle &user, const std::string &password,
    bool allowExpired, LogonRole role)
{
    ServerHandle *server = service.server;
    if (server && server->alias)
        waitWhileHeld(server->alias->name);
    // Checked after the hold, so a held logon can still be made to fail once it is released, and
    // before the server check.
    if (const int injected = injectedLogonError.exchange(0))
        throw oraFail(injected);
    if (!server || !server->alias)
        throw oraFail(3114);
    const std::string name = foldUserName(user.userName);
    PasswordState state;
    bool sysdbaOnly = false, sysdba = false, sysoper = false;
    {
        std::lock_guard lock(server->config->mutex);
        // Users made and dropped by statements, also by other processes.
        engine::syncUsers(const_cast<engine::AliasEntry &>(*server->alias));
        const auto &users = server->alias->users;
        const auto it = users.find(name);
        // An empty name, an unknown user and a wrong password all give the same 1017.
        if (name.empty() || it == users.end()
            || !samePassword(it->second.password, password, server->alias->caseSensitivePasswords))
            throw oraFail(1017);
        state = it->second.state;
        sysdbaOnly = it->second.sysdbaOnly;
        // A SYSDBA-only user counts as having both administrative roles but cannot log on
        // normally.
        sysdba = it->second.sysdba || sysdbaOnly;
        sysoper = it->second.sysoper || sysdbaOnly;
    }
    if (sysdbaOnly && role == LogonRole::Normal)
        throw oraFail(28009);
    if ((role == LogonRole::Sysdba && !sysdba) || (role == LogonRole::Sysoper && !sysoper))
        throw oraFail(1031);
    if (state == PasswordState::Locked)
        throw oraFail(28000);
    if (state == PasswordState::Expired && !allowExpired)
        throw oraFail(28001);
    engine::checkCreateSession(*server->alias, name);
    user.session = std::make_unique<engine::Session>(server->config, *server->alias, name);
    if (role == LogonRole::Sysdba || role == LogonRole::Sysoper)
        user.session->setLogonRole(role == LogonRole::Sysdba ? "SYSDBA" : "SYSOPER");
    // The demo's larger schema is made the first time its user logs on.
    if (server->alias->demo && name == engine::showcaseSchemaName)
        engine::ensureShowcaseSchema(*user.session);
    // Set last, so a logon that throws leaves the service context without this session.
    service.session = &user;
    if (state == PasswordState::Expiring)
        return 28002;
    if (state == PasswordState::Grace)
        return 28011;
    return 0;
}

} // namespace qdsi::oci
