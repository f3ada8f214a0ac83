#pragma once

#include "console/roster/AppSearchModel.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;

namespace vigilex {

class FleetAppDirectory;
class ThisComputerApps;
class MachineRosterProvider;

namespace kit {
class FlowLayout;
class KeyedRows;
} // namespace kit

// The console's picker of applications by bundle identifier, for the views that name applications (the
// policy editor, the version-pin sheet, a payload's relaunch list). It edits a list of bundle identifiers
// that belongs to the embedding view: the selection is handed in and every change is reported through
// selectionChanged(). It offers this computer's apps (read off the main thread) and, once the fleet app
// directory answers, the apps of the roster's machines.
class AppSearchSelector : public QWidget
{
    Q_OBJECT
public:
    // Reads this computer's apps (the scan runs off the main thread).
    using LocalApps = std::function<QCoro::Task<std::vector<AppRef>>()>;

    // This computer's apps under its app roots (ThisComputerApps::appRefs).
    static LocalApps localAppsOf(const ThisComputerApps &apps);

    AppSearchSelector(QStringList bundleIds, bool singleSelection, MachineRosterProvider &roster,
                      FleetAppDirectory &directory, LocalApps localApps, QWidget *parent = nullptr);
    ~AppSearchSelector() override;

    const QStringList &bundleIds() const { return m_selected; }
    void setBundleIds(const QStringList &bundleIds);
    const software::AppSearchModel &model() const { return m_model; }

    // The loading: this computer's apps, then merged with the fleet's.
    QCoro::Task<> loadApps();

    // Keeps the chips of the selection within `height` pixels; a longer selection scrolls there. For a sheet,
    // whose window would otherwise cut off the lines of chips it has no room for.
    void setSelectionHeightLimit(int height);
    // Keeps the list of matching apps within `height` pixels (it scrolls beyond). For a sheet on a small
    // screen.
    void setResultsHeightLimit(int height);

    QLineEdit *searchField() const { return m_search; }
    QListWidget *results() const { return m_results; }

Q_SIGNALS:
    void selectionChanged(const QStringList &bundleIds);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void change(const std::function<void(QStringList &)> &edit);
    void refreshChips();
    void refreshResults();
    // Puts the chips' remove buttons in the Tab order after the search and its options, before the
    // buttons below them.
    void orderChipsForTab();
    // Scrolls the chip of `bundleId` into view where the chips scroll.
    void reveal(const QString &bundleId);
    QToolButton *removeButton(const QString &bundleId) const;

    QStringList m_selected;
    bool m_single;
    MachineRosterProvider &m_roster;
    FleetAppDirectory &m_directory;
    LocalApps m_localApps;
    software::AppSearchModel m_model;
    quint64 m_loadGeneration = 0;

    QWidget *m_chips;
    kit::FlowLayout *m_chipLayout;
    std::unique_ptr<kit::KeyedRows> m_chipRows; // by bundle identifier
    QWidget *m_chipArea;                        // the chips, or the scroll area holding them under a height limit
    QLabel *m_noSelection;
    QLineEdit *m_search;
    QListWidget *m_results;
    QLabel *m_more;
    QLabel *m_noMatch;
    QPushButton *m_addCustom;
    QLabel *m_addHint;
    QWidget *m_bulk;
    QLabel *m_count;
};

} // namespace vigilex
