#pragma once
// What the eye can see of the terrain, section by section: a walk outward from the eye's section
// that steps into a neighbouring section only through faces its own open cells join (the links
// the mesher found), only ever away from the eye along each axis, and only into sections that
// reach into the view volume. A line of sight from the eye crosses sections in just that way, so
// a section the walk never reaches holds nothing the eye can see: its faces are hidden behind
// opaque cubes (caves under the ground seen from above it, for one).

#include "platform/frustum.hpp"
#include "render/mesher.hpp"

#include <cstdint>
#include <functional>
#include <vector>

namespace tv {

class SectionSight {
public:
    // The links of chunk (cx, cz), or nullptr for a chunk whose links are not known (not loaded,
    // or not meshed yet): the walk passes through it as through air.
    using LinksOf = std::function<const mesher::SectionLinks*(int cx, int cz)>;

    // Walks from the eye (world coordinates, inside the world's height) over the chunks cx0..cx1
    // by cz0..cz1 (inclusive). Allocates only when the area grows, whatever the eye sees.
    void look(const glm::vec3& eye, const platform::Frustum& view, int cx0, int cz0, int cx1, int cz1,
              const LinksOf& links_of);
    // The sections of chunk (cx, cz) the walk reached, bit s for section s; 0 outside the area.
    std::uint32_t seen(int cx, int cz) const;

private:
    int cx0_ = 0, cz0_ = 0, w_ = 0, h_ = 0;
    std::vector<const mesher::SectionLinks*> links_;
    std::vector<std::uint8_t> entered_;  // per section: the faces it was entered by (bit 6: the start)
    std::vector<std::uint32_t> seen_;    // per chunk
    std::vector<std::uint32_t> queue_;   // section index * 8 + the face entered by
};

}  // namespace tv
