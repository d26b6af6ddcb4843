#pragma once

#include "script/ScriptRunSettings.h"

namespace qd {

class TSettings;

// The run settings from the values of the main settings store (declared by
// declareMainSettings).
TScriptRunSettings ReadScriptRunSettings(const TSettings &settings);

} // namespace qd
