#include "StandaloneWatchdogService.h"

Status StandaloneWatchdogService::registerIfNeeded() {
    const std::unique_ptr<ServiceRegistration> agent = services_.agentService(plistName);
    if (agent->status() == ServiceStatus::enabled)
        return {};
    return agent->registerService();
}

Status StandaloneWatchdogService::unregisterIfNeeded() {
    const std::unique_ptr<ServiceRegistration> agent = services_.agentService(plistName);
    const ServiceStatus status = agent->status();
    // A registration still awaiting approval is a registration too: it would start running once approved.
    if (status == ServiceStatus::enabled || status == ServiceStatus::requiresApproval)
        return agent->unregisterService();
    return {};
}
