#pragma once

// The whole start-up sequence: single instance, login notice, splash, event loop.
int runApplication(int argc, char *argv[]);
