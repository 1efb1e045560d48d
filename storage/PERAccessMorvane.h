#pragma once

#include <string>

#include "storage/PERAccessBase.h"

// Accessors of the "morvane" keys and the per-show points table (key 22).
class PERAccessMorvane : public PERAccessBase {
  public:
    // The show's points; 0 when missing.
    static long long getShowPoints(const std::string& showId);
    // Stores the points as a decimal string in the show-points table.
    static bool setShow(const std::string& showId, long long points, ns::Ref<PERVexloError>* error);

    // The stored value, or an empty array.
    static ns::Value getFavoritesTopShowsTiles();
    static ns::Value getFavoritesTopVideosTiles();
    static ns::Value getFavoritesTopGamesTiles();
    static ns::Value getFavoritesMostRecentTiles();
    // The stored flag; true when missing.
    static bool getVYLNeedsScrollHint();
};
