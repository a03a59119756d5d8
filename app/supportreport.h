#pragma once

#include "searchdeviceinfo.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

class PairedDeviceStore;

// What a support engineer needs to see, as plain text for the clipboard or a
// file. The builder is a pure function of these facts; SupportReport::gather
// collects them from the running program.
struct SupportFacts
{
    struct Network
    {
        QString interfaceName;
        QString address;
        int prefixLength = -1;
        QString broadcast; // empty when the entry has none (point-to-point, /32)
    };
    // A paired slot. It has no account and no password field on purpose.
    struct Slot
    {
        int slot = 0;
        QString ip;
        QString model;
        QString mac;
        QString remark;
        bool loginStored = false;
    };

    QDateTime generated;
    QString programVersion;
    QString qtRuntimeVersion;
    QString qtBuildVersion;
    QString operatingSystem;
    QString settingsPath;
    QString logPath;
    QList<Network> networks;
    bool searchRunning = true; // false in a background copy, which has no search engine
    QList<SearchDeviceInfo> units;
    int launchSlot = 0;
    QList<Slot> paired;
    bool hotkeysEnabled = false;
    bool autostart = false;
    QStringList logLines;
    // Texts that must not appear anywhere in the report (the slots' accounts
    // and passwords): each occurrence in the log lines is masked.
    QStringList secrets;
};

namespace SupportReport {
QString build(const SupportFacts &facts);

// The program's side: networks of this computer, the store's slots with
// their accounts as secrets (no password is opened, so the key store is
// never asked). Units, hotkey and autostart state are the caller's.
void gatherSystem(SupportFacts &facts);
void gatherSlots(SupportFacts &facts, const PairedDeviceStore &store);
}
