#pragma once

// A view's listener registrations with one component, removed together when the view lets go
// of it. A component that is destroyed takes its listener tables with it: then they are only
// forgotten.

#include "ftp/Ftp.h"

#include <utility>
#include <vector>

namespace qd {

class TMFtpListeners {
public:
    void Add(TMFtp &client, int code, TMFtpEvent handler)
    {
        keep(Kind::Notify, code, client.AddListener(code, std::move(handler)));
    }
    void AddInfo(TMFtp &client, TMFtpInfoEvent handler)
    {
        keep(Kind::Info, 0, client.AddInfoListener(std::move(handler)));
    }
    void AddErrors(TMFtp &client, TMFtpErrorEvent handler)
    {
        keep(Kind::Error, 0, client.AddErrorListener(std::move(handler)));
    }

    // Removes every registration from client; with no client (it is gone) only forgets them.
    void RemoveAll(TMFtp *client)
    {
        if (client)
            for (const Registration &r : m_registrations) {
                if (r.kind == Kind::Notify)
                    client->RemoveListener(r.code, r.slot);
                else if (r.kind == Kind::Info)
                    client->RemoveInfoListener(r.slot);
                else
                    client->RemoveErrorListener(r.slot);
            }
        m_registrations.clear();
    }

private:
    enum class Kind { Notify, Info, Error };
    struct Registration {
        Kind kind;
        int code;
        int slot;
    };
    void keep(Kind kind, int code, int slot)
    {
        if (slot > 0) // a full table or an empty handler gives no slot
            m_registrations.push_back({ kind, code, slot });
    }

    std::vector<Registration> m_registrations;
};

} // namespace qd
