#include "windowflow.h"

WindowFlow::Activity WindowFlow::activity(bool pairingPageShown, bool pairingUnderWay)
{
    if (pairingUnderWay && !pairingPageShown)
        return Activity::PairingLogin;
    if (pairingPageShown)
        return Activity::PairingPage;
    return Activity::UnitPage;
}

WindowFlow::Loss WindowFlow::onLoss(Activity activity)
{
    return activity == Activity::UnitPage ? Loss::OfflinePage : Loss::KeptForLater;
}

WindowFlow::Refusal WindowFlow::onRefusedLogin(bool pairingUnderWay)
{
    return pairingUnderWay ? Refusal::LoginPageStays : Refusal::LoginPageStaysNoAutoLogin;
}

WindowFlow::Close WindowFlow::onClose(bool lossKept, bool returnsToDeviceView, bool viewLost)
{
    if (lossKept)
        return Close::OfflinePage;
    if (returnsToDeviceView && viewLost)
        return Close::Decision;
    return Close::ReturnPage;
}

WindowFlow::Answer WindowFlow::onAnswer(
    bool busy, bool offlineShown, bool switchedNotReached, bool wrongModel)
{
    if (busy)
        return Answer::Nothing;
    if (switchedNotReached)
        return Answer::Decision;
    if (offlineShown && !wrongModel)
        return Answer::Decision;
    return Answer::Nothing;
}
