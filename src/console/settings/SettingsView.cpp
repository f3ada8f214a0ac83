/*
 * Builds the settings window's root as one platform-worded empty-state placeholder. The
 * environment is only stored and handed back through environment().
 */
#include "console/settings/SettingsView.h"

#include "console/kit/EmptyStateView.h"
#include "core/PlatformWording.h"

#include <QVBoxLayout>

namespace vigilex {

SettingsView::SettingsView(ViewEnvironment environment, QWidget *parent)
    : QWidget(parent), m_environment(std::move(environment))
{
    setObjectName(QStringLiteral("SettingsView"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new kit::EmptyStateView(QStringLiteral("Settings"), QStringLiteral("gearshape"),
                                              platformWording(QStringLiteral("This Mac's settings appear here.")),
                                              this));
}

} // namespace vigilex
