// The "Policy Name" section of the policy editor.

#include "console/policy/PolicyEditorView.h"

#include "console/kit/Widgets.h"
#include "console/policy/PolicyFormParts.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace vigilex {

using namespace policyeditor;
using namespace policyform;
using Section = PolicyEditorModel::Section;

// The title label and the text field below are built from the name the policy held when this
// section was built.
void PolicyEditorView::buildName(QVBoxLayout *layout, QWidget *parent)
{
    layout->addWidget(kit::titleLabel(policyNameTitle, parent));
    QLineEdit *name = kit::textField(m_model->policy().name, policyNameTitle, QStringLiteral("policyName"), 0, parent);
    layout->addWidget(name);
    // Each committed text goes to the model's setName inside quietly, the same wrapping the other
    // sections use for their text edits.
    commitText(m_tools.clock, name, [this](const QString &text) { quietly([&] { m_model->setName(text); }); });
}

} // namespace vigilex
