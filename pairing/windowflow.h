#pragma once

// What the window is doing when the link to the launch unit changes, and
// what follows from it. The window keeps its pages and flags; these rules say
// which page an event leads to, apart from the widgets.
namespace WindowFlow {

// What the user sees and does at the moment of an event.
enum class Activity {
    UnitPage, // the launch unit's page, the offline page or a page of ours
    PairingPage, // the pairing page with its list and typed address
    PairingLogin, // the login page of a unit being paired
};

Activity activity(bool pairingPageShown, bool pairingUnderWay);

// The periodic check lost the launch unit.
enum class Loss {
    OfflinePage, // shown now
    KeptForLater, // the page the user works on stays; the offline page follows when it is left
};
Loss onLoss(Activity activity);

// A unit's own login page reported that it refused a login pair.
enum class Refusal {
    LoginPageStays, // the unit answers: its page says what went wrong
    LoginPageStaysNoAutoLogin, // the stored pair is not tried again by itself
};
Refusal onRefusedLogin(bool pairingUnderWay);

// The pairing page's close button.
enum class Close {
    ReturnPage, // back to the page that opened the pairing page
    OfflinePage, // the launch unit was lost meanwhile
    Decision, // the device view no longer holds the launch unit: it is opened again
};
// viewLost: the device view holds something else than the launch unit's page.
Close onClose(bool lossKept, bool returnsToDeviceView, bool viewLost);

// The launch unit answered a check.
enum class Answer {
    Nothing,
    Decision, // the decision runs and opens its page
};
// offlineShown: the offline page stands for it; switchedNotReached: a unit
// switched to whose page the device view does not hold; wrongModel: the
// offline page says the unit is not an RD210, which an answer does not change.
Answer onAnswer(bool busy, bool offlineShown, bool switchedNotReached, bool wrongModel);

} // namespace WindowFlow
