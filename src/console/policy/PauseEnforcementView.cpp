#include "console/policy/PauseEnforcementView.h"

#include "agent/enforcement/PolicyEngine.h"
#include "console/kit/EmptyStateView.h"

#include <QVBoxLayout>

namespace vigilex {

PauseEnforcementView::PauseEnforcementView(ViewEnvironment environment, QWidget *parent)
    : QWidget(parent), m_environment(std::move(environment))
{
    setObjectName(QStringLiteral("PauseEnforcementView"));
    // Wide enough that the window, which takes its content's size, reads as a window and not a note.
    setMinimumWidth(360);
    auto *layout = new QVBoxLayout(this);
    const bool paused = m_environment.policyEngine.isPaused();
    layout->addWidget(new kit::EmptyStateView(
        QStringLiteral("Pause Enforcement"), QStringLiteral("pause.circle"),
        paused ? QStringLiteral("Enforcement is paused.") : QStringLiteral("Enforcement is not paused."), this));
}

} // namespace vigilex
