#pragma once

#include <QLabel>
#include <QString>

namespace vigilex::kit {

// A one-line label for outside text (names, paths, messages) that shortens it with "…" to the width it is
// given instead of growing its window. The text is shown as plain text; while it is shortened the whole
// text is the tool tip (escaped, so markup in it shows literally). Assistive technology always reads the
// whole text.
class ElidedLabel : public QLabel
{
    Q_OBJECT
public:
    explicit ElidedLabel(const QString &text = QString(), Qt::TextElideMode mode = Qt::ElideRight,
                         QWidget *parent = nullptr);

    QString fullText() const { return m_fullText; }
    void setFullText(const QString &text);
    Qt::TextElideMode elideMode() const { return m_mode; }
    void setElideMode(Qt::TextElideMode mode);
    // Whether the text may be shortened at all (default true). A label that may not asks for the width of its
    // whole text, in its font, as its minimum.
    void setShortenable(bool shortenable);
    // Whether the shown text is shortened now.
    bool isElided() const { return text() != m_fullText; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void refresh();

    QString m_fullText;
    Qt::TextElideMode m_mode;
    bool m_shortenable = true;
};

} // namespace vigilex::kit
