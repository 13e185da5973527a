/*
 * Gives overlay text a white one-unit outline, or none on the hue scale.
 */
#include "OverlayStyle.h"

void setOverlayOutline(sf::Text& text, ColourScale scale)
{
    if (scale == ColourScale::Hue) {
        text.setOutlineThickness(0.0f);
        return;
    }
    text.setOutlineColor(sf::Color::White);
    text.setOutlineThickness(1.0f);
}
