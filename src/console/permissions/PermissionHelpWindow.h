#pragma once

#include "console/permissions/PermissionHelpModel.h"

#include <QPointer>
#include <QWidget>

class QPushButton;
class QVBoxLayout;

namespace vigilex {

// The help for a missing grant: for App Management and Full Disk Access, the state, what is needed,
// every place that refused access and the commands an administrator would run (selectable text; nothing
// is run). Follows the findings as they change, so the grant watch's checks show here by themselves.
// "Check Again" runs a check; "Close" hides the window.
class PermissionHelpWindow : public QWidget
{
    Q_OBJECT
public:
    PermissionHelpWindow(SystemPermissions &permissions, const QString &anchor, QWidget *parent = nullptr);

    // Puts the anchor's section first.
    void setAnchor(const QString &anchor);
    QString anchor() const { return m_anchor; }
    // The sections on screen, in order.
    const std::vector<PermissionHelpSection> &sections() const { return m_sections; }

private:
    void rebuild();

    QPointer<SystemPermissions> m_permissions;
    QString m_anchor;
    QString m_userName;
    std::vector<PermissionHelpSection> m_sections;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_contentLayout = nullptr;
};

} // namespace vigilex
