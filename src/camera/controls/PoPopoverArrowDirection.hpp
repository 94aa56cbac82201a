#pragma once

// Where a popover's arrow points, as the platform's bits; a set of permitted
// directions is their OR.
enum PoPopoverArrowDirection : unsigned {
    // Bubble below the anchor, arrow on its top edge.
    PoPopoverArrowDirectionUp = 1,
    // Bubble above the anchor.
    PoPopoverArrowDirectionDown = 2,
    // Bubble to the right of the anchor.
    PoPopoverArrowDirectionLeft = 4,
    // Bubble to the left of the anchor.
    PoPopoverArrowDirectionRight = 8,
    PoPopoverArrowDirectionAny = 15,
    PoPopoverArrowDirectionUnknown = 0xFFFFFFFFu,
};
