#include "render/sight.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace tv {

namespace {
// The six faces of a section as mesher::SectionLinks numbers them, as steps.
constexpr std::array<std::array<int, 3>, 6> STEP = {{{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}}};
constexpr int START = 6;
}  // namespace

void SectionSight::look(const glm::vec3& eye, const platform::Frustum& view, int cx0, int cz0, int cx1, int cz1,
                        const LinksOf& links_of) {
    cx0_ = cx0;
    cz0_ = cz0;
    w_ = std::max(0, cx1 - cx0 + 1);
    h_ = std::max(0, cz1 - cz0 + 1);
    const std::size_t chunks = static_cast<std::size_t>(w_) * static_cast<std::size_t>(h_);
    links_.resize(chunks);
    seen_.assign(chunks, 0);
    entered_.assign(chunks * mesher::SECTIONS, 0);
    queue_.clear();
    // A section is entered at most once from each axis (only ever away from the eye), so the
    // walk queues at most three entries a section and the start: room for that is made when the
    // area grows, and a turning eye never makes the queue grow.
    queue_.reserve(chunks * mesher::SECTIONS * 3 + 1);
    if (chunks == 0) return;
    for (int i = 0; i < w_; ++i)
        for (int j = 0; j < h_; ++j) links_[static_cast<std::size_t>(i * h_ + j)] = links_of(cx0 + i, cz0 + j);

    const std::array<int, 3> at = {static_cast<int>(std::floor(eye.x / CHUNK_SIZE)),
                                   static_cast<int>(std::floor(eye.y / mesher::SECTION_HEIGHT)),
                                   static_cast<int>(std::floor(eye.z / CHUNK_SIZE))};
    const std::array<int, 3> lo = {cx0, 0, cz0}, hi = {cx1, mesher::SECTIONS - 1, cz1};
    auto inside = [&](const std::array<int, 3>& p) {
        for (int a = 0; a < 3; ++a)
            if (p[static_cast<std::size_t>(a)] < lo[static_cast<std::size_t>(a)] ||
                p[static_cast<std::size_t>(a)] > hi[static_cast<std::size_t>(a)])
                return false;
        return true;
    };
    if (!inside(at)) return;
    auto index = [&](const std::array<int, 3>& p) {
        return static_cast<std::uint32_t>(((p[0] - cx0) * h_ + (p[2] - cz0)) * mesher::SECTIONS + p[1]);
    };
    const std::uint32_t first = index(at);
    entered_[first] = 1u << START;
    queue_.push_back(first * 8 + START);
    for (std::size_t q = 0; q < queue_.size(); ++q) {
        const std::uint32_t sec = queue_[q] / 8;
        const int in = static_cast<int>(queue_[q] % 8);
        const int chunk = static_cast<int>(sec / mesher::SECTIONS);
        const int sy = static_cast<int>(sec % mesher::SECTIONS);
        seen_[static_cast<std::size_t>(chunk)] |= 1u << sy;
        const std::array<int, 3> p = {cx0 + chunk / h_, sy, cz0 + chunk % h_};
        const mesher::SectionLinks* links = links_[static_cast<std::size_t>(chunk)];
        const std::uint16_t joined = links ? (*links)[static_cast<std::size_t>(sy)] : mesher::ALL_LINKS;
        for (int out = 0; out < 6; ++out) {
            if (in != START && !mesher::links(joined, in, out)) continue;
            const auto& d = STEP[static_cast<std::size_t>(out)];
            // Away from the eye only: a straight line never turns back along an axis.
            bool away = true;
            for (int a = 0; a < 3; ++a) {
                const auto k = static_cast<std::size_t>(a);
                if ((d[k] > 0 && p[k] < at[k]) || (d[k] < 0 && p[k] > at[k])) away = false;
            }
            if (!away) continue;
            const std::array<int, 3> n = {p[0] + d[0], p[1] + d[1], p[2] + d[2]};
            if (!inside(n)) continue;
            const std::uint32_t ni = index(n);
            const int entry = out ^ 1;  // the same face seen from the other side
            if ((entered_[ni] >> entry & 1u) != 0) continue;
            const glm::vec3 corner(static_cast<float>(n[0] * CHUNK_SIZE), static_cast<float>(n[1] * mesher::SECTION_HEIGHT),
                                   static_cast<float>(n[2] * CHUNK_SIZE));
            const platform::Bounds box{corner, corner + glm::vec3(CHUNK_SIZE, mesher::SECTION_HEIGHT, CHUNK_SIZE)};
            if (!view.may_see(box, glm::mat4(1.0f))) continue;
            entered_[ni] |= static_cast<std::uint8_t>(1u << entry);
            queue_.push_back(ni * 8 + static_cast<std::uint32_t>(entry));
        }
    }
}

std::uint32_t SectionSight::seen(int cx, int cz) const {
    const int i = cx - cx0_, j = cz - cz0_;
    if (i < 0 || j < 0 || i >= w_ || j >= h_) return 0;
    return seen_[static_cast<std::size_t>(i * h_ + j)];
}

}  // namespace tv
