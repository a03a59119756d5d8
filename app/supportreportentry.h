#pragma once

#include "searchdeviceinfo.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class MainWindow;
class QAction;
class QMenu;

// The tray entry "Copy support report": the report goes to the clipboard,
// then the user may also save it as a file.
class SupportReportEntry : public QObject
{
    Q_OBJECT
public:
    // The units the search hears now; nothing when this copy runs no search.
    using UnitsSource = std::function<std::optional<QList<SearchDeviceInfo>>()>;
    // Asked after the copy: the path to save the report to, or "" for none.
    // The default asks the user; tests answer in its place.
    using SaveOffer = std::function<QString(QWidget *parent)>;

    // Adds the entry's action at the end of menu.
    SupportReportEntry(MainWindow *window, QMenu *menu, UnitsSource units);

    QAction *action() const { return m_action; }
    void setSaveOffer(SaveOffer offer) { m_saveOffer = std::move(offer); }

    // The report as it stands now.
    QString report() const;
    // Writes it whole or not at all; the error text on failure, else "".
    static QString save(const QString &path, const QString &report);

    // Relabels the entry in the language installed now.
    void retranslate();

public slots:
    void copyReport();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString askForPath(QWidget *parent) const;

    MainWindow *m_window = nullptr;
    QAction *m_action = nullptr;
    UnitsSource m_units;
    SaveOffer m_saveOffer;
};
