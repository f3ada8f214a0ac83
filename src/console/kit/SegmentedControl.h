#pragma once

#include <QPushButton>
#include <QStringList>
#include <QWidget>

class QButtonGroup;

namespace vigilex::kit {

// One segment of a SegmentedControl. Assistive technology reads it as a radio button, checked while it is the
// chosen segment, so the row reads as one choice among its segments (as a checkable push button, each segment
// would read as a check box of its own).
class SegmentButton : public QPushButton
{
    Q_OBJECT
public:
    using QPushButton::QPushButton;
};

// A row of joined, mutually exclusive buttons: one segment is always selected. Segments are named
// "segment0", "segment1", ... for tests.
class SegmentedControl : public QWidget
{
    Q_OBJECT
public:
    explicit SegmentedControl(const QStringList &titles, QWidget *parent = nullptr);

    int currentIndex() const { return m_current; }
    // Selects a segment without emitting currentIndexChanged; an index out of range selects none.
    void setCurrentIndex(int index);
    int count() const;
    QPushButton *segment(int index) const;

protected:
    void changeEvent(QEvent *event) override;

Q_SIGNALS:
    // A user's selection of another segment.
    void currentIndexChanged(int index);

private:
    void applyStyle();

    QButtonGroup *m_group;
    int m_current = -1;
};

} // namespace vigilex::kit
