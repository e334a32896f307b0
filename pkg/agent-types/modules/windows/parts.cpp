// Hardware parts: processors, video controllers, memory modules, PCI
// devices, disks and Fibre Channel adapters, each from its cached results.
#include "pkg/agent-types/modules/windows/windows_module.h"
#include "pkg/agent-types/settings/settings.h"

namespace quillet::windows {

// Settings decide which readers run, except the PCI reader, which always runs; parts are appended
// in reader order: processors, video controllers, memory, PCI, disks, adapters.
std::vector<types::Part> windowsModule::CollectParts() {
    return Guarded(std::vector<types::Part>{}, [this] {
        const settings::GetElements& ge = Settings->GetElements;
        std::vector<types::Part> out;
        auto append = [&out](std::vector<types::Part> parts) {
            for (types::Part& p : parts) out.push_back(std::move(p));
        };
        if (ge.CPUInfo) append(collectCPUParts());
        // The video parts are kept apart and read before the PCI devices because collectPCIParts
        // drops devices whose names contain a video controller's name; with GPUInfo off this list
        // stays empty and nothing is dropped.
        std::vector<types::Part> gpus;
        if (ge.GPUInfo) {
            gpus = Guarded(std::vector<types::Part>{}, [this] { return collectGPUParts(); });
            append(gpus);
        }
        if (ge.MemoryInfo) append(collectRAMParts());
        append(collectPCIParts(gpus));
        if (ge.HddInfo) append(collectHDDParts());
        if (ge.HbaInfo) {
            append(Guarded(std::vector<types::Part>{}, [this] { return getHbaDevicesAndPorts(); }));
        }
        return out;
    });
}

}  // namespace quillet::windows
