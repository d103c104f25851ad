#pragma once
// Registers the icons and help pages built into the platform library; a
// static library's resources are only there once registered.

void initPlatformResources();
