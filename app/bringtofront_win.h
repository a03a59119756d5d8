#pragma once

// The second start brings the running copy's main window forward. Other
// windows of the program carry the same title (the confirmation dialog keeps
// a hidden native window once it has been shown), so the running copy marks
// its main window's native handle and the lookup takes only a marked window.

// Marks (or, with on false, unmarks) this native window as the main window.
void markMainWindow(void *nativeWindow, bool on = true);

// Shows and raises the marked top-level window with this title; false when none.
bool bringWindowToFront(const wchar_t *title);
