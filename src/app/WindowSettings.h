// The game window's own settings, kept in "Window.txt" in the player's folder beside
// "Setting.txt" (which stays as it is): how the frame is scaled, whether frames are paced to the
// display, and the window size the player left. A missing or damaged file, or a line of it,
// gives the defaults; the game writes the file anew when it ends with anything changed.
#pragma once

#include <string>

#include "platform/window/FrameFit.h"

inline constexpr char kWindowSettingsFileName[] = "Window.txt";

struct WindowSettings {
    qv::window::FrameScaling scaling = qv::window::FrameScaling::kSharp;
    bool pacedFrames = true;
    int width = 0;  // the window's client size; 0 when none is remembered
    int height = 0;

    bool operator==(const WindowSettings&) const = default;
};

extern WindowSettings TheWindowSettings;

// The settings a text holds, line by line: a line it cannot read keeps that default.
WindowSettings ParseWindowSettings(const std::string& text);
std::string FormatWindowSettings(const WindowSettings& settings);
// The file at path; the defaults when it is missing or unreadable.
WindowSettings ReadWindowSettings(const std::string& path);
// Written beside itself and renamed over the old one; false (one line on stderr) when it fails.
bool WriteWindowSettings(const std::string& path, const WindowSettings& settings);
// The file's path in the player's folder.
std::string WindowSettingsPath();

struct ClientSize {
    int width = 0;
    int height = 0;
};

// The size the window opens at: the remembered one when it fits the work area (or no work area
// is known), else the largest whole multiple of the frame that fits the work area, at least 1.
ClientSize ChooseWindowSize(const WindowSettings& settings, bool haveWorkArea, int workWidth,
                            int workHeight);
