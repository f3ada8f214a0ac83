#pragma once

#include <QFrame>

class QHBoxLayout;
class QVBoxLayout;

namespace vigilex::machinepage {

// A slot of the page for a section that is filled elsewhere: its header label, and a body to fill.
class SectionSlot : public QFrame
{
    Q_OBJECT
public:
    SectionSlot(const QString &objectName, const QString &title, const QString &symbol, QWidget *parent = nullptr);
    QVBoxLayout *body() const { return m_body; }
    // The header row: symbol, title, then flexible space (controls added here stand at the trailing edge).
    QHBoxLayout *head() const { return m_head; }

private:
    QHBoxLayout *m_head;
    QVBoxLayout *m_body;
};

} // namespace vigilex::machinepage
