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
    sleep_ms(1000);
    connection_.close();
    return status;
}
