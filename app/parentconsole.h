#pragma once

// A Windows GUI program starts without a console: to answer a script or a
// prompt (--list-units, --help) it writes to its parent's console, unless
// its output is already redirected to a file or a pipe. Nothing to do
// elsewhere.
void useParentConsole();
