#pragma once

#include "ServiceManagement.h"

#include <QHash>
#include <QStringList>

/// Registrable services kept in memory: status, scripted failures, and a log of requests.
class FakeServiceManagement final : public ServiceManagement {
public:
    struct Entry {
        ServiceStatus status = ServiceStatus::notRegistered;
        /// When set, registering fails with this error.
        std::optional<Error> registerFailure;
        /// When set, unregistering fails with this error.
        std::optional<Error> unregisterFailure;
    };

    std::unique_ptr<ServiceRegistration> mainAppService() override { return agentService(QStringLiteral("main")); }
    std::unique_ptr<ServiceRegistration> agentService(const QString& name) override;

    /// The entry for a name ("main" for the login item).
    Entry& entry(const QString& name) { return entries[name]; }

    QHash<QString, Entry> entries;
    /// "register NAME" and "unregister NAME", in order.
    QStringList requests;
};

inline std::unique_ptr<ServiceRegistration> FakeServiceManagement::agentService(const QString& name) {
    class Registration final : public ServiceRegistration {
    public:
        Registration(FakeServiceManagement& owner, QString name) : owner_(owner), name_(std::move(name)) {}
        ServiceStatus status() const override { return owner_.entries[name_].status; }
        Status registerService() override {
            owner_.requests.append(QStringLiteral("register ") + name_);
            Entry& entry = owner_.entries[name_];
            if (entry.registerFailure)
                return *entry.registerFailure;
            entry.status = ServiceStatus::enabled;
            return {};
        }
        Status unregisterService() override {
            owner_.requests.append(QStringLiteral("unregister ") + name_);
            Entry& entry = owner_.entries[name_];
            if (entry.unregisterFailure)
                return *entry.unregisterFailure;
            entry.status = ServiceStatus::notRegistered;
            return {};
        }

    private:
        FakeServiceManagement& owner_;
        QString name_;
    };
    return std::make_unique<Registration>(*this, name);
}
