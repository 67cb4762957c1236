#pragma once

#include "Error.h"

#include <QString>

#include <memory>

/// The registration status of a login item or agent, with the platform's numbering.
enum class ServiceStatus {
    notRegistered = 0,
    enabled = 1,
    requiresApproval = 2,
    notFound = 3,
};

/// One registrable service: the application as a login item, or a per-user agent.
class ServiceRegistration {
public:
    virtual ~ServiceRegistration() = default;
    /// The current status, asked afresh.
    virtual ServiceStatus status() const = 0;
    /// Registers the service.
    virtual Status registerService() = 0;
    /// Unregisters the service.
    virtual Status unregisterService() = 0;
};

/// Hands out the registrable services.
class ServiceManagement {
public:
    virtual ~ServiceManagement() = default;
    /// The application itself as a login item.
    virtual std::unique_ptr<ServiceRegistration> mainAppService() = 0;
    /// The per-user agent with the given definition name.
    virtual std::unique_ptr<ServiceRegistration> agentService(const QString& name) = 0;
};
