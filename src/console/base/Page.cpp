#include "console/base/Page.h"

#include "console/base/PageModel.h"
#include "console/base/ViewEnvironment.h"

#include <QHideEvent>
#include <QShowEvent>
#include <QSignalBlocker>

#include <algorithm>

namespace vigilex::view {

Page::Page(const ViewEnvironment &environment, QWidget *parent) : QWidget(parent), m_environment(environment) {}

Page::~Page()
{
    // The derived page is already gone, and nothing may reach it any more: its models, and what they own (a
    // page model's section models), lose every connection to the page before they stop, for a stop may say
    // that what they show changed. The models stop without telling anyone.
    m_subscriptions.clear();
    for (const QPointer<PageModel> &model : std::as_const(m_models)) {
        if (!model) {
            continue;
        }
        disconnect(model.data(), nullptr, this, nullptr);
        for (QObject *part : model->findChildren<QObject *>()) {
            disconnect(part, nullptr, this, nullptr);
        }
        const QSignalBlocker quiet(model.data());
        model->stop();
    }
}

bool Page::isBetweenPasses() const
{
    return std::none_of(m_models.cbegin(), m_models.cend(),
                        [](const QPointer<PageModel> &model) { return model && model->isPassing(); });
}

void Page::watch(PageModel *model)
{
    m_models.append(QPointer<PageModel>(model));
    if (m_active) {
        model->start();
    }
}

void Page::tickEvery(std::chrono::seconds period, std::function<void()> onTick)
{
    m_ticks.push_back(Tick{period, std::move(onTick)});
    if (m_active) {
        m_subscriptions.push_back(m_environment.tick.subscribe(period, m_ticks.back().onTick));
    }
}

void Page::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    activate();
}

void Page::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A minimised window keeps its pages visible to Qt (a spontaneous hide): they go on as when shown.
    if (!event->spontaneous() || !isVisible()) {
        deactivate();
    }
}

void Page::activate()
{
    if (m_active) {
        return;
    }
    m_active = true;
    for (const QPointer<PageModel> &model : std::as_const(m_models)) {
        if (model) {
            model->start();
        }
    }
    for (const Tick &tick : m_ticks) {
        m_subscriptions.push_back(m_environment.tick.subscribe(tick.period, tick.onTick));
    }
    activated();
}

void Page::deactivate()
{
    if (!m_active) {
        return;
    }
    m_active = false;
    deactivated();
    m_subscriptions.clear();
    for (const QPointer<PageModel> &model : std::as_const(m_models)) {
        if (model) {
            model->stop();
        }
    }
}

} // namespace vigilex::view
