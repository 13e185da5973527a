/*
 * Walks an image, or a list of its pixels, asks a caller's function about them and turns the
 * answers into one gtest result. The three checks share a pattern: count all mismatches, write out
 * the first five with their colours, and fail when there was nothing to look at, since a check of
 * no pixels would otherwise pass unnoticed. They read the image only and keep no state between
 * calls.
 */
#include "ImageChecks.h"

#include <sstream>

namespace pelmora::testing {

std::string describe(sf::Color colour)
{
    std::ostringstream text;
    // The channels are 8-bit integers, which a stream would print as characters; int makes 255
    // appear as "255".
    text << '(' << int(colour.r) << ", " << int(colour.g) << ", " << int(colour.b) << ", " << int(colour.a) << ')';
    return text.str();
}

::testing::AssertionResult pixelsMatch(const sf::Image& image,
                                       const std::function<std::optional<sf::Color>(unsigned, unsigned)>& expected)
{
    const sf::Vector2u size = image.getSize();
    unsigned checked = 0;
    unsigned wrong = 0;
    std::ostringstream examples;
    for (unsigned y = 0; y < size.y; ++y) {
        for (unsigned x = 0; x < size.x; ++x) {
            const std::optional<sf::Color> want = expected(x, y);
            // A pixel without an expected colour is left out of both counts, so a caller can mask
            // areas such as the overlay texts. If it masks the whole image, `checked` stays 0 and
            // the result is a failure.
            if (!want) {
                continue;
            }
            ++checked;
            const sf::Color seen = image.getPixel(x, y);
            // The comparison includes alpha. The count rises only after a mismatch, because &&
            // evaluates left to right, and continues past five so that the total is right.
            if (seen != *want && ++wrong <= 5) {
                examples << "\n  pixel (" << x << ", " << y << "): " << describe(seen) << ", expected "
                         << describe(*want);
            }
        }
    }
    if (checked == 0) {
        return ::testing::AssertionFailure() << "no pixel was checked";
    }
    if (wrong > 0) {
        return ::testing::AssertionFailure() << wrong << " of " << checked << " pixels differ:" << examples.str();
    }
    return ::testing::AssertionSuccess() << checked << " pixels match";
}

::testing::AssertionResult everyPixel(const sf::Image& image,
                                      const std::function<bool(unsigned x, unsigned y, sf::Color seen)>& holds)
{
    const sf::Vector2u size = image.getSize();
    unsigned wrong = 0;
    std::ostringstream examples;
    for (unsigned y = 0; y < size.y; ++y) {
        for (unsigned x = 0; x < size.x; ++x) {
            const sf::Color seen = image.getPixel(x, y);
            if (!holds(x, y, seen) && ++wrong <= 5) {
                examples << "\n  pixel (" << x << ", " << y << "): " << describe(seen);
            }
        }
    }
    // With either side 0 the loops above never ran and `wrong` is 0, so this has to come before
    // the success.
    if (size.x == 0 || size.y == 0) {
        return ::testing::AssertionFailure() << "the image is empty";
    }
    if (wrong > 0) {
        return ::testing::AssertionFailure() << wrong << " of " << size.x * size.y << " pixels are wrong:"
                                             << examples.str();
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult everyPixel(const sf::Image& image, const std::vector<sf::Vector2u>& pixels,
                                      const std::function<bool(sf::Color)>& holds, const std::string& what)
{
    if (pixels.empty()) {
        return ::testing::AssertionFailure() << "no pixel to check";
    }
    unsigned wrong = 0;
    std::ostringstream examples;
    for (const sf::Vector2u& p : pixels) {
        // getPixel does not check its coordinates, so the listed pixels must lie inside the image.
        const sf::Color seen = image.getPixel(p.x, p.y);
        if (!holds(seen) && ++wrong <= 5) {
            examples << "\n  pixel (" << p.x << ", " << p.y << "): " << describe(seen);
        }
    }
    if (wrong > 0) {
        // `what` completes the sentence, so it should name the property wanted: "black" gives "3
        // of 40 pixels are not black".
        return ::testing::AssertionFailure() << wrong << " of " << pixels.size() << " pixels are not " << what
                                             << examples.str();
    }
    return ::testing::AssertionSuccess();
}

} // namespace pelmora::testing
