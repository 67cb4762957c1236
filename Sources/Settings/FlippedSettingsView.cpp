/*
 * Builds the settings scroll area's empty document view and sets its object name.
 */
#include "FlippedSettingsView.h"

FlippedSettingsView::FlippedSettingsView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FlippedSettingsView"));
}
