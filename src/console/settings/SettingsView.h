#pragma once

#include "console/shell/ViewEnvironment.h"

#include <QWidget>

namespace vigilex {

// The settings window's root view: reads the app lock, the alert service, the policy engine, the folder
// clean-up service, the share monitor and the permission checks.
class SettingsView : public QWidget
{
    Q_OBJECT
public:
    explicit SettingsView(ViewEnvironment environment, QWidget *parent = nullptr);

    const ViewEnvironment &environment() const { return m_environment; }

private:
    ViewEnvironment m_environment;
};

} // namespace vigilex
