/*
 * Relays the folder retention service's change signals as the page model's change notification,
 * but only while the page runs. It loads rules from disk on a start that finds no local rules in
 * memory.
 */
#include "console/cleanup/FolderCleanupModel.h"

#include "agent/enforcement/FolderRetentionService.h"

namespace vigilex {

FolderCleanupModel::FolderCleanupModel(FolderRetentionService &service, Clock &clock, QObject *parent)
    : view::PageModel(clock, parent), m_service(service)
{
    // Every one of these service changes funnels into follow, which passes it on only while
    // running.
    for (auto signal : {&FolderRetentionService::rulesChanged, &FolderRetentionService::policyRulesChanged,
                        &FolderRetentionService::logChanged, &FolderRetentionService::ruleStatusChanged,
                        &FolderRetentionService::lastSweepChanged}) {
        connect(&m_service, signal, this, &FolderCleanupModel::follow);
    }
    connect(&m_service, &FolderRetentionService::sweepingChanged, this, &FolderCleanupModel::follow);
}

void FolderCleanupModel::started()
{
    if (m_service.rules().empty()) {
        m_service.loadRules();
    }
    // Notifies even when nothing was loaded, so the page draws the current state on each start.
    notifyChanged();
}

void FolderCleanupModel::follow()
{
    if (isRunning()) {
        notifyChanged();
    }
}

} // namespace vigilex
