#include "console/policy/PolicyEditorSeam.h"

#include "console/kit/TextStyles.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <memory>

namespace vigilex {

QWidget *makePolicyEditor(const ViewEnvironment &, PolicyEditorInputs inputs, QWidget *parent)
{
    auto *editor = new QWidget(parent);
    editor->setObjectName(QStringLiteral("policyEditor"));
    editor->setAccessibleName(QStringLiteral("Policy Editor"));
    auto *layout = new QVBoxLayout(editor);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(8);

    auto *title = new QLabel(QStringLiteral("Policy Name"), editor);
    title->setObjectName(QStringLiteral("policyNameTitle"));
    kit::styleLabel(title, kit::TextStyle::headline);
    layout->addWidget(title);

    auto *name = new QLineEdit(inputs.policy.name, editor);
    name->setObjectName(QStringLiteral("policyName"));
    name->setPlaceholderText(QStringLiteral("Policy Name"));
    name->setAccessibleName(QStringLiteral("Policy Name"));
    layout->addWidget(name);
    layout->addStretch(1);

    // The working copy lives as long as the editor; each change of the name is saved at once.
    auto state = std::make_shared<PolicyEditorInputs>(std::move(inputs));
    QObject::connect(name, &QLineEdit::textEdited, editor, [state](const QString &text) {
        state->policy.name = text;
        if (state->onSave) {
            state->onSave(state->policy);
        }
    });
    return editor;
}

} // namespace vigilex
