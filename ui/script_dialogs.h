// The message and input boxes of report scripts as the window's dialogs.
#pragma once

// Called once by the window program; headless programs keep the boxes on
// standard error.
void qrepInstallScriptDialogs();
