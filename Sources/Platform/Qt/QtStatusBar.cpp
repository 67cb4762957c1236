#include "QtStatusBar.h"

#include "QtStatusItem.h"

std::unique_ptr<StatusItem> QtStatusBar::makeStatusItem() {
    return std::make_unique<QtStatusItem>();
}
