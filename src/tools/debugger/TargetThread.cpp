#include "tools/debugger/TargetThread.h"

#include "classlib/Exception.h"
#include "oracle/OracleError.h"
#include "oracle/OracleQuery.h"
#include "oracle/ScreenServices.h"

namespace qd {

namespace {

// ORA-01013: the user ended the call; the window asked for that and says nothing about it.
constexpr int kCallCancelled = 1013;

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'$' || c == u'#';
}

} // namespace

bool IsPlsqlBlock(const QString &script)
{
    const qsizetype n = script.size();
    qsizetype at = 0;
    for (;;) {
        while (at < n && script[at].isSpace())
            ++at;
        if (script.mid(at, 2) == u"--") {
            at = script.indexOf(u'\n', at);
            if (at < 0)
                return false;
        } else if (script.mid(at, 2) == u"/*") {
            at = script.indexOf(u"*/", at + 2);
            if (at < 0)
                return false;
            at += 2;
        } else if (script.mid(at, 2) == u"<<") {
            at = script.indexOf(u">>", at + 2);
            if (at < 0)
                return false;
            at += 2;
        } else {
            break;
        }
    }
    qsizetype end = at;
    while (end < n && isWordChar(script[end]))
        ++end;
    const QString word = script.mid(at, end - at).toUpper();
    return word == u"DECLARE" || word == u"BEGIN";
}

TTargetThread::TTargetThread(TOracleSession *session, TOracleQuery *query,
    const QStringList &script, Hooks hooks, QObject *parent)
    : QObject(parent)
    , m_session(session)
    , m_query(query)
    , m_hooks(std::move(hooks))
    , m_job(new DatabaseJob(this))
{
    const QString text = script.join(u'\n');
    if (text.trimmed().isEmpty()) {
        m_hooks.SetRunning(false);
        throw Exception(QStringLiteral("Nothing to trace."));
    }
    const QString parseFailure = QStringLiteral("Could not parse the main program:\r\n");
    // A parse of anything but a block runs it on the server (data definition does), so other
    // text never reaches the check.
    if (!IsPlsqlBlock(text)) {
        m_hooks.SetRunning(false);
        throw Exception(parseFailure
            + QStringLiteral("The test script must be one PL/SQL block "
                             "(DECLARE ... BEGIN ... END; or BEGIN ... END;)."));
    }
    try {
        m_hooks.ParseCheck(text);
    } catch (const Exception &e) {
        m_hooks.SetRunning(false);
        throw Exception(parseFailure + e.Message());
    }
    m_script = script;
    connect(m_job, &DatabaseJob::finished, this, [this](std::exception_ptr) {
        if (m_hooks.SetRunning)
            m_hooks.SetRunning(false);
        emit Finished();
    });
    m_hooks.SetRunning(true);
    m_job->Start(m_session, [this](DatabaseJob::Context &context) { Execute(context); });
}

TTargetThread::~TTargetThread()
{
    // The worker reads this object's members: it is joined while they are whole.
    m_hooks = Hooks();
    delete m_job; // detaches, breaks the target's call and joins
}

void TTargetThread::Detach()
{
    m_hooks = Hooks();
    m_job->Detach();
}

void TTargetThread::Execute(DatabaseJob::Context &)
{
    try {
        m_query->SetThreaded(false);
        m_query->SQL().SetText(m_script.join(u'\n'));
        m_query->Execute(); // blocks while the debugger holds the target
        m_query->Close();
    } catch (const EOracleError &e) {
        m_query->Close();
        if (e.ErrorCode() == kCallCancelled)
            return;
        m_errorText = QStringLiteral("Error while executing:\r\n") + e.Message();
    } catch (const Exception &e) {
        m_query->Close();
        m_errorText = QStringLiteral("Error while executing:\r\n") + e.Message();
    }
}

} // namespace qd
