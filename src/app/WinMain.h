// The program entry: start-up, the busy message loop and the teardown.
#pragma once

#include "platform/common/Win32Types.h"

// 0 when the processor test, the temporary folder or the settings fail, else 1. The command
// line is not read.
int WinMain(HINSTANCE instance, HINSTANCE previous, char* commandLine, int showCommand);
// Whether the last WinMain finished its start-up and entered the message loop.
bool MessageLoopEntered();

// One pass of the busy loop: the next message of the thread (through the accelerators when a
// table is loaded), or one frame when none is waiting.
void RunMessageLoopStep();
// Full screen: no accelerators and no frame-rate caption; windowed: accelerator table 109.
void ApplyDisplayMode(HINSTANCE instance);
