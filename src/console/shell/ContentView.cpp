#include "console/shell/ContentView.h"

#include "console/kit/EmptyStateView.h"

#include <QVBoxLayout>

namespace vigilex {

ContentView::ContentView(ViewEnvironment environment, QWidget *parent)
    : QWidget(parent), m_environment(std::move(environment))
{
    setObjectName(QStringLiteral("ContentView"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new kit::EmptyStateView(QStringLiteral("QUAV Vigilex"), QStringLiteral("shield.checkered"),
                                              QStringLiteral("Fleet machines, alerts and policies appear here."),
                                              this));
}

} // namespace vigilex
