/*
 * Reports the same public-key information key as a feed build, but never makes an update
 * controller.
 */
#include "NoUpdateFramework.h"

QString NoUpdateFramework::publicKeyInfoKey() const {
    return QStringLiteral("CorvaneUpdatePublicKey");
}

std::unique_ptr<UpdaterController> NoUpdateFramework::makeStandardController() {
    return nullptr;
}
