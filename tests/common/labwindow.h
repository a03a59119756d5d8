#pragma once

#include <memory>

class MainWindow;
class PairedDeviceStore;
class SimClient;

// What the lab tests that drive a whole window share: the simulated units
// running with the program's hotkeys off, the shared search engine on the
// lab's addresses, and windows made, shown and ended the same way.
namespace LabWindow {

enum class Search { Off, On };

// Starts the simulator and waits for it; turns the hotkeys off in the
// settings the windows read; with Search::On starts the shared engine
// (restartSearch sends at once rather than after its first period).
bool startUnits(SimClient &sim, Search search);

// Empties the three slots and the launch slot.
void clearSlots(PairedDeviceStore *store);

// A window in normal state at 1400x950, shown and exposed, with the search
// engine handed to it: two seconds on, its first page decision runs.
// Null when it was never exposed.
std::unique_ptr<MainWindow> shownWindow();

// Closes the confirmation dialog, lets a running decision end (false when it
// does not end within decidingMs), then deletes the window and what it left
// to deleteLater().
bool endWindow(std::unique_ptr<MainWindow> &window, int decidingMs = 7000);

} // namespace LabWindow
