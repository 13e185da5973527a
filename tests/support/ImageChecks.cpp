#include "ImageChecks.h"

#include <sstream>

namespace pelmora::testing {

std::string describe(sf::Color colour)
{
    std::ostringstream text;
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
            if (!want) {
                continue;
            }
            ++checked;
            const sf::Color seen = image.getPixel(x, y);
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

bool underOverlay(unsigned x, unsigned y, unsigned scale) { return x < 90 * scale && y < 40 * scale; }

} // namespace pelmora::testing
