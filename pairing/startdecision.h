#pragma once

#include <QString>

// The rules of the start-page decision, apart from the window: which device it
// opens, which page it ends on, and the slots it settles.
namespace StartDecision {

enum class Outcome {
    NoInternet, // the computer is offline: page 3
    Offline, // the device did not answer as an RD210: the offline page
    Device, // open the device's web interface
    Pairing, // nothing to open: the pairing page
};

// The slot whose device is shown: the launch slot, or slot 1 while none is chosen.
int shownSlot(int launchIndex);

// The address the decision opens: a pairing under way wins over the shown device.
QString target(const QString &pairIp, const QString &shownIp);

// Whether the decision asks the unit for its model before going on.
bool needsModelCheck(bool online, const QString &target);

// Where the decision ends. modelOk is only read when needsModelCheck() holds.
Outcome outcome(bool online, const QString &target, bool modelOk);

// The slot a pairing goes to, and the launch slot after the decision: a pairing
// without a slot takes the first free one, and with no launch slot chosen the
// pairing's slot becomes it. But when the decision opens a stored unit, no
// pairing under way (openedSlot, 0 otherwise), that unit's slot becomes the
// launch slot: after the launch unit was unpaired, the next start opens slot
// 1's unit, and its login, supervision and hotkeys belong to slot 1, not to
// the empty slot a later pairing would fill. And with no launch slot while
// another slot holds a unit (pairedSlot, 0 when none does), a pairing under
// way does not make its still empty slot the launch slot: that unit's slot
// is it until the pairing is stored.
struct Slots
{
    int pairSlot = 0;
    int launchIndex = 0;
};
Slots settleSlots(int pairSlot, int firstFreeSlot, int launchIndex, int openedSlot = 0, int pairedSlot = 0);

} // namespace StartDecision
