#include "ApplicationName.h"

#include "AppDelegate.h"

namespace {

bool isText(const QVariant& value) {
    return value.typeId() == QMetaType::QString;
}

} // namespace

QString applicationName(const BundleInfo& bundle) {
    // An empty display name is still the name the bundle asks for; only a missing or non-text value falls through.
    if (const QVariant displayName = bundle.objectForInfoDictionaryKey(QStringLiteral("CFBundleDisplayName"));
        isText(displayName))
        return displayName.toString();
    if (const QVariant name = bundle.objectForInfoDictionaryKey(QStringLiteral("CFBundleName")); isText(name))
        return name.toString();
    return QStringLiteral("Corvane");
}

QString AppDelegate::applicationName() const {
    return ::applicationName(platform_.bundle);
}
