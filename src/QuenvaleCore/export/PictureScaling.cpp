// The cover thumbnail: its size, the area-averaging reduction and the orientation turn.

#include <algorithm>
#include <cmath>

#include "QuenvaleCore/export/PictureCodecs.h"

namespace quenvale::picture {

// Corrects for non-square pixels, then fits the longer side to the limit without enlarging. Both
// stored sides must be at least 1, as the clamp needs its lower bound not to exceed its upper.
Size thumbnailSize(std::uint32_t width, std::uint32_t height, PixelDensity density) {
    double shownWidth = width, shownHeight = height;
    if (density.horizontal != density.vertical) {
        // A pixel is 1/horizontal wide and 1/vertical high; squeeze the longer of the two.
        const double pixelAspect = double(density.vertical) / double(density.horizontal);
        // Shrinking one side rather than stretching the other keeps each within its stored length.
        // With densities 200 across and 100 down, the aspect is 0.5 and a width of 300 becomes
        // 150.
        if (pixelAspect < 1) shownWidth *= pixelAspect;
        else shownHeight /= pixelAspect;
    }
    const double longer = std::max(shownWidth, shownHeight);
    const double scale = longer > thumbnailSide ? thumbnailSide / longer : 1.0;
    const auto side = [](double value, std::uint32_t stored) {
        // The lower bound keeps a very thin picture from rounding to nothing. The upper bound
        // ensures that reduction never enlarges, which the averager relies on.
        const double rounded = std::clamp(std::round(value), 1.0, double(stored));
        return static_cast<std::uint32_t>(rounded);
    };
    return {side(shownWidth * scale, width), side(shownHeight * scale, height)};
}

// Source and target share one fine grid: a source pixel spans `width` fine units, a target pixel
// `sourceWidth` of them, so every overlap is a whole number and the sums stay exact.
AreaAverager::AreaAverager(std::uint32_t sourceWidth, std::uint32_t sourceHeight, std::uint32_t width,
                           std::uint32_t height)
    : sourceWidth_(sourceWidth), sourceHeight_(sourceHeight), width_(width), height_(height),
      columns_(sourceWidth), rowSums_(std::size_t{width} * 4), sums_(std::size_t{width} * height * 4) {
    // Precomputes each source column's target and weights once for all rows. Reducing 5 columns to
    // 2, column 2 spans 4 to 6 across the boundary at 5, so it gives weight 1 to target 0 and 1 to
    // target 1.
    for (std::uint32_t x = 0; x < sourceWidth; ++x) {
        const std::uint64_t start = std::uint64_t{x} * width, end = start + width;
        const auto target = static_cast<std::uint32_t>(start / sourceWidth);
        const std::uint64_t boundary = (std::uint64_t{target} + 1) * sourceWidth;
        // As the target is no wider than the source, a column touches at most two targets. The
        // last column ends exactly on the final boundary, so no share goes past the row.
        if (end <= boundary) columns_[x] = {target, width, 0};
        else columns_[x] = {target, static_cast<std::uint32_t>(boundary - start), static_cast<std::uint32_t>(end - boundary)};
    }
}

// Takes rows from top to bottom, one call each; calls beyond the source height do nothing. A row
// is first reduced across, then spread over one or two target rows.
void AreaAverager::addRow(const std::uint8_t* row, unsigned channels) noexcept {
    if (nextRow_ >= sourceHeight_) return;
    std::fill(rowSums_.begin(), rowSums_.end(), 0);
    for (std::uint32_t x = 0; x < sourceWidth_; ++x) {
        const std::uint8_t* p = row + std::size_t{x} * channels;
        const std::uint64_t alpha = channels == 4 ? p[3] : 255;
        // Colours are weighted by alpha so that hidden colours in transparent pixels do not tint
        // their neighbours. Red 200 at alpha 128 counts as 25,600.
        const std::uint64_t values[4] = {p[0] * alpha, p[1] * alpha, p[2] * alpha, alpha};
        const Column& column = columns_[x];
        std::uint64_t* first = &rowSums_[std::size_t{column.target} * 4];
        for (int c = 0; c < 4; ++c) first[c] += values[c] * column.first;
        if (column.second) {
            std::uint64_t* second = first + 4;
            for (int c = 0; c < 4; ++c) second[c] += values[c] * column.second;
        }
    }
    // The same split as for columns, now down the picture, with weights in units of the target
    // height.
    const std::uint64_t start = std::uint64_t{nextRow_} * height_, end = start + height_;
    const auto target = static_cast<std::uint32_t>(start / sourceHeight_);
    const std::uint64_t boundary = (std::uint64_t{target} + 1) * sourceHeight_;
    const auto accumulate = [&](std::uint32_t targetRow, std::uint64_t weight) {
        std::uint64_t* out = &sums_[std::size_t{targetRow} * width_ * 4];
        for (std::size_t i = 0; i < rowSums_.size(); ++i) out[i] += rowSums_[i] * weight;
    };
    if (end <= boundary) {
        accumulate(target, height_);
    } else {
        accumulate(target, boundary - start);
        accumulate(target + 1, end - boundary);
    }
    ++nextRow_;
}

RGBAImage AreaAverager::result() const {
    RGBAImage image{width_, height_, Bytes(std::size_t{width_} * height_ * 4)};
    // The weights reaching each target pixel add up to this area, so alpha is divided by it. Rows
    // never added count as transparent.
    const std::uint64_t area = std::uint64_t{sourceWidth_} * sourceHeight_;
    for (std::size_t i = 0; i < sums_.size(); i += 4) {
        // Dividing by the alpha sum undoes the weighting, and adding half the divisor rounds to
        // nearest. Averaging an opaque red 200 with a fully transparent pixel keeps red at 200 and
        // gives alpha (255 + 1) / 2 = 128. A zero sum has no colour and becomes black.
        const std::uint64_t alphaSum = sums_[i + 3];
        for (int c = 0; c < 3; ++c)
            image.bytes[i + c] = alphaSum ? static_cast<std::uint8_t>((sums_[i + c] + alphaSum / 2) / alphaSum) : 0;
        image.bytes[i + 3] = static_cast<std::uint8_t>((alphaSum + area / 2) / area);
    }
    return image;
}

RGBAImage oriented(const RGBAImage& stored, int orientation) {
    // Orientation 1 and unknown values return an unchanged copy.
    if (orientation < 2 || orientation > 8) return stored;
    const std::uint32_t w = stored.width, h = stored.height;
    const bool swaps = orientation >= 5;
    RGBAImage shown{swaps ? h : w, swaps ? w : h, Bytes(stored.bytes.size())};
    for (std::uint32_t y = 0; y < shown.height; ++y) {
        for (std::uint32_t x = 0; x < shown.width; ++x) {
            // Works backwards from each shown pixel to its stored source, so every output pixel is
            // filled once. For orientation 6 on a 3 × 2 picture, the shown top left comes from
            // stored column 0, row 1, the bottom left.
            std::uint32_t sx = x, sy = y;
            switch (orientation) {
            case 2: sx = w - 1 - x; break;                    // mirrored across
            case 3: sx = w - 1 - x; sy = h - 1 - y; break;    // turned half round
            case 4: sy = h - 1 - y; break;                    // mirrored top to bottom
            case 5: sx = y; sy = x; break;                    // transposed
            case 6: sx = y; sy = h - 1 - x; break;            // needs a quarter turn clockwise
            case 7: sx = w - 1 - y; sy = h - 1 - x; break;    // transversed
            case 8: sx = w - 1 - y; sy = x; break;            // needs a quarter turn anticlockwise
            }
            // The two row strides differ when the sides are swapped.
            std::copy_n(&stored.bytes[(std::size_t{sy} * w + sx) * 4], 4, &shown.bytes[(std::size_t{y} * shown.width + x) * 4]);
        }
    }
    return shown;
}

}  // namespace quenvale::picture
