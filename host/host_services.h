// The host's global lookup and the services behind it. Tests switch services
// off to see how activations answer a host that lacks them.
#pragma once

#include <cstdint>

namespace jxhost {

struct HostServiceSwitches {
    bool item_info = true;              // "LW Item Info 2"
    bool panel_services = true;         // "LWPanelServices"
    void* panel_table = nullptr;        // the panel service table, once a panel host installs one
};

HostServiceSwitches& host_service_switches();

// The function handed to every activation.
void* host_global(const char* name, std::int32_t use);

// Restores the defaults when it goes out of scope (for tests).
struct ScopedServiceSwitches {
    HostServiceSwitches saved = host_service_switches();
    ~ScopedServiceSwitches() { host_service_switches() = saved; }
};

}  // namespace jxhost
