// The connection to the station being measured. Whatever ends the
// measurement, the station leaves noise-measurement mode and is
// disconnected: end() does it and answers the status of the disable;
// the destructor does it for a path that did not call end().
#pragma once

#include "connection.h"
#include "status.h"

class ServerSession {
public:
    ServerSession() = default;
    ~ServerSession() { end(); }
    ServerSession(const ServerSession&) = delete;
    ServerSession& operator=(const ServerSession&) = delete;

    Connection& connection() { return connection_; }
    bool is_open() const { return connection_.is_open(); }

    // Disables noise measurement on an open connection (up to five tries,
    // 300 ms apart), waits 1000 ms and disconnects; answers the status of the
    // last try. kStatusOk when nothing was open.
    Status end();

private:
    Connection connection_;
};
