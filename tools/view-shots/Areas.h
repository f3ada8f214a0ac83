#pragma once

// The registration function of each console area; main() calls them all. A new area adds its file
// (<Area>Shots.cpp), its function here and one call in registerAllShots().

namespace vigilex::shots {

class ShotRegistry;

void addKitShots(ShotRegistry &registry);
void addCredentialShots(ShotRegistry &registry);
void addCommandShots(ShotRegistry &registry);
void addPermissionShots(ShotRegistry &registry);

inline void registerAllShots(ShotRegistry &registry)
{
    addKitShots(registry);
    addCredentialShots(registry);
    addCommandShots(registry);
    addPermissionShots(registry);
}

} // namespace vigilex::shots
