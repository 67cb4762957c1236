#pragma once

#include "BundleInfo.h"

#include <QString>

/// The application's name as shown to the user: "CFBundleDisplayName", else "CFBundleName", else "Corvane".
QString applicationName(const BundleInfo& bundle);
