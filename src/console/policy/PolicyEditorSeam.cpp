/*
 * Makes the policy editor view from the environment and inputs, handing it back as a plain
 * QWidget.
 */
#include "console/policy/PolicyEditorSeam.h"

#include "console/policy/PolicyEditorView.h"

namespace vigilex {

QWidget *makePolicyEditor(const ViewEnvironment &environment, PolicyEditorInputs inputs, QWidget *parent)
{
    return new PolicyEditorView(environment, std::move(inputs), parent);
}

} // namespace vigilex
