#include "startdecision.h"

int StartDecision::shownSlot(int launchIndex)
{
    return launchIndex == 0 ? 1 : launchIndex;
}

QString StartDecision::target(const QString &pairIp, const QString &shownIp)
{
    return pairIp.isEmpty() ? shownIp : pairIp;
}

bool StartDecision::needsModelCheck(bool online, const QString &target)
{
    return online && !target.isEmpty();
}

StartDecision::Outcome StartDecision::outcome(bool online, const QString &target, bool modelOk)
{
    if (!online)
        return Outcome::NoInternet;
    if (target.isEmpty())
        return Outcome::Pairing;
    return modelOk ? Outcome::Device : Outcome::Offline;
}

StartDecision::Slots StartDecision::settleSlots(
    int pairSlot, int firstFreeSlot, int launchIndex, int openedSlot, int pairedSlot)
{
    Slots out;
    out.pairSlot = pairSlot == 0 ? firstFreeSlot : pairSlot;
    if (launchIndex != 0)
        out.launchIndex = launchIndex;
    else if (openedSlot != 0)
        out.launchIndex = openedSlot;
    else
        out.launchIndex = pairedSlot != 0 ? pairedSlot : out.pairSlot;
    return out;
}
