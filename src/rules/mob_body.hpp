#pragma once
// What the rest of the world sees of a mob, whichever peer simulates it: its kind, its feet, its
// collision box, whether it is dead, and a way to hit it. The mob list of the controller holds
// these, so melee, arrows and pressure plates work alike on a mob simulated here (Mob) and on a
// host's mob mirrored on a joined game (RemoteMob). Main thread only.

#include "platform/entity.hpp"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace tv {

class MobBody : public platform::Entity {
public:
    // Takes a hit of `dmg`; `knock_dir` is a horizontal unit direction (x, z).
    virtual void hurt(int dmg, std::optional<glm::dvec2> knock_dir = std::nullopt) = 0;

    // Tames this mob when it is a wild wolf simulated here; true when it was. A body that another
    // peer simulates carries no taming state and is never tamed here.
    virtual bool tame() { return false; }

    std::string kind;
    bool dead = false;
    double half = 0.0;   // half the box's width
    double box_h = 0.0;  // the box's height
    glm::dvec3 pos3;     // feet

protected:
    MobBody(std::string_view kind_, const glm::dvec3& feet) : kind(kind_), pos3(feet) {}
};

}  // namespace tv
