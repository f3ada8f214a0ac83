#pragma once

#include "console/shell/ViewEnvironment.h"

#include <QWidget>

namespace vigilex {

// The main window's root view.
class ContentView : public QWidget
{
    Q_OBJECT
public:
    explicit ContentView(ViewEnvironment environment, QWidget *parent = nullptr);

    const ViewEnvironment &environment() const { return m_environment; }

private:
    ViewEnvironment m_environment;
};

} // namespace vigilex
