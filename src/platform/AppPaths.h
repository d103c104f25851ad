#pragma once
// Where the program keeps its files: the registry store under the user's
// configuration folder, the filter lists under the user's data folder, the
// window's remembered state under the user's state folder, the
// installation's own files beside or above the executable, its settings
// in the system's configuration folder.

#include <QString>

namespace AppPaths {
// $XDG_CONFIG_HOME/Trawlet/registry.reg
QString storeFile();
// $XDG_DATA_HOME/Trawlet, created on demand by the callers that write.
QString dataDir();
// $XDG_STATE_HOME/Trawlet (~/.local/state/Trawlet when unset): what the
// program remembers between runs that is neither a profile nor a list.
QString stateDir();
// The installation's shared folder (help): beside the executable in a
// build tree; when installed, <datadir>/trawlet reached from the
// executable's folder (../share/trawlet as usually laid out).
QString installDir();
// The installation settings, trawlet.ini: beside the executable in a build
// tree; when installed, the administrator's copy in <sysconfdir>/trawlet
// reached from the executable's folder (/etc/trawlet for /usr/bin).
QString settingsFile();
// The desktop entry's and the icon's name, the program's AppStream id.
QString desktopId();
} // namespace AppPaths
