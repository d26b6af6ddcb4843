// Attaching to an alias, sessions, passwords, server version, break and transactions.
#include "Export.h"
#include "engine/OraErrors.h"
#include "oci/Handles.h"
#include "oci/Logon.h"

#include <cstring>

using namespace qdsi;
using namespace qdsi::oci;
using engine::oraFail;

namespace {

// The logged-on session of a service context; throws ORA-01012 when there is none.
engine::Session &sessionOf(SvcCtxHandle &service)
{
    // A session handle whose engine session has ended counts as no session.
    if (!service.session || !service.session->session)
        throw oraFail(1012);
    return *service.session->session;
}

} // namespace

QDSI_EXPORT sword OCIServerAttach(
    OCIServer *srvhp, OCIError *errhp, const text *dblink, sb4 dblink_len, ub4)
{
    // Handles are checked before guarded runs, so an invalid handle returns without recording
    // anything on errhp.
    auto *server = handleOf<ServerHandle>(srvhp, OCI_HTYPE_SERVER);
    if (!server)
        return OCI_INVALID_HANDLE;
    return guarded(errhp, [&] {
        // A runtime_error while reading the configuration becomes ORA-00600 carrying its message.
        std::shared_ptr<engine::Config> config;
        try {
            config = engine::Config::current();
        } catch (const std::runtime_error &e) {
            throw oraFail(600, std::string("stand-in configuration: ") + e.what());
        }
        // The handle changes only when both the configuration and the alias are found. An unknown
        // alias raises ORA-12154.
        const engine::AliasEntry *alias = config->findAlias(textOf(dblink, dblink_len));
        if (!alias)
            throw oraFail(12154);
        // Holding the shared configuration on the handle keeps alive the configuration the alias
        // pointer was found in.
        server->config = config;
        server->alias = alias;
        return OCI_SUCCESS;
    });
}

QDSI_EXPORT sword OCIServerDetach(OCIServer *srvhp, OCIError *errhp, ub4)
{
    auto *server = handleOf<ServerHandle>(srvhp, OCI_HTYPE_SERVER);
    if (!server)
        return OCI_INVALID_HANDLE;
    clearError(errhp);
    // Only the alias is dropped. Later calls that need it, such as OCIPasswordChange and
    // OCIServerVersion, then raise ORA-03114.
    server->alias = nullptr;
    return OCI_SUCCESS;
}

QDSI_EXPORT sword OCISessionBegin(
    OCISvcCtx *svchp, OCIError *errhp, OCISession *usrhp, ub4 credt, ub4 mode)
{
    auto *service = handleOf<SvcCtxHandle>(svchp, OCI_HTYPE_SVCCTX);
    auto *user = handleOf<SessionHandle>(usrhp, OCI_HTYPE_SESSION);
    if (!service || !user)
        return OCI_INVALID_HANDLE;
    // The lock is taken before guarded, so this call runs one at a time with the other locked
    // calls on the same service context.
    std::lock_guard lock(service->callLock);
    return guarded(errhp, [&] {
        if (credt != OCI_CRED_RDBMS)
            throw oraFail(1017); // no operating-system authentication here
        if (user->session)
            throw oraFail(600, "session already begun");
        // SYSDBA is tested first, so a mode with both flags logs on as Sysdba.
        const LogonRole role = (mode & OCI_SYSDBA) ? LogonRole::Sysdba
            : (mode & OCI_SYSOPER)                 ? LogonRole::Sysoper
                                                   : LogonRole::Normal;
        const int warning = beginSession(*service, *user, user->password, false, role);
        // A non-zero warning from beginSession is reported with OCI_SUCCESS_WITH_INFO through
        // note. The session is begun either way.
        return warning ? note(errhp, warning, OCI_SUCCESS_WITH_INFO) : OCI_SUCCESS;
    });
}

QDSI_EXPORT sword OCISessionEnd(OCISvcCtx *svchp, OCIError *errhp, OCISession *usrhp, ub4)
{
    auto *service = handleOf<SvcCtxHandle>(svchp, OCI_HTYPE_SVCCTX);
    if (!service)
        return OCI_INVALID_HANDLE;
    // A null usrhp ends the service context's own session handle.
    SessionHandle *user
        = usrhp ? handleOf<SessionHandle>(usrhp, OCI_HTYPE_SESSION) : service->session;
    if (!user)
        return OCI_INVALID_HANDLE;
    std::lock_guard lock(service->callLock);
    clearError(errhp);
    // The engine session is released but the handle stays, so it can be begun again. Ending a
    // handle with no session still succeeds.
    user->session.reset();
    return OCI_SUCCESS;
}

