/*
 * Builds the Enforcement menu from the engine's pause state and routes its two commands. A resume
 * goes straight to the engine, and a pause request goes to the window opener with the pause
 * window's id. The menu is refilled each time it opens and, queued, after every pause or
 * resume-time change.
 */
#include "console/shell/EnforcementMenu.h"

#include "agent/enforcement/PolicyEngine.h"
#include "console/base/ViewEnvironment.h"
#include "console/shell/MenuBarView.h"

namespace vigilex {

EnforcementMenu::EnforcementMenu(PolicyEngine &engine, std::function<void(const QString &id)> openWindow,
                                 QWidget *parent)
    : QMenu(QStringLiteral("Enforcement"), parent), m_engine(&engine), m_openWindow(std::move(openWindow))
{
    setObjectName(QStringLiteral("enforcementMenu"));
    setAccessibleName(QStringLiteral("Enforcement"));
    connect(this, &QMenu::aboutToShow, this, &EnforcementMenu::rebuild);
    // Queued: "Resume Now" must not see its own menu rebuilt under it.
    connect(&engine, &PolicyEngine::pausedChanged, this, &EnforcementMenu::rebuild, Qt::QueuedConnection);
    connect(&engine, &PolicyEngine::pauseResumeAtChanged, this, &EnforcementMenu::rebuild, Qt::QueuedConnection);
    // Filled once here so the menu has entries before it is first shown or the engine first
    // signals.
    rebuild();
}

void EnforcementMenu::rebuild()
{
    // m_engine is a QPointer that reads null once the engine is destroyed; the entries then fall
    // back to the Pause entry alone, whose handler needs only the callback.
    const bool paused = m_engine && m_engine->isPaused();
    const auto entries = menus::enforcementMenuEntries(m_engine != nullptr, paused,
                                                       m_engine ? m_engine->pauseRemainingText() : std::nullopt);
    menus::fill(*this, entries, [this](const menus::Entry &entry) {
        switch (entry.command) {
        case menus::Command::resumeEnforcement:
            if (m_engine) {
                m_engine->resume();
            }
            break;
        case menus::Command::pauseEnforcement:
            if (m_openWindow) {
                m_openWindow(WindowId::pauseEnforcement);
            }
            break;
        default:
            break;
        }
    });
}

} // namespace vigilex
