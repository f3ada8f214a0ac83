#pragma once

#include "support/QtPrinters.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QLineEdit>
#include <QLocale>
#include <QTest>
#include <QTextDocument>
#include <QTimeZone>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

namespace vigilex::test {

// The fixed moment of the tests that pass one in: 2 March 2026, 09:00 UTC.
inline const QDateTime kNow(QDate(2026, 3, 2), QTime(9, 0), QTimeZone::utc());
// The locale and time zone the pages' texts are checked in.
inline const QLocale kUS(QLocale::English, QLocale::UnitedStates);
inline const QTimeZone kUTC = QTimeZone::utc();

// Lets pending layout and deferred deletions happen, as they do before a user's next click.
inline void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// The named child of `parent`, or a test failure. Pending layout is done first.
template<typename T> T *child(const QObject *parent, const QString &name)
{
    settle();
    T *found = parent ? parent->findChild<T *>(name) : nullptr;
    EXPECT_NE(found, nullptr) << "no child named " << name.toStdString();
    return found;
}

// Replaces a field's text the way a user does: select all, delete, type.
inline void retype(QLineEdit *field, const QString &text)
{
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    if (!text.isEmpty()) {
        QTest::keyClicks(field, text);
    }
}

// What a tool tip shows on the screen: a tip a label takes for rich text (Qt::mightBeRichText, as a tool tip's
// label decides) rendered to its characters, any other as it stands.
inline QString shownToolTip(const QString &tip)
{
    if (!Qt::mightBeRichText(tip)) {
        return tip;
    }
    QTextDocument shown;
    shown.setHtml(tip);
    return shown.toPlainText();
}

// A shown top-level window for views and sheets to sit on.
inline std::unique_ptr<QWidget> shownWindow(QWidget *content = nullptr)
{
    auto window = std::make_unique<QWidget>();
    window->resize(640, 720);
    if (content) {
        content->setParent(window.get());
        content->resize(window->size());
    }
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    settle();
    return window;
}

} // namespace vigilex::test
