#include "console/policy/PauseEnforcementView.h"

#include "console/kit/EmptyStateView.h"

#include <QVBoxLayout>

namespace vigilex {

PauseEnforcementView::PauseEnforcementView(ViewEnvironment environment, QWidget *parent)
    : QWidget(parent), m_environment(std::move(environment))
{
    setObjectName(QStringLiteral("PauseEnforcementView"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new kit::EmptyStateView(QStringLiteral("Pause Enforcement"), QStringLiteral("pause.circle"),
                                          QStringLiteral("Enforcement is not paused."), this));
}

} // namespace vigilex
