// The host's global lookup: the item-info and panel service tables by name.
#include "host/host_services.h"

#include <cstring>

namespace jxhost {

namespace {

// The module only asks whether the item-info service exists; its slots are never called.
struct ItemInfoTable {
    void* slots[16];
};
ItemInfoTable item_info_table{};

}  // namespace

HostServiceSwitches& host_service_switches() {
    static HostServiceSwitches switches;
    return switches;
}

void* host_global(const char* name, std::int32_t) {
    if (!name) return nullptr;
    HostServiceSwitches& s = host_service_switches();
    if (std::strcmp(name, "LW Item Info 2") == 0) return s.item_info ? &item_info_table : nullptr;
    if (std::strcmp(name, "LWPanelServices") == 0) return s.panel_services ? s.panel_table : nullptr;
    return nullptr;
}

}  // namespace jxhost
