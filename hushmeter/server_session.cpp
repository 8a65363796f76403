#include "server_session.h"

#include <cstdio>

#include "sleep.h"

Status ServerSession::end() {
    if (!connection_.is_open()) {
        return kStatusOk;
    }
    const Status status = CERT_disable_cert(connection_.handle(), LINKAPI_TIMEOUT);
    if (status != kStatusOk) {
        std::fprintf(stderr, "\r(!) failed to disable cert on the server");
    }
    sleep_ms_fully(1000);  // an interrupted run still ends the mode as usual
    connection_.close();
    return status;
}