QDSI_EXPORT sword OCIPasswordChange(OCISvcCtx *svchp, OCIError *errhp, const text *user_name,
    ub4 usernm_len, const text *opasswd, ub4 opasswd_len, const text *npasswd, ub4 npasswd_len,
    ub4 mode)
{
    auto *service = handleOf<SvcCtxHandle>(svchp, OCI_HTYPE_SVCCTX);
    if (!service)
        return OCI_INVALID_HANDLE;
    std::lock_guard lock(service->callLock);
    return guarded(errhp, [&] {
        ServerHandle *server = service->server;
        if (!server || !server->alias)
            throw oraFail(3114);
        // The name as written goes to the logons below, which fold it themselves: folded
        // twice, a quoted name ("Scott") would become another user (SCOTT).
        const std::string written = textOf(user_name, static_cast<sb4>(usernm_len));
        const std::string name = foldUserName(written);
        const std::string oldPassword = textOf(opasswd, static_cast<sb4>(opasswd_len));
        const std::string newPassword = textOf(npasswd, static_cast<sb4>(npasswd_len));
        // With OCI_AUTH the call needs no logged-on session. Without it, a missing session raises
        // ORA-01012.
        const bool withoutSession = (mode & OCI_AUTH) != 0;
        if (!withoutSession && (!service->session || !service->session->session))
            throw oraFail(1012);
        if (newPassword.empty())
            throw oraFail(988);
        // Check the old password (a logon that may be expired), then store the new one.
        SessionHandle probe;
        probe.userName = written;
        SvcCtxHandle check;
        check.server = server;
        beginSession(check, probe, oldPassword, true, LogonRole::PasswordCheck);
        probe.session.reset();
        {
            // The configuration's mutex guards the alias's user entries while the new password is
            // stored and the state set to Open.
            std::lock_guard configLock(server->config->mutex);
            auto &users = const_cast<engine::AliasEntry *>(server->alias)->users;
            auto &entry = users.at(name);
            entry.password = newPassword;
            entry.state = engine::PasswordState::Open;
        }
        // Without a session the call logs the user on with the new password, as the client does.
        if (withoutSession && service->session && !service->session->session) {
            service->session->userName = written;
            service->session->password = newPassword;
            beginSession(*service, *service->session, newPassword, false);
        }
        return OCI_SUCCESS;
    });
}

QDSI_EXPORT sword OCIServerVersion(
    void *hndlp, OCIError *errhp, text *bufp, ub4 bufsz, ub1 hndltype)
{
    const ServerHandle *server = nullptr;
    if (hndltype == OCI_HTYPE_SERVER)
        server = handleOf<ServerHandle>(hndlp, OCI_HTYPE_SERVER);
    else if (auto *service = handleOf<SvcCtxHandle>(hndlp, OCI_HTYPE_SVCCTX))
        server = service->server;
    if (!server)
        return OCI_INVALID_HANDLE;
    return guarded(errhp, [&] {
        if (!server->alias)
            throw oraFail(3114);
        // A null buffer or a size of zero copies nothing and still succeeds. Otherwise the banner
        // is cut to bufsz - 1 bytes and NUL-terminated.
        if (bufp && bufsz > 0) {
            const std::string &banner = server->alias->banner;
            const size_t n = std::min<size_t>(bufsz - 1, banner.size());
            std::memcpy(bufp, banner.data(), n);
            bufp[n] = '\0';
        }
        return OCI_SUCCESS;
    });
}

QDSI_EXPORT sword OCIBreak(void *hndlp, OCIError *errhp)
{
    // Runs without the service context's call lock: another thread holds it while it works.
    auto *service = handleOf<SvcCtxHandle>(hndlp, OCI_HTYPE_SVCCTX);
    if (!service) {
        // A server handle is accepted and the break does nothing.
        if (handleOf<ServerHandle>(hndlp, OCI_HTYPE_SERVER))
            return OCI_SUCCESS;
        return OCI_INVALID_HANDLE;
    }
    clearError(errhp);
    SessionHandle *user = service->session;
    // requestBreak is sent to the session that another thread may be running under the lock.
    if (user && user->session)
        user->session->requestBreak();
    return OCI_SUCCESS;
}

namespace {

template <class F> sword transactionCall(OCISvcCtx *svchp, OCIError *errhp, F &&action)
{
    auto *service = handleOf<SvcCtxHandle>(svchp, OCI_HTYPE_SVCCTX);
    if (!service)
        return OCI_INVALID_HANDLE;
    std::lock_guard lock(service->callLock);
    // Order inside the lock: find the session (ORA-01012 if none), open a Call, mark the statement
    // started, check the connection, then commit or roll back. Errors reach errhp through guarded.
    return guarded(errhp, [&] {
        engine::Session &session = sessionOf(*service);
        engine::Session::Call call(session, true);
        session.statementStarted();
        session.checkConnection();
        action(session);
        return OCI_SUCCESS;
    });
}

} // namespace

QDSI_EXPORT sword OCITransCommit(OCISvcCtx *svchp, OCIError *errhp, ub4)
{
    return transactionCall(svchp, errhp, [](engine::Session &s) { s.commit(); });
}

QDSI_EXPORT sword OCITransRollback(OCISvcCtx *svchp, OCIError *errhp, ub4)
{
    return transactionCall(svchp, errhp, [](engine::Session &s) { s.rollback(); });
}
