// Display language: the translation next to the executable, applied to the
// form, the tray menu, the dialog and the local pages.
#include "mainwindow.h"

#include "confirmdialog.h"
#include "supportreportentry.h"
#include "translationfolder.h"

#include <QAction>
#include <QCoreApplication>
#include <QDebug>
#include <QTranslator>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace {
struct LanguageFile
{
    const char *file;
    const char *logLine;
    const char *qtLanguage; // empty: Qt's own English
};

LanguageFile languageFile(int idx)
{
    switch (idx) {
    case 0:
        return { "RDControlPanel_en.qm", "langLoaded en-US", "" };
    case 1:
        return { "RDControlPanel_zh.qm", "langLoaded zh-TW", "zh_TW" };
    case 2:
        return { "RDControlPanel_ja.qm", "langLoaded ja-JP", "ja" };
    default:
        return { "RDControlPanel.qm", "langLoaded default", "" };
    }
}
}

void MainWindow::updateLangString(int idx)
{
    if (idx == m_appliedLanguage)
        return;
    m_appliedLanguage = idx;

    const QString folder = translationFolder();
    qDebug() << "Language package path:" << folder;
    const LanguageFile lang = languageFile(idx);
    qDebug() << lang.logLine;
    const bool loaded = m_translator->load(folder + QLatin1Char('/') + QLatin1String(lang.file));
    qDebug() << "langLoaded" << loaded;
    if (!loaded)
        return;

    QCoreApplication::installTranslator(m_translator);
    if (m_qtTranslator)
        QCoreApplication::removeTranslator(m_qtTranslator);
    const QString qtFile = *lang.qtLanguage ? qtTranslationFile(QLatin1String(lang.qtLanguage)) : QString();
    if (!qtFile.isEmpty()) {
        if (!m_qtTranslator)
            m_qtTranslator = new QTranslator(this);
        if (m_qtTranslator->load(qtFile))
            QCoreApplication::installTranslator(m_qtTranslator);
    } else if (*lang.qtLanguage) {
        qDebug() << "No Qt translation for" << lang.qtLanguage;
    }
    ui.retranslateUi(this);
    m_openAction->setText(tr("Open %1").arg(QStringLiteral("RD Control Panel")));
    m_hotkeyAction->setText(tr("Enable global hotkeys"));
    m_startAction->setText(tr("Launch on startup"));
    m_exitAction->setText(tr("Exit"));
    relabelHotkeyEntries(); // with the key source in use, on a Wayland session
    // The menu's own language notice comes a turn later; relabel with the rest.
    for (SupportReportEntry *entry :
        findChildren<SupportReportEntry *>(QString(), Qt::FindDirectChildrenOnly))
        entry->retranslate();
    m_confirmDialog->retranslate();
    relabelLocalPage();
}
