#pragma once

#include "console/shell/ViewEnvironment.h"

#include <QWidget>

namespace vigilex {

// The content of the "Pause Enforcement" window: reads the policy engine and the app lock.
class PauseEnforcementView : public QWidget
{
    Q_OBJECT
public:
    explicit PauseEnforcementView(ViewEnvironment environment, QWidget *parent = nullptr);

    const ViewEnvironment &environment() const { return m_environment; }

private:
    ViewEnvironment m_environment;
};

} // namespace vigilex
