#pragma once

#include "UpdateFramework.h"

/// A build without an update feed, as distribution packages are: the package manager updates them.
class NoUpdateFramework final : public UpdateFramework {
public:
    /// "CorvaneUpdatePublicKey", the information key a build with an update feed would carry.
    QString publicKeyInfoKey() const override;
    /// Always nothing.
    std::unique_ptr<UpdaterController> makeStandardController() override;
};
