#pragma once
// Where the signatures of a report go: a last page of fixed places, drawn empty when the report
// is written and filled one by one when it is signed. Both sides work from these figures, so a
// signature lands in its place without reading the page's drawing back.

namespace quillon::signature_page {

inline constexpr int kPlaces = 6;
inline constexpr double kPageWidthMm = 210.0; // A4
inline constexpr double kPageHeightMm = 297.0;
inline constexpr double kMarginMm = 15.0;
inline constexpr double kFirstPlaceTopMm = 52.0;
inline constexpr double kPlacePitchMm = 36.0;
inline constexpr double kPlaceHeightMm = 32.0;

// The top of place (0-based), from the page's top edge.
constexpr double PlaceTopMm(int place) {
  return kFirstPlaceTopMm + kPlacePitchMm * place;
}

} // namespace quillon::signature_page
