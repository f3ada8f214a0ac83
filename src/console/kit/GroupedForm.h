#pragma once

#include <QList>
#include <QWidget>

class QVBoxLayout;

namespace vigilex::kit {

class CardFrame;

// A grouped form that scrolls: fixed sections first, in the order they are added, then the sections a
// view rebuilds from its data whenever that data changes, then free space.
class GroupedForm : public QWidget
{
    Q_OBJECT
public:
    explicit GroupedForm(QWidget *parent = nullptr);

    // The widget sections are made in (their parent until they are added).
    QWidget *content() const { return m_content; }

    // Adds a section below the fixed sections added before; its owner shows or hides it.
    void addSection(QWidget *section);

    // Replaces the rebuilt sections, which follow the fixed ones. The old ones are hidden at once and
    // deleted later: one of them may hold the button whose click led here.
    void setRebuiltSections(const QList<CardFrame *> &sections);
    const QList<CardFrame *> &rebuiltSections() const { return m_rebuilt; }

private:
    QWidget *m_content;
    QVBoxLayout *m_fixedLayout;
    QVBoxLayout *m_rebuiltLayout;
    QList<CardFrame *> m_rebuilt;
};

} // namespace vigilex::kit
