// SetupMode: the setup menu and its sub-menus, which change the port and host
// settings, rebuild the open string and rewrite the status line on row 25.
// It never touches the channel: a changed setting takes effect at the next open.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/menu_list.h"
#include "program/program_state.h"

namespace sd {

void SetupMode(Program& program);

// Shows one sub-menu at row 13, column 41 and stores the value of the chosen item.
void ChooseSetting(Program& program, const SettingMenu& setting);

// Rebuilds the open string from the settings.
void BuildOpenSpec(ProgramState& state);

// Rebuilds the status line and writes it on row 25.
void ShowStatusLine(Program& program);

// Writes the status line on row 25 from column 15, in reverse colours.
void DrawStatusLine(Screen& screen, const std::string& statusLine);

}  // namespace sd
