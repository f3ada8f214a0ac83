#pragma once

#include "console/base/PageModel.h"

namespace vigilex {

class FolderRetentionService;

// The folder clean-up page's model: loads the rules when the page is first shown and, while it is shown,
// reports every change of the clean-up service (rules, statuses, log, sweeps) through changed().
class FolderCleanupModel : public view::PageModel
{
    Q_OBJECT
public:
    FolderCleanupModel(FolderRetentionService &service, Clock &clock, QObject *parent = nullptr);

    const FolderRetentionService &service() const { return m_service; }

protected:
    void started() override;

private:
    void follow();

    FolderRetentionService &m_service;
};

} // namespace vigilex
