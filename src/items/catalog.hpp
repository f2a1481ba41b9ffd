#pragma once
// The creative catalog: what the creative screen hands out, in nine categories, and the human
// label of any block or item id.

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tv::catalog {

struct Category {
    std::string_view name;
    std::span<const int> ids;
};

extern const std::array<Category, 9> CATEGORIES;
extern const std::array<std::string_view, 9> CATEGORY_NAMES;

// The registry name of an item or block ("item_N" / "block_N" when unregistered) with "_" as a
// blank and every run of letters capitalised: flint_and_steel -> "Flint And Steel".
std::string display_name(int id);

// The ids of a category; empty for any other name.
std::span<const int> items_in(std::string_view category);

// Every catalog id once, in category order.
const std::vector<int>& all_ids();

// Catalog ids, in catalog order, whose lower-case display name or decimal id contains the
// trimmed, lower-cased query; nothing for an empty query.
std::vector<int> search(std::string_view query);

}  // namespace tv::catalog
