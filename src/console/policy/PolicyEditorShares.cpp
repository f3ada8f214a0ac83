// The "Network Shares" section of the policy editor: one card per monitored share.

#include "console/policy/PolicyEditorView.h"

#include "console/kit/CardFrame.h"
#include "console/kit/Palette.h"
#include "console/kit/TextStyles.h"
#include "console/kit/Widgets.h"
#include "console/policy/PolicyFormParts.h"
#include "console/policy/PolicyWarningLine.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace vigilex {

using namespace policyeditor;
using namespace policyform;
using Section = PolicyEditorModel::Section;

void PolicyEditorView::buildShares(QVBoxLayout *layout, QWidget *parent)
{
    QHBoxLayout *header = headerRow(layout, sharesTitle, parent);
    QPushButton *add =
        addButton(QStringLiteral("Add Share"), QStringLiteral("Add Share"), QStringLiteral("addShare"), parent);
    header->addWidget(add);
    connect(add, &QPushButton::clicked, this, [this] { m_model->addShare(); });
    // One label serves two purposes: the empty-list text in subheadline style, or the explanation
    // in caption style once any share exists.
    const bool empty = m_model->policy().monitoredShares.empty();
    layout->addWidget(kit::textLabel(empty ? noShares : sharesExplanation,
                                     empty ? kit::TextStyle::subheadline : kit::TextStyle::caption,
                                     kit::Foreground::secondary, QStringLiteral("sharesExplanation"), parent));
    // One card is built per share, in the policy's order; add and remove call the model directly,
    // without quietly.
    for (const MonitoredShare &share : m_model->policy().monitoredShares) {
        layout->addWidget(shareCard(share, parent));
    }
}

QWidget *PolicyEditorView::shareCard(const MonitoredShare &share, QWidget *parent)
{
    kit::CardFrame *frame = card(QStringLiteral("shareCard"), parent);
    // The handlers capture the share's id rather than the reference, so they look the share up
    // again in the model's current list.
    const QUuid id = share.id;
    auto *top = new QHBoxLayout;
    QLineEdit *name =
        kit::textField(share.name, QStringLiteral("Display name (optional)"), QStringLiteral("shareName"), 250, frame);
    top->addWidget(name);
    top->addStretch(1);
    QToolButton *remove = trashButton(deleteLabel(share.displayName()), QStringLiteral("deleteShare"), frame);
    top->addWidget(remove);
    frame->contentLayout()->addLayout(top);
    // The delete button's accessible name is rebuilt from the share's current display name; if no
    // share has this id any more, the name stays as it was.
    const auto relabel = [this, id, remove] {
        for (const MonitoredShare &s : m_model->policy().monitoredShares) {
            if (s.id == id) {
                remove->setAccessibleName(deleteLabel(s.displayName()));
                return;
            }
        }
    };
    // The name is stored first, so relabel reads the new display name.
    commitText(m_tools.clock, name, [this, id, relabel](const QString &text) {
        quietly([&] { m_model->setShareName(id, text); });
        relabel();
    });
    connect(remove, &QToolButton::clicked, this, [this, id] { m_model->removeShare(id); });

    auto *addressRow = new QHBoxLayout;
    addressRow->setSpacing(6);
    addressRow->addWidget(kit::textLabel(QStringLiteral("Address"), kit::TextStyle::callout, kit::Foreground::secondary,
                                         QStringLiteral("addressLabel"), frame));
    QLineEdit *address =
        kit::textField(share.address, QStringLiteral("smb://server/share"), QStringLiteral("shareAddress"), 320, frame);
    address->setAccessibleName(QStringLiteral("Address"));
    addressRow->addWidget(address);
    addressRow->addStretch(1);
    frame->contentLayout()->addLayout(addressRow);
    auto *warning = new PolicyWarningLine(QStringLiteral("addressWarning"), frame);
    // The warning starts from the stored address, then follows every keystroke through
    // textChanged, before anything is committed.
    warning->show(addressWarning(share.address));
    frame->addWidget(warning);
    connect(address, &QLineEdit::textChanged, this,
            [warning](const QString &text) { warning->show(addressWarning(text)); });
    commitText(m_tools.clock, address, [this, id, address, relabel](const QString &text) {
        quietly([&] { m_model->setShareAddress(id, text); });
        // A password typed into the address is not kept: the field shows what was stored.
        const QString stored = addressForPolicy(text);
        if (stored != text) {
            address->setText(stored);
        }
        // relabel runs after an address commit as well as after a name commit.
        relabel();
    });

    auto *userRow = new QHBoxLayout;
    userRow->setSpacing(6);
    userRow->addWidget(kit::textLabel(QStringLiteral("User name"), kit::TextStyle::callout, kit::Foreground::secondary,
                                      QStringLiteral("userLabel"), frame));
    QLineEdit *user = kit::textField(share.username, QStringLiteral("Leave empty for guest access"),
                                     QStringLiteral("shareUser"), 250, frame);
    user->setAccessibleName(QStringLiteral("User name"));
    userRow->addWidget(user);
    userRow->addStretch(1);
    frame->contentLayout()->addLayout(userRow);
    commitText(m_tools.clock, user,
               [this, id](const QString &text) { quietly([&] { m_model->setShareUsername(id, text); }); });

    QCheckBox *remount = kit::toggle(QStringLiteral("Reconnect automatically when it drops"), share.autoRemount,
                                     QStringLiteral("autoRemount"), frame);
    frame->addWidget(remount);
    // The toggle's value reaches the model inside quietly, just as the text edits do.
    connect(remount, &QCheckBox::toggled, this,
            [this, id](bool on) { quietly([&] { m_model->setShareAutoRemount(id, on); }); });
    return frame;
}

} // namespace vigilex
