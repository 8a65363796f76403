#include "server_session.h"

#include <cstdio>

#include "sleep.h"

namespace {

// Disabling is tried as often as enabling: one transient failure must not
// leave the station in noise-measurement mode.
constexpr int kDisableTries = 5;
constexpr uint32_t kDisableRetryWaitMs = 300;
constexpr uint32_t kDisconnectWaitMs = 1000;

}  // namespace

Status ServerSession::end() {
    if (!connection_.is_open()) {
        return kStatusOk;
    }
    // an interrupted run still ends the mode as usual: these waits are kept
    Status status = kStatusOk;
    for (int attempt = 1; attempt <= kDisableTries; ++attempt) {
        status = CERT_disable_cert(connection_.handle(), LINKAPI_TIMEOUT);
        if (status == kStatusOk) {
            break;
        }
        if (attempt < kDisableTries) {
            sleep_ms_fully(kDisableRetryWaitMs);
        }
    }
    if (status != kStatusOk) {
        std::fprintf(stderr, "\r(!) failed to disable cert on the server");
    }
    sleep_ms_fully(kDisconnectWaitMs);
    connection_.close();
    return status;
}
