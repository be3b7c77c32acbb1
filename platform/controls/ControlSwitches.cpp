/*
 * Defines the process-wide switches, off and empty until set elsewhere.
 */
#include "platform/controls/ControlSwitches.h"

namespace qz {

bool ListBoxPrintsClient = false;
std::function<void(TWinControl*)> AfterNcPaint;

}  // namespace qz
