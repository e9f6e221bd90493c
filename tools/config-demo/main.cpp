// Builds the configuration in the user folder that APPDATA/LOCALAPPDATA name (or the user's own data
// folder when they are unset) and prints the configuration file it wrote.
#include "core/Config.h"
#include "core/DataFolders.h"
#include "platform/kit/Files.h"

#include <cstdio>
#include <iostream>

int main() {
    try {
        Config config;
        config.load(true);
        const auto text = kit::readWholeFile(config.configFilePath);
        if (!text) {
            std::cerr << "zelvo-config-demo: no configuration file at " << config.configFilePath
                      << (config.lastError.empty() ? "" : ": " + config.lastError) << "\n";
            return 1;
        }
        std::cout << "User data folder:  " << config.userDataFolder << "\n"
                  << "Workspace folder:  " << config.workspaceDir << "\n"
                  << "Cache file:        " << config.cacheFilePath << "\n"
                  << "Configuration file " << config.configFilePath << ":\n"
                  << *text << "\n";
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "zelvo-config-demo: " << e.what() << "\n";
        return 1;
    }
}
