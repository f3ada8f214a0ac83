#pragma once

#include "console/policy/PolicyEditorModel.h"

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace vigilex {

class AppSearchSelector;
class Clock;
struct ViewEnvironment;

// What the policy editor's controls use besides the policy: the clock (a text field commits after a pause
// in typing; a time window shows whether it is active now), this computer's serial, the clean-up service's
// check of a folder, an example folder of this system, and the app pickers of the rules.
struct PolicyEditorTools
{
    // Makes an app picker holding `bundleIds`; `singleSelection` keeps at most one app.
    using AppPicker = std::function<AppSearchSelector *(QStringList bundleIds, bool singleSelection, QWidget *parent)>;

    Clock &clock;
    QString thisComputerSerial;
    PolicyEditorModel::FolderCheck folderCheck;
    // The folder field's placeholder: a folder under this system's shared folder.
    QString exampleFolder;
    AppPicker appPicker;

    // The tools of the console's environment.
    static PolicyEditorTools of(const ViewEnvironment &environment);
};

} // namespace vigilex
