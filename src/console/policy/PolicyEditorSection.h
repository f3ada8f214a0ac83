#pragma once

#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace vigilex {

// One section of the policy editor's form: its controls are made afresh from the policy whenever an edit
// changes what it shows (a rule added or removed, a choice that shows or hides controls).
class PolicyEditorSection : public QWidget
{
    Q_OBJECT
public:
    using Build = std::function<void(QVBoxLayout *, QWidget *)>;

    PolicyEditorSection(const QString &objectName, Build build, QWidget *parent);

    void rebuild();

private:
    Build m_build;
    QVBoxLayout *m_layout;
    QWidget *m_content = nullptr;
};

} // namespace vigilex
