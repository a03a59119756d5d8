#include "supportreportentry.h"

#include "logfile.h"
#include "mainwindow.h"
#include "paireddevicestore.h"
#include "supportreport.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDebug>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QStandardPaths>

SupportReportEntry::SupportReportEntry(MainWindow *window, QMenu *menu, UnitsSource units)
    : QObject(window)
    , m_window(window)
    , m_units(std::move(units))
{
    m_action = new QAction(this);
    retranslate();
    connect(m_action, &QAction::triggered, this, &SupportReportEntry::copyReport);
    menu->addAction(m_action);
    // The menu is a top-level widget of its own and hears every language change.
    menu->installEventFilter(this);
}

bool SupportReportEntry::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    return QObject::eventFilter(watched, event);
}

void SupportReportEntry::retranslate()
{
    m_action->setText(tr("Copy support report"));
}

QString SupportReportEntry::report() const
{
    SupportFacts facts;
    SupportReport::gatherSystem(facts);
    facts.logPath = LogFile::installedPath();
    facts.logLines = LogFile::installedRecentLines();
    if (const std::optional<QList<SearchDeviceInfo>> units = m_units ? m_units() : std::nullopt)
        facts.units = *units;
    else
        facts.searchRunning = false;
    if (const PairedDeviceStore *store = m_window->pairStore())
        SupportReport::gatherSlots(facts, *store);
    facts.hotkeysEnabled = m_window->hotkeyEnabled();
    facts.autostart = m_window->isAutoStart();
    return SupportReport::build(facts);
}

QString SupportReportEntry::save(const QString &path, const QString &report)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        return file.errorString();
    }
    file.write(report.toUtf8());
    if (!file.commit())
        return file.errorString();
    return {};
}

void SupportReportEntry::copyReport()
{
    qDebug() << "copySupportReport()";
    const QString text = report();
    QGuiApplication::clipboard()->setText(text);

    const QString path = m_saveOffer ? m_saveOffer(m_window) : askForPath(m_window);
    if (path.isEmpty())
        return;
    const QString error = save(path, text);
    if (error.isEmpty()) {
        qDebug() << "copySupportReport() saved";
        return;
    }
    qDebug() << "copySupportReport() not saved:" << error;
    if (!m_saveOffer)
        QMessageBox::warning(m_window, QStringLiteral("RD Control Panel"),
            tr("The support report could not be saved: %1").arg(error));
}

QString SupportReportEntry::askForPath(QWidget *parent) const
{
    QMessageBox box(QMessageBox::Information, QStringLiteral("RD Control Panel"),
        tr("The support report has been copied to the clipboard."), QMessageBox::NoButton, parent);
    QPushButton *saveButton = box.addButton(tr("Save as File..."), QMessageBox::AcceptRole);
    box.addButton(tr("Close"), QMessageBox::RejectRole);
    box.exec();
    if (box.clickedButton() != saveButton)
        return {};
    const QString start = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
        + QStringLiteral("/RD Control Panel support report.txt");
    return QFileDialog::getSaveFileName(parent, tr("Save support report"), start, tr("Text files (*.txt)"));
}
