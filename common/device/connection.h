// A connection to a device that is closed on every path.
#pragma once

#include <cstdint>

#include "linkapi.h"

class Connection {
public:
    Connection() = default;
    ~Connection() { close(); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // CM_connect into this (closed) connection.
    linkapi_status open(uint32_t interface_address, const uint8_t* mac) {
        close();
        linkapi_handle opened = 0;
        const linkapi_status status = CM_connect(interface_address, mac, &opened);
        if (status == LINKAPI_OK) {
            handle_ = opened;
        }
        return status;
    }
    void close() {
        if (handle_ != 0) {
            CM_disconnect(handle_);  // the result tells nothing we could act on
            handle_ = 0;
        }
    }
    linkapi_handle handle() const { return handle_; }
    bool is_open() const { return handle_ != 0; }

private:
    linkapi_handle handle_ = 0;
};
