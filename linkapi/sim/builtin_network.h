// The network the simulator shows when no description is named.
#pragma once

namespace linkapi_sim {

const char* builtin_network_json();

}  // namespace linkapi_sim
