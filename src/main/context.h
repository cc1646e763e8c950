// The application context: identity and main-window description, built once at process start.
#pragma once
#include <span>
#include <string>

namespace zk {

struct AppContext {
  std::string productName = "Zenthrak";
  std::string version = "1.0.0";
  std::string windowLabel = "main";
  std::string windowTitle = "Zenthrak";
  int width = 1200, height = 800;       // initial inner size, logical pixels
  int minWidth = 900, minHeight = 600;  // no maximum
  std::span<const unsigned char> icon;  // PNG set on the window; empty: the system's own
  std::string boardOrigin;              // the leaderboard service, a build setting
};

// Throws when the executable cannot run (its asset table is missing or damaged).
AppContext buildContext();

// Opens the main window and runs the game until the window closes; returns the exit code.
int runWindow(const AppContext& ctx);

}  // namespace zk
